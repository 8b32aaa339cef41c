#pragma once
// The single facade of the parameter memory. It owns the parameter store,
// the observer list, the table of address names and, through the MIDI seam
// of memlink.h, the ports with the encoder and decoder; it adds one recursive
// data lock around every access, change notification, the file-edit flag and
// the sending of every change of the edit buffer while the keyboard is
// online.
//
// Locks. The data lock is taken by every accessor for its whole body unless
// said otherwise; the echo-list, update-counter and bulk-flag mutexes are
// leaves taken after it (or alone). Observers are told under the data lock,
// on the thread that made the change. Ports are opened and closed without
// the data lock held, on the GUI thread.
//
// Values are handed out as copies; writes go through setValue/setString
// (or the bank operations), which report whether anything changed.

#include "remotemem/addresstranstable.h"
#include "remotemem/boundedint.h"
#include "remotemem/memaddress.h"
#include "remotemem/pairadrobs.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class MemChangeObserver;
class MemController;
class MemEncoderLink;
class MemPortLink;
class MemReceiveLink;
class ParamStore;

class RemoteMemAPI : public QObject
{
    Q_OBJECT

public:
    using DataLock = std::recursive_mutex;

    RemoteMemAPI();
    ~RemoteMemAPI() override;

    // The recursive data lock. Writers that must not be interleaved with a
    // change from another thread (the decoder switching transmission off
    // around its write) hold it across their steps.
    DataLock &dataLock() const { return m_dataLock; }

    // ---- values -------------------------------------------------------
    // A copy of the value at an integer address; none for any other address.
    std::optional<BoundedInt> getValue(const MemAddress &address) const;
    // A copy of the text; empty when the address names none.
    QString getString(const MemAddress &address) const;
    // The write pipeline: store, tell the exact observers, mark the file as
    // edited (banks 0 and 1 while the update counter is idle), send a change
    // of bank 0 while online with transmission enabled. A write the store
    // refuses has no effect at all and returns false.
    bool setValue(const MemAddress &address, int value);
    bool setString(const MemAddress &address, const QString &text);

    int bankCount() const;
    int addBank();
    // A copy of the bank's availability flag; none for a bank that does not exist.
    std::optional<BoundedInt> bankAvailableFlag(int bank) const;
    // Sets it without notification or edit flag.
    void setBankAvailableFlag(int value, int bank);
    void loadInitialTemplate();

    // ---- state flags --------------------------------------------------
    bool isOnline() const;
    // Notifies the observers of isOnline when it changed; returns changed.
    bool setOnline(bool flag);
    bool isTransmitEnabled() const;
    // Returns the state before the call, so a nested user (the file reader,
    // the decoder) restores what it found instead of forcing it on.
    bool setTransmitEnabled(bool flag);
    bool isPortActivationEnabled() const { return m_portActivationEnabled.load(); }
    void setPortActivationEnabled(bool flag) { m_portActivationEnabled.store(flag); }
    bool isAutoSyncActive() const { return m_autoSyncActive.load(); }
    void setAutoSyncActive(bool flag) { m_autoSyncActive.store(flag); }
    bool isFileOpenPending() const { return m_fileOpenPending.load(); }
    void setFileOpenPending(bool flag) { m_fileOpenPending.store(flag); }

    // The update counter (its own mutex only). While it is above 0, changes
    // to banks 0 and 1 do not set fileEditFlag; nothing else is affected.
    void beginUpdate();
    void endUpdate();
    bool isUpdateIdle() const;

    // ---- observers ----------------------------------------------------
    // Registers the observer for the address object (not copied: in-place
    // changes of it move the registration). The same pair again adds nothing.
    void addObserver(const MemAddress *address, MemChangeObserver *observer);
    // Removes every registration of the observer; once it returns the
    // observer is not called any more (also when a notification is running
    // on another thread, which this call waits for).
    void removeObserver(MemChangeObserver *observer);
    int observerCount() const;

    // ---- keyboard -----------------------------------------------------
    // Installs the MIDI side (see memlink.h); closes the ports first. None
    // puts the offline link back. GUI thread only.
    void setPortLink(std::unique_ptr<MemPortLink> link);
    // Entries "<port number>;<port name>"; no lock.
    QStringList getInputPortList() const;
    QStringList getOutputPortList() const;
    // Port numbers count from 1; 0 means no port and fails. Call without the
    // data lock held. When any port fails, every port of the call is closed.
    bool openPorts(int watcherPort, int decoderPort, int encoderPort);
    bool openReceivePort(int watcherPort, int decoderPort);
    bool openTransmitPort(int encoderPort);
    // Closes every port and stops the input threads, then drops the encoder,
    // the decoder and the watcher. Clears the echo list.
    void closePorts();
    bool hasEncoder() const;
    bool hasReceiver() const;

    // The model bytes written into every outgoing message and required in
    // every incoming one.
    QByteArray transmitModel() const { return m_transmitModel; }
    QByteArray receiveModel() const { return m_receiveModel; }

    // Sends the template as parameter changes; false without an encoder.
    bool sendTemplate(int bank, int templateIndex);
    // The encoder's flush; false without an encoder.
    bool flushTransmitQueue(bool *wasEmpty);

    // ---- echo list ----------------------------------------------------
    // Template numbers sent to the keyboard whose echo has not come back.
    QList<int> echoList() const;
    // For the decoder, for every incoming current template number: when it
    // equals the oldest entry, removes that entry and returns true (the
    // message is the echo and is dropped). Takes the echo-list mutex only.
    bool dropEcho(int templateNumber);

signals:
    void completeBulkReceive();
    void completeBulkTransmit();
    void notifiedCurrentTemplateNumber();
    void portActivated();

private:
    friend class MemController;

    // Changes a registered address in place under the data lock and, with
    // notify, tells the observers of the new address.
    void changeRegisteredAddress(MemAddress *address,
                                 const std::function<void(MemAddress &)> &change, bool notify);
    // Removes the registrations made with this address object.
    void removeObserversOf(const MemAddress *address);

    template <typename Match>
    void notifyMatching(Match match);
    void notifyBank(int bank);
    void notifyTemplate(int bank, int templateIndex);
    void notifyElement(int bank, int templateIndex, int element);
    void notifyExact(const MemAddress &address);
    void markFileEdited(int bank);
    void clearEchoList();
    void appendEcho(int templateNumber);

    mutable std::mutex m_echoMutex;
    QList<int> m_echoList;
    mutable DataLock m_dataLock;
    std::vector<PairAdrObs> m_observers;
    int m_notifyDepth = 0;
    bool m_observersRemoved = false;
    AddressTransTable m_addressNames;
    std::mutex m_bulkFlagMutex;
    std::atomic<bool> m_bulkReceptionEnabled{true};
    std::atomic<bool> m_portActivationEnabled{true};
    std::atomic<bool> m_autoSyncActive{false};
    std::atomic<bool> m_fileOpenPending{false};
    bool m_forceTemplateNumber = false;
    mutable std::mutex m_updateMutex;
    int m_updateCounter = 0;
    std::atomic<bool> m_endMarkerAfterTransmit{false};
    std::atomic<bool> m_storeAfterTransmit{false};
    std::atomic<bool> m_bulkReceiveActive{false};
    std::atomic<bool> m_bulkTransmitActive{false};
    std::unique_ptr<ParamStore> m_store;
    QByteArray m_transmitModel;
    QByteArray m_receiveModel;
    std::unique_ptr<MemPortLink> m_portLink;
    std::unique_ptr<MemEncoderLink> m_encoder;
    std::unique_ptr<MemReceiveLink> m_receiver;
};
