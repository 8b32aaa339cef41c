// RemoteMemAPI: moving templates, knobs and banks, and the state of a bulk
// exchange with the keyboard.

#include "remotemem/remotememapi.h"

#include "remotemem/memlink.h"
#include "remotemem/paramstore.h"

namespace {
using Lock = std::lock_guard<RemoteMemAPI::DataLock>;
// Bank 5 is the library bank, whose changes raise LibraryEditFlag; banks 6 and 7 hold what
// backupBanks saves and restoreBanks puts back.
constexpr int LibraryBank = 5;
constexpr int TemplateBackupBank = 6;
constexpr int EditBufferBackupBank = 7;
} // namespace

// Writes 1 to the bank-level address of the given flag through setValue, the same path as any
// other value write.
void RemoteMemAPI::setEditFlag(int flagBank)
{
    setValue(MemAddress(flagBank), 1);
}

// Does nothing unless both banks exist. FileEditFlag is raised only when the target is the edit
// buffer or a stored bank and no beginUpdate/endUpdate batch is open, so copies made inside a
// batch leave it alone.
void RemoteMemAPI::copyBank(int source, int target)
{
    Lock lock(m_dataLock);
    if (!m_store->bank(source) || !m_store->bank(target))
        return; // no copy happened: nothing to tell, nothing edited
    m_store->copyBank(source, target);
    notifyBank(target);
    if (MemAddress::isEditBufferOrStoredBank(target) && isUpdateIdle())
        setEditFlag(MemAddress::FileEditFlag);
    if (target == LibraryBank)
        setEditFlag(MemAddress::LibraryEditFlag);
}

void RemoteMemAPI::copyTemplate(int sourceBank, int sourceTemplate, int targetBank, int targetTemplate)
{
    Lock lock(m_dataLock);
    // Listeners hear of the target only when the store reports the copy done; the edit flags below
    // depend only on the target bank and the update state.
    if (m_store->copyTemplate(sourceBank, sourceTemplate, targetBank, targetTemplate))
        notifyTemplate(targetBank, targetTemplate);
    if (MemAddress::isEditBufferOrStoredBank(targetBank) && isUpdateIdle())
        setEditFlag(MemAddress::FileEditFlag);
    if (targetBank == LibraryBank)
        setEditFlag(MemAddress::LibraryEditFlag);
}

void RemoteMemAPI::swapTemplates(int bankA, int templateA, int bankB, int templateB)
{
    Lock lock(m_dataLock);
    if (m_store->swapTemplates(bankA, templateA, bankB, templateB)) {
        notifyTemplate(bankB, templateB);
        notifyTemplate(bankA, templateA);
    }
    if (MemAddress::isEditBufferOrStoredBank(bankA) && MemAddress::isEditBufferOrStoredBank(bankB)
        && isUpdateIdle())
        setEditFlag(MemAddress::FileEditFlag);
    if (bankA == LibraryBank || bankB == LibraryBank)
        setEditFlag(MemAddress::LibraryEditFlag);
    // When online, each swapped template now in bank 0, the edit buffer, is sent again: swapping
    // bank 0 template 2 with bank 3 template 5 sends only template 2, a swap inside bank 0 sends
    // both.
    if (m_store->isOnline() && m_encoder) {
        if (bankB == 0)
            m_encoder->sendTemplateBulk(0, templateB);
        if (bankA == 0)
            m_encoder->sendTemplateBulk(0, templateA);
    }
}

void RemoteMemAPI::swapKnobs(int bankA, int templateA, int knobA, int bankB, int templateB, int knobB)
{
    Lock lock(m_dataLock);
    if (m_store->swapKnobs(bankA, templateA, knobA, bankB, templateB, knobB)) {
        notifyElement(bankB, templateB, knobB);
        notifyElement(bankA, templateA, knobA);
    }
    if (MemAddress::isEditBufferOrStoredBank(bankA) && MemAddress::isEditBufferOrStoredBank(bankB)
        && isUpdateIdle())
        setEditFlag(MemAddress::FileEditFlag);
    // Same rule as for templates, one knob at a time.
    if (m_store->isOnline() && m_encoder) {
        if (bankA == 0)
            m_encoder->sendKnob(0, templateA, knobA);
        if (bankB == 0)
            m_encoder->sendKnob(0, templateB, knobB);
    }
}

void RemoteMemAPI::initializeTemplate(int bank, int templateIndex)
{
    Lock lock(m_dataLock);
    m_store->initializeTemplate(bank, templateIndex);
    notifyTemplate(bank, templateIndex);
}

