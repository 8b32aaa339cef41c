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
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QFile;
class TemplateData;
class MemChangeObserver;
class MemController;
class MemEncoderLink;
class MemPortLink;
class MemReceiveLink;
class ParamStore;
class TemplateData;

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
    // An observer without a registry is given this one, so its destructor
    // removes its pairs.
    void addObserver(const MemAddress *address, MemChangeObserver *observer);
    // Removes every registration of the observer; once it returns the
    // observer is not called any more (also when a notification is running
    // on another thread, which this call waits for).
    void removeObserver(MemChangeObserver *observer);
    int observerCount() const;

    // ---- keyboard -----------------------------------------------------
    // Installs the MIDI side (see memlink.h); closes the ports first. The
    // memory starts on the keyboard's real ports (ComuPortLink); none puts
    // the offline link back. GUI thread only.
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

    // ---- bank transfers ------------------------------------------------
    // Each notifies and sets the edit flags as its comment says; none of
    // them sends anything unless said.

    // The whole target bank (current template number included) becomes a
    // copy of the source and is marked available. Tells the target's
    // observers always; fileEditFlag for target 0 or 1 while the update
    // counter is idle; libraryEditFlag for target 5. Nothing is sent.
    void copyBank(int source, int target);
    // Tells the target template's observers when it changed; the edit flags
    // as copyBank, also when nothing changed.
    void copyTemplate(int sourceBank, int sourceTemplate, int targetBank, int targetTemplate);
    // Tells B's then A's observers when anything changed; fileEditFlag when
    // both banks are 0 or 1 (idle counter), libraryEditFlag when either is
    // 5. Online, a side in bank 0 is sent as a bulk dump (B first).
    void swapTemplates(int bankA, int templateA, int bankB, int templateB);
    // Tells B's then A's knob observers when anything changed; fileEditFlag
    // when both banks are 0 or 1 (idle counter). Online, a side in bank 0 is
    // sent as parameter changes (A first).
    void swapKnobs(int bankA, int templateA, int knobA, int bankB, int templateB, int knobB);
    // The template becomes the initial template; its observers are told.
    void initializeTemplate(int bank, int templateIndex);
    // bank into 6 and bank 0 into 7 / back again (through copyBank).
    void backupBanks(int bank);
    void restoreBanks(int bank);
    // Bank 0 into bank 5 (the library page's working bank); no edit flag.
    void copyEditBufferToLibraryBank();
    // Bank 5 into bank 0 without marking the file.
    void copyLibraryBankToEditBuffer();
    // Bank 0 into bank 1 (not marking the file), then fileEditFlag when
    // bank 0 holds a template other than the reference (the factory bank's
    // 50th without names); with sendStoreCommand the keyboard's store
    // command, whose result is returned (false without an encoder).
    bool storeEditBuffer(bool sendStoreCommand);
    // Writes bank 0's current template number as a change even when it
    // holds that number already: observers are told, fileEditFlag is set
    // with an idle counter, and online it is sent (and its echo expected).
    // The data lock is taken and released here whatever happens, so the
    // flag that forces the change can never outlive the call.
    bool writeForcedTemplateNumber(int templateNumber);

    // ---- bulk exchange --------------------------------------------------
    // Enables bulk reception and queues the dump requests (see
    // MemEncoderLink::requestAllTemplates); false without an encoder.
    bool startBulkReceive(bool withEditBuffer);
    // Queues the bulk send, then stores the edit buffer with the store
    // command and/or sends the end marker as the two after-transmit flags
    // ask (each flag is cleared once acted on; a failure stops the rest).
    bool startBulkTransmit(bool editBufferOnly);
    bool sendEndMarker();
    void disableBulkReceive();
    bool isBulkReceiveEnabled() const { return m_bulkReceptionEnabled.load(); }
    void setStoreAfterTransmit(bool flag) { m_storeAfterTransmit.store(flag); }
    void setEndMarkerAfterTransmit(bool flag) { m_endMarkerAfterTransmit.store(flag); }
    bool isStoreAfterTransmit() const { return m_storeAfterTransmit.load(); }
    bool isEndMarkerAfterTransmit() const { return m_endMarkerAfterTransmit.load(); }
    // A bulk receive or send started by AutoSync is under way; set on the
    // GUI thread before the first request, cleared by the decoder or the
    // send queue when the exchange completes.
    bool isBulkReceiveActive() const { return m_bulkReceiveActive.load(); }
    void setBulkReceiveActive(bool flag) { m_bulkReceiveActive.store(flag); }
    bool isBulkTransmitActive() const { return m_bulkTransmitActive.load(); }
    void setBulkTransmitActive(bool flag) { m_bulkTransmitActive.store(flag); }
    void clearTransmitQueue();
    // Called by the encoder when it queues a bulk dump or a dump request;
    // raise the decoder's counters of expected answers.
    void expectAcknowledgement();
    void expectDumpReply();
    void clearPendingAcks();
    void clearPendingReplies();

    // ---- editor bank file ----------------------------------------------
    // Writes the given bank, the edit buffer and its current template
    // number to the file's name. The file is replaced only when everything
    // reached the disk; on failure the old file stays and the error is
    // "Failed in the file writing.".
    bool writeEditorFile(int bank, QFile &file, QString *error);
    // That error text, for a save that cannot even be tried.
    static const QString &writeFailedText();
    // Reads a bank file. Plain form: its stored bank into the given bank.
    // Backup form: its stored bank into the given bank, its edit buffer into
    // bank 0 and its current template number into bank 0's. On failure the
    // banks read into are restored and the error text says why.
    bool readEditorFile(int bank, QFile &file, bool backupForm, QString *error);
    // A bank file read from the disk and parsed, not yet in the memory.
    // Parsing takes no lock and touches no memory, so it may run on any
    // thread (the factory bank is parsed while the window is built).
    struct ParsedEditorFile {
        // Why the file could not be read at all; empty when it was read.
        QString refusal;
        // Why a file that was read could not be parsed (the parser or the
        // size limits refused it), as the error says it.
        std::optional<QString> parseError;
        // The parsed file, when neither of the above.
        QDomDocument document;
    };
    static ParsedEditorFile parseEditorFile(const QString &fileName);
    // readEditorFile with the parsing done already.
    bool readEditorFile(int bank, const ParsedEditorFile &parsedFile, bool backupForm, QString *error);
    // The element of one template or knob; an empty tag gives "template"
    // or "controller".
    QDomElement writeTemplateElement(QDomDocument &document, int bank, int templateIndex,
                                     const QString &tag);
    QDomElement writeKnobElement(QDomDocument &document, int bank, int templateIndex, int knob,
                                 const QString &tag);
    // True when the element (with the expected tag, when one is given) had
    // every child; what was present is written even so. A value the store
    // refuses is no failure: in a template element it reads as the default
    // template's value, in a knob element (the knob clipboard) the knob
    // keeps its own.
    bool readTemplateElement(const QDomElement &element, int bank, int templateIndex,
                             const QString &expectedTag);
    bool readKnobElement(const QDomElement &element, int bank, int templateIndex, int knob,
                         const QString &expectedTag);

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
    void setEditFlag(int flagBank);
    void appendTextChild(QDomDocument &document, QDomElement &parent, const QString &tag,
                         const MemAddress &address);
    void appendNumberChild(QDomDocument &document, QDomElement &parent, const QString &tag,
                           const MemAddress &address);
    // What reading a value the store refuses leaves in its place.
    enum class Refused { KeepsOldValue, ReadsAsDefault };
    static const TemplateData &defaultTemplate();
    bool readTextChild(const QDomElement &parent, const QString &tag, const MemAddress &address,
                       bool lowerCase, Refused refused);
    bool readNumberChild(const QDomElement &parent, const QString &tag, const MemAddress &address,
                         Refused refused);
    bool readKnobChildren(const QDomElement &element, int bank, int templateIndex, int knob,
                          const QString &expectedTag, Refused refused);
    bool readEditorDocument(int bank, const QDomDocument &document, bool backupForm, QString *error);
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
