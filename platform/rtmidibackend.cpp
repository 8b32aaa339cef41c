#include "platform/rtmidibackend.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <cstdarg>
#include <mutex>
#include <utility>

namespace {

using ErrorList = std::vector<std::pair<RtMidiError::Type, std::string>>;

// RtMidi reports problems through a callback (set on every object we make);
// while one of our calls runs, the problems it causes on this thread are
// collected here and turned into an exception afterwards. Problems on the
// library's own threads (a broken input stream) go nowhere, rather than to
// the terminal.
thread_local ErrorList *t_errors = nullptr;

void collectError(RtMidiError::Type type, const std::string &text, void *)
{
    if (t_errors)
        t_errors->emplace_back(type, text);
}

// Runs fn with errors collected; throws the first error (warnings count too
// when warningsFail, as for a message the library could not queue).
template <typename Fn>
void guarded(bool warningsFail, Fn fn)
{
    ErrorList errors;
    ErrorList *const previous = t_errors;
    t_errors = &errors;
    try {
        fn();
    } catch (...) {
        t_errors = previous;
        throw;
    }
    t_errors = previous;
    for (const auto &e : errors) {
        if (e.first == RtMidiError::DEBUG_WARNING)
            continue;
        if (e.first == RtMidiError::WARNING && !warningsFail)
            continue;
        throw RtMidiError(e.second, e.first);
    }
}

RtMidi::Api rtApi(RtMidiBackend::Api api)
{
    return api == RtMidiBackend::Api::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

void quietAlsa(const char *, int, const char *, int, const char *, ...) {}
void quietJack(const char *) {}

// The ALSA and JACK client libraries print their own complaints (no
// sequencer, no server) to the terminal; the editor reports failures itself.
void quietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&quietAlsa);
        jack_set_error_function(&quietJack);
        jack_set_info_function(&quietJack);
    });
}

class RtInput : public RtMidiBackend::Input
{
public:
    RtInput(RtMidiBackend::Api api, const std::string &clientName, unsigned int index,
            RtMidiBackend::InputCallback callback)
        : m_midi(rtApi(api), clientName), m_callback(std::move(callback))
    {
        m_midi.setErrorCallback(&collectError);
        guarded(false, [&] {
            // System exclusive and Active Sensing are what the keyboard
            // sends; only timing clock is of no use.
            m_midi.ignoreTypes(false, true, false);
            m_midi.setCallback(&RtInput::onMessage, this);
        });
        guarded(true, [&] { m_midi.openPort(index, "Input"); });
        if (!m_midi.isPortOpen())
            throw RtMidiError("the input port did not open", RtMidiError::DRIVER_ERROR);
    }

    ~RtInput() override
    {
        try {
            guarded(false, [&] {
                m_midi.closePort();
                m_midi.cancelCallback();
            });
        } catch (...) {
        }
    }

private:
    static void onMessage(double, std::vector<unsigned char> *message, void *self)
    {
        if (message && !message->empty())
            static_cast<RtInput *>(self)->m_callback(message->data(), message->size());
    }

    RtMidiIn m_midi;
    RtMidiBackend::InputCallback m_callback;
};

class RtOutput : public RtMidiBackend::Output
{
public:
    RtOutput(RtMidiBackend::Api api, const std::string &clientName, unsigned int index)
        : m_midi(rtApi(api), clientName)
    {
        m_midi.setErrorCallback(&collectError);
        guarded(true, [&] { m_midi.openPort(index, "Output"); });
        if (!m_midi.isPortOpen())
            throw RtMidiError("the output port did not open", RtMidiError::DRIVER_ERROR);
    }

    ~RtOutput() override
    {
        try {
            guarded(false, [&] { m_midi.closePort(); });
        } catch (...) {
        }
    }

    void send(const unsigned char *bytes, std::size_t length) override
    {
        guarded(true, [&] { m_midi.sendMessage(bytes, length); });
    }

private:
    RtMidiOut m_midi;
};

} // namespace

// One input and one output object kept for listing ports, so a listing does
// not make and break a client each time.
struct RtMidiSystem::Listers {
    Listers(RtMidi::Api api, const std::string &clientName)
        : in(api, clientName), out(api, clientName)
    {
        in.setErrorCallback(&collectError);
        out.setErrorCallback(&collectError);
    }
    std::mutex mutex;
    RtMidiIn in;
    RtMidiOut out;
};

RtMidiSystem::RtMidiSystem(Api api, const std::string &clientName)
    : m_api(api), m_clientName(clientName)
{
    quietLibraries();
    m_listers = std::make_unique<Listers>(rtApi(api), clientName);
}

RtMidiSystem::~RtMidiSystem() = default;

std::vector<std::string> RtMidiSystem::portNames(MidiDirection direction)
{
    std::lock_guard<std::mutex> lock(m_listers->mutex);
    std::vector<std::string> names;
    guarded(false, [&] {
        RtMidi &lister = direction == MidiDirection::Input ? static_cast<RtMidi &>(m_listers->in)
                                                           : static_cast<RtMidi &>(m_listers->out);
        const unsigned int count = lister.getPortCount();
        for (unsigned int i = 0; i < count; ++i)
            names.push_back(lister.getPortName(i));
    });
    return names;
}

std::unique_ptr<RtMidiBackend::Input> RtMidiSystem::openInput(unsigned int index,
                                                              InputCallback callback)
{
    return std::make_unique<RtInput>(m_api, m_clientName, index, std::move(callback));
}

std::unique_ptr<RtMidiBackend::Output> RtMidiSystem::openOutput(unsigned int index)
{
    return std::make_unique<RtOutput>(m_api, m_clientName, index);
}
