#include "platform/rtmididriver.h"

#include "platform/sysexjoiner.h"
#include "platform/winmidi.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

const char *const RtMidiDriver::kClientName = "TARV Remote Editor";

namespace {

class RtDriverInput : public MidiDriverInput
{
public:
    std::unique_ptr<RtMidiBackend::Input> port;
};

class RtDriverOutput : public MidiDriverOutput
{
public:
    RtDriverOutput(std::unique_ptr<RtMidiBackend::Output> port, std::shared_ptr<MidiOutputSink> sink)
        : m_port(std::move(port)), m_sink(std::move(sink))
    {
    }

    MMRESULT sendShort(DWORD packed) override
    {
        const std::vector<unsigned char> bytes = RtMidiDriver::shortMessageBytes(packed);
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            m_port->send(bytes.data(), bytes.size());
        } catch (...) {
            return RtMidiDriver::currentExceptionResult();
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT sendLong(const BYTE *bytes, std::size_t length, quint64 token) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::vector<SysExJoiner::Message> whole;
            try {
                m_joiner.feed(bytes, length, whole);
                for (const auto &message : whole)
                    m_port->send(message.data(), message.size());
            } catch (...) {
                m_joiner.reset();
                return RtMidiDriver::currentExceptionResult();
            }
        }
        // The chunk is ours now (copied or sent): its buffer can go back.
        m_sink->longMessageDone(token);
        return MMSYSERR_NOERROR;
    }

    void reset() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_joiner.reset();
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<RtMidiBackend::Output> m_port;
    std::shared_ptr<MidiOutputSink> m_sink;
    SysExJoiner m_joiner;
};

} // namespace

RtMidiDriver::RtMidiDriver(std::unique_ptr<RtMidiBackend> backend) : m_backend(std::move(backend)) {}

RtMidiDriver::~RtMidiDriver() = default;

std::shared_ptr<MidiDriver> RtMidiDriver::create(RtMidiBackend::Api api)
{
    try {
        return std::make_shared<RtMidiDriver>(std::make_unique<RtMidiSystem>(api, kClientName));
    } catch (...) {
        return nullptr;
    }
}

bool RtMidiDriver::refresh(MidiDirection direction)
{
    QVector<RtMidiPortNaming::Port> &ports = m_ports[int(direction)];
    std::vector<std::string> &names = m_names[int(direction)];
    m_listed[int(direction)] = true;
    ports.clear();
    names.clear();
    if (!m_backend)
        return true;
    try {
        names = m_backend->portNames(direction);
        ports = RtMidiPortNaming::name(m_backend->api(), names, QString::fromStdString(m_backend->ownClientName()),
                                       int(MAXPNAMELEN) - 1);
    } catch (...) {
        ports.clear();
        names.clear();
        return false;
    }
    return true;
}

UINT RtMidiDriver::portCount(MidiDirection direction)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    refresh(direction);
    return UINT(m_ports[int(direction)].size());
}

MMRESULT RtMidiDriver::portName(MidiDirection direction, UINT index, QString *name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_listed[int(direction)])
        refresh(direction);
    const auto &ports = m_ports[int(direction)];
    if (index >= UINT(ports.size()))
        return MMSYSERR_BADDEVICEID;
    if (name)
        *name = ports[int(index)].name;
    return MMSYSERR_NOERROR;
}

