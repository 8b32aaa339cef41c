#pragma once
// The MIDI port layer's face to the rest of the editor: lists the ports,
// opens inputs with a MessageProcessor each and outputs for sending, sends
// MPEVENTs in their wire form, and closes everything.
//
//   ComuController comu;
//   const QStringList inputs = comu.getInputPortList();   // "<n>;<name>" each
//   comu.setMessageProcessorAndOpenPort(&decoder);        // decoder.portId() = n
//   comu.requestPort(1, outputPort, 0, nullptr);          // an output
//   MPEVENT e; e.type = MPEV_SYSEX; e.portId = outputPort; e.length = ...; e.data = ...;
//   comu.midiOutDispatch(e, 1);                           // S_OK or E_FAIL
//   comu.CloseAllOpendPortAndDeleteAllTransporters();
//
// Threads: every slot but midiOutDispatch is for the GUI thread (the input
// table has no lock). midiOutDispatch may be called from any thread; each
// output has its own mutex, so the chunks of one system-exclusive message are
// never interleaved with another message to that port.
// Lock order: an output port's mutex, then the table lock; the table lock is
// never held while waiting for a port mutex. Both are recursive, and are the
// standard library's so that ThreadSanitizer sees them (Qt's recursive mutex
// locks inside a library built without it).

#include "midi/mpevent.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <memory>
#include <mutex>

class MessageProcessor;
class OutputHolder;
class TAppMIDIIn;
class TMIDIPortAccessor;

class ComuController : public QObject
{
    Q_OBJECT

public:
    // Creates a TWinMIDIPortAccessor (refreshed at once) over a port-id store
    // that keeps nothing.
    explicit ComuController(QObject *parent = nullptr);
    // Takes ownership of accessor, which need not be a TUniMIDIPortAccessor
    // (then the port lists are empty).
    explicit ComuController(TMIDIPortAccessor *accessor, QObject *parent = nullptr);
    ~ComuController() override;

    TMIDIPortAccessor *portAccessor() const { return m_portAccessor; }

public slots:
    // Sends event to output port event.portId. Bit 0 of mode clear: sends
    // nothing, S_OK. E_FAIL when the output is not open, a send was refused
    // or the event kind has no wire form.
    HRESULT midiOutDispatch(const MPEVENT &event, MPASYNC_MODE mode);
    // Opens a port (direction 0 input, else output), or finds it open: true
    // when it is open afterwards. For an input already open, processor and
    // flags are not used. Port number 0 gives false.
    bool requestPort(int direction, DWORD portNumber, int flags, MessageProcessor *processor);
    // Closes a port and deletes its transport; nothing when it is not open.
    // For an input, no event reaches its processor after this returns.
    void releasePort(int direction, DWORD portNumber);
    bool isPortActive(int direction, DWORD portNumber);
    // requestPort(0, processor->portId(), processor->flags(), processor).
    bool setMessageProcessorAndOpenPort(MessageProcessor *processor);
    // Refresh the port tables and return the entries ("<n>;<name>").
    QStringList getInputPortList();
    QStringList getOutputPortList();
    void CloseAllOpendPortAndDeleteAllTransporters();

private:
    TMIDIPortAccessor *m_portAccessor = nullptr;
    QMap<DWORD, TAppMIDIIn *> m_midiInTransporters;
    QMap<DWORD, OutputHolder *> m_midiOutTransporters;
    // An output's mutex lives from its first opening until everything is
    // closed, so a reopened port uses the same one.
    QMap<DWORD, std::shared_ptr<std::recursive_mutex>> m_midiOutMutexes;
    std::unique_ptr<std::recursive_mutex> m_tableLock;
};
