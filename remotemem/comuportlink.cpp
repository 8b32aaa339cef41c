/*
 * Opens the keyboard's MIDI ports for RemoteMemAPI through a ComuController. A receive opening
 * builds a MessageDecoder and a ConnectionWatcher, hands each to the controller as the message
 * processor of its own input, and wraps the pair in a KeyboardReceiver. A transmit opening builds
 * a MessageEncoder and requests its output port. The decoder and the encoder both hold a pointer
 * to this link's address map and share its dump request log.
 */
#include "remotemem/comuportlink.h"

#include "remotemem/connectionwatcher.h"
#include "remotemem/dumprequestlog.h"
#include "remotemem/messagedecoder.h"
#include "remotemem/messageencoder.h"
#include "remotemem/remotememapi.h"

#include "midi/comucontroller.h"

namespace {

constexpr int InputDirection = 0;
constexpr int OutputDirection = 1;

// A model is exactly three bytes; any other length, an empty one included, gives the fallback
// model unchanged.
SysExMessage::Model modelOf(const QByteArray &bytes, const SysExMessage::Model &fallback)
{
    if (bytes.size() != 3)
        return fallback;
    return {quint8(bytes.at(0)), quint8(bytes.at(1)), quint8(bytes.at(2))};
}

// The decoder and the watcher, opened and closed as one pair. RemoteMemAPI
// deletes the pair on the GUI thread after the ports are closed, so neither
// is called any more.
class KeyboardReceiver : public MemReceiveLink
{
public:
    KeyboardReceiver(std::unique_ptr<MessageDecoder> decoder, std::unique_ptr<ConnectionWatcher> watcher)
        : m_decoder(std::move(decoder)), m_watcher(std::move(watcher))
    {
    }

    void expectAcknowledgement() override { m_decoder->expectAcknowledgement(); }
    void expectDumpReply() override { m_decoder->expectDumpReply(); }
    void clearPendingAcks() override { m_decoder->clearPendingAcks(); }
    void clearPendingReplies() override { m_decoder->clearPendingReplies(); }

private:
    std::unique_ptr<MessageDecoder> m_decoder;
    std::unique_ptr<ConnectionWatcher> m_watcher;
};

} // namespace

ComuPortLink::ComuPortLink() : ComuPortLink(std::make_unique<ComuController>()) {}

// A null controller is replaced by a default one, so m_comu is never null and no method checks it.
ComuPortLink::ComuPortLink(std::unique_ptr<ComuController> comu)
    : m_comu(comu ? std::move(comu) : std::make_unique<ComuController>()),
      m_requests(std::make_shared<DumpRequestLog>()),
      m_watcherPeriodMs(ConnectionWatcher::DefaultPeriodMs)
{
}

ComuPortLink::~ComuPortLink()
{
    // This runs before the members are destroyed, so the ports close while the address map and the
    // request log that the open processors point to still exist.
    closeAll();
}

QStringList ComuPortLink::inputPortList()
{
    return m_comu->getInputPortList();
}

QStringList ComuPortLink::outputPortList()
{
    return m_comu->getOutputPortList();
}

std::unique_ptr<MemReceiveLink> ComuPortLink::openReceive(RemoteMemAPI *memory, int watcherPort,
                                                          int decoderPort)
{
    // Non-positive port numbers are refused before anything is built or opened.
    if (!memory || watcherPort <= 0 || decoderPort <= 0)
        return nullptr;
    auto decoder = std::make_unique<MessageDecoder>(
        &m_map, modelOf(memory->receiveModel(), SysExMessage::receiveModel()), decoderPort, memory,
        MessageDecoder::DefaultFlags, m_requests);
    auto watcher = std::make_unique<ConnectionWatcher>(watcherPort, memory, 0, m_watcherPeriodMs);

    // The controller is given raw pointers while the unique_ptrs keep ownership. Moving them into
    // the receiver below moves no object, so those pointers stay valid. On an early return the
    // processors are destroyed.
    if (!m_comu->setMessageProcessorAndOpenPort(decoder.get()))
        return nullptr;
    if (!m_comu->setMessageProcessorAndOpenPort(watcher.get())) {
        // Leave nothing of this call open: the decoder's input goes too.
        m_comu->releasePort(InputDirection, DWORD(decoderPort));
        return nullptr;
    }
    return std::make_unique<KeyboardReceiver>(std::move(decoder), std::move(watcher));
}

std::unique_ptr<MemEncoderLink> ComuPortLink::openTransmit(RemoteMemAPI *memory, int encoderPort)
{
    if (!memory || encoderPort <= 0)
        return nullptr;
    auto encoder = std::make_unique<MessageEncoder>(
        modelOf(memory->transmitModel(), SysExMessage::transmitModel()), &m_map, m_comu.get(),
        encoderPort, memory, m_requests);
    // The encoder is built first. When the output cannot be requested, it is destroyed on return
    // and nothing stays open.
    if (!m_comu->requestPort(OutputDirection, DWORD(encoderPort), 0, nullptr))
        return nullptr;
    return encoder;
}

void ComuPortLink::closeAll()
{
    m_comu->CloseAllOpendPortAndDeleteAllTransporters();
}