MMRESULT RtMidiDriver::openInput(UINT index, std::shared_ptr<MidiInputSink> sink,
                                 std::unique_ptr<MidiDriverInput> *port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_listed[0])
        refresh(MidiDirection::Input);
    if (!m_backend || index >= UINT(m_ports[0].size()))
        return MMSYSERR_BADDEVICEID;
    try {
        auto input = std::make_unique<RtDriverInput>();
        MidiInputSink *target = sink.get();
        // The sink lives as long as the port: the callback holds it.
        input->port = m_backend->openInput(
            m_names[0][m_ports[0][int(index)].index],
            [target, keep = std::move(sink)](const unsigned char *bytes, std::size_t length) {
                RtMidiDriver::deliverInput(bytes, length, *target);
            });
        *port = std::move(input);
    } catch (...) {
        return currentExceptionResult();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT RtMidiDriver::openOutput(UINT index, std::shared_ptr<MidiOutputSink> sink,
                                  std::unique_ptr<MidiDriverOutput> *port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_listed[1])
        refresh(MidiDirection::Output);
    if (!m_backend || index >= UINT(m_ports[1].size()))
        return MMSYSERR_BADDEVICEID;
    try {
        *port = std::make_unique<RtDriverOutput>(m_backend->openOutput(m_names[1][m_ports[1][int(index)].index]),
                                                 std::move(sink));
    } catch (...) {
        return currentExceptionResult();
    }
    return MMSYSERR_NOERROR;
}

void RtMidiDriver::deliverInput(const unsigned char *bytes, std::size_t length, MidiInputSink &sink)
{
    // The library hands over one message at a time, but a client on the
    // other end may pack several into one event. As winmm does, short
    // messages always go as records of their own and only system exclusive
    // fills the long buffers: the parser takes a buffer for one message and
    // a record for one short message.
    std::size_t i = 0;
    while (i < length) {
        const unsigned char first = bytes[i];
        if (first == 0xF0 || first == 0xF7 || first < 0x80) {
            // System exclusive, or a piece of one: up to its F7, or all the
            // rest when it goes on in a later event.
            const void *end = std::memchr(bytes + i + 1, 0xF7, length - i - 1);
            const std::size_t n =
                end ? std::size_t(static_cast<const unsigned char *>(end) - (bytes + i)) + 1 : length - i;
            sink.sysExData(bytes + i, n);
            i += n;
            continue;
        }
        const std::size_t n = std::min<std::size_t>(std::size_t(midiShortMessageLength(first)), length - i);
        DWORD packed = 0;
        for (std::size_t k = 0; k < n; ++k)
            packed |= DWORD(bytes[i + k]) << (8 * k);
        sink.shortMessage(packed);
        i += n;
    }
}

std::vector<unsigned char> RtMidiDriver::shortMessageBytes(DWORD packed)
{
    const auto status = static_cast<unsigned char>(packed & 0xFF);
    const int n = midiShortMessageLength(status);
    std::vector<unsigned char> bytes;
    for (int i = 0; i < n; ++i)
        bytes.push_back(static_cast<unsigned char>((packed >> (8 * i)) & 0xFF));
    return bytes;
}

MMRESULT RtMidiDriver::resultFor(int type)
{
    switch (RtMidiError::Type(type)) {
    case RtMidiError::WARNING:
    case RtMidiError::DEBUG_WARNING:
        return MIDIERR_NOTREADY; // the library could not do it just now
    case RtMidiError::NO_DEVICES_FOUND:
    case RtMidiError::INVALID_DEVICE:
        return MMSYSERR_BADDEVICEID;
    case RtMidiError::MEMORY_ERROR:
        return MMSYSERR_NOMEM;
    case RtMidiError::INVALID_PARAMETER:
    case RtMidiError::INVALID_USE:
        return MMSYSERR_INVALPARAM;
    case RtMidiError::DRIVER_ERROR:
        return MMSYSERR_NODRIVER;
    case RtMidiError::UNSPECIFIED:
    case RtMidiError::SYSTEM_ERROR:
    case RtMidiError::THREAD_ERROR:
    default:
        return MMSYSERR_ERROR;
    }
}

MMRESULT RtMidiDriver::currentExceptionResult()
{
    try {
        throw;
    } catch (const RtMidiError &e) {
        return resultFor(int(e.getType()));
    } catch (const std::bad_alloc &) {
        return MMSYSERR_NOMEM;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}