// Saves the given bank into bank 6 and the edit buffer into bank 7; restoreBanks reverses the same
// pairing. Both use copyBank, so its existence check and flag rules apply.
void RemoteMemAPI::backupBanks(int bank)
{
    Lock lock(m_dataLock);
    copyBank(bank, TemplateBackupBank);
    copyBank(0, EditBufferBackupBank);
}

void RemoteMemAPI::restoreBanks(int bank)
{
    Lock lock(m_dataLock);
    copyBank(TemplateBackupBank, bank);
    copyBank(EditBufferBackupBank, 0);
}

void RemoteMemAPI::copyEditBufferToLibraryBank()
{
    Lock lock(m_dataLock);
    // Goes straight to the store rather than through copyBank, so neither edit flag is raised.
    m_store->copyBank(0, LibraryBank);
    notifyBank(LibraryBank);
}

void RemoteMemAPI::copyLibraryBankToEditBuffer()
{
    Lock lock(m_dataLock);
    // The open batch keeps copyBank from raising FileEditFlag for this copy.
    beginUpdate();
    copyBank(LibraryBank, 0);
    endUpdate();
}

bool RemoteMemAPI::storeEditBuffer(bool sendStoreCommand)
{
    Lock lock(m_dataLock);
    beginUpdate();
    copyBank(0, 1);
    endUpdate();

    // After the silent copy into bank 1, FileEditFlag is set only if some edit-buffer template
    // differs from the reference template.
    const TemplateData reference = m_store->referenceTemplate();
    const BankData *editBuffer = m_store->bank(0);
    for (int t = 0; t < BankData::TemplateCount; ++t) {
        if (editBuffer->templateAt(t) != reference) {
            setEditFlag(MemAddress::FileEditFlag);
            break;
        }
    }
    if (!sendStoreCommand)
        return true;
    // True when no store command is wanted; otherwise the encoder's result, or false without one.
    return m_encoder ? m_encoder->sendCommand() : false;
}

bool RemoteMemAPI::writeForcedTemplateNumber(int templateNumber)
{
    Lock lock(m_dataLock);
    // The guard's destructor clears m_forceTemplateNumber on every way out, after setValue
    // returns, so the flag holds only during this one write.
    struct ClearFlag
    {
        bool &flag;
        ~ClearFlag() { flag = false; }
    } clear{m_forceTemplateNumber};
    m_forceTemplateNumber = true;
    return setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), templateNumber);
}

bool RemoteMemAPI::startBulkReceive(bool withEditBuffer)
{
    Lock lock(m_dataLock);
    // Enabled before the request goes out so replies are taken in; it stays enabled even when
    // false is returned for lack of an encoder.
    m_bulkReceptionEnabled.store(true);
    return m_encoder ? m_encoder->requestAllTemplates(withEditBuffer) : false;
}

bool RemoteMemAPI::startBulkTransmit(bool editBufferOnly)
{
    Lock lock(m_dataLock);
    if (!m_encoder || !m_encoder->sendAllTemplates(editBufferOnly))
        return false;
    bool ok = true;
    // Both follow-ups are one-shot: each flag is cleared once its step has run, and the end marker
    // goes out only if the store step, when there was one, succeeded.
    if (m_storeAfterTransmit.load()) {
        ok = storeEditBuffer(true);
        m_storeAfterTransmit.store(false);
    }
    if (ok && m_endMarkerAfterTransmit.load()) {
        ok = sendEndMarker();
        m_endMarkerAfterTransmit.store(false);
    }
    return ok;
}

bool RemoteMemAPI::sendEndMarker()
{
    Lock lock(m_dataLock);
    if (!m_encoder || !m_encoder->queueEndMarker())
        return false;
    return m_encoder->flush(nullptr);
}

void RemoteMemAPI::disableBulkReceive()
{
    // Guarded by m_bulkFlagMutex rather than the data lock.
    std::lock_guard<std::mutex> lock(m_bulkFlagMutex);
    m_bulkReceptionEnabled.store(false);
}

void RemoteMemAPI::clearTransmitQueue()
{
    Lock lock(m_dataLock);
    if (m_encoder)
        m_encoder->clearQueue();
}

void RemoteMemAPI::expectAcknowledgement()
{
    Lock lock(m_dataLock);
    if (m_receiver)
        m_receiver->expectAcknowledgement();
}

void RemoteMemAPI::expectDumpReply()
{
    Lock lock(m_dataLock);
    if (m_receiver)
        m_receiver->expectDumpReply();
}

void RemoteMemAPI::clearPendingAcks()
{
    Lock lock(m_dataLock);
    if (m_receiver)
        m_receiver->clearPendingAcks();
}

void RemoteMemAPI::clearPendingReplies()
{
    Lock lock(m_dataLock);
    if (m_receiver)
        m_receiver->clearPendingReplies();
}
