#pragma once
// The keyboard's ports on the MIDI layer: RemoteMemAPI's port link through
// ComuController. It owns the port controller, the device address map that
// the encoder and the decoder share, and the log of dump requests between
// them; it opens the decoder and the connection watcher on two inputs and
// the encoder on an output.
//
// GUI thread only (ComuController's input table has no lock).

#include "remotemem/memlink.h"
#include "remotemem/parameteraddressmap.h"

#include <memory>

class ComuController;
class DumpRequestLog;

class ComuPortLink : public MemPortLink
{
public:
    // Makes its controller on the MIDI driver in use.
    ComuPortLink();
    explicit ComuPortLink(std::unique_ptr<ComuController> comu);
    ~ComuPortLink() override;

    ComuController *comuController() const { return m_comu.get(); }
    const ParameterAddressMap &addressMap() const { return m_map; }
    // The connection watcher's silent period for the next opening.
    void setWatcherPeriod(int ms) { m_watcherPeriodMs = ms; }

    QStringList inputPortList() override;
    QStringList outputPortList() override;
    // The decoder (short messages dropped) on decoderPort, then the watcher
    // (everything) on watcherPort; when either fails, every port this call
    // opened is closed again.
    std::unique_ptr<MemReceiveLink> openReceive(RemoteMemAPI *memory, int watcherPort,
                                                int decoderPort) override;
    std::unique_ptr<MemEncoderLink> openTransmit(RemoteMemAPI *memory, int encoderPort) override;
    void closeAll() override;

private:
    std::unique_ptr<ComuController> m_comu;
    ParameterAddressMap m_map;
    std::shared_ptr<DumpRequestLog> m_requests;
    int m_watcherPeriodMs;
};
