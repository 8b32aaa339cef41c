#include "remotemem/messagedecoder.h"

#include "remotemem/dumprequestlog.h"
#include "remotemem/memaddress.h"
#include "remotemem/parameteraddressmap.h"
#include "remotemem/remotememapi.h"

#include <QDebug>

using S = SysExMessage;

namespace {

bool isMemoryLabel(int label)
{
    return label == S::StoredMemoryLabel || label == S::EditBufferLabel;
}

// The text of a field as received: Latin-1 bytes without trailing blanks.
QString fieldText(const unsigned char *bytes, int length)
{
    QString text = QString::fromLatin1(reinterpret_cast<const char *>(bytes), length);
    int end = int(text.size());
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

void removeTrailingBlanks(QString &text)
{
    int end = int(text.size());
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
}

} // namespace

MessageDecoder::MessageDecoder(const ParameterAddressMap *map, const SysExMessage::Model &model,
                               int portNumber, RemoteMemAPI *api, int flags,
                               std::shared_ptr<DumpRequestLog> requests)
    : MessageProcessor(portNumber, api, flags), m_map(map), m_model(model), m_requests(std::move(requests))
{
}

MessageDecoder::~MessageDecoder() = default;

// ---- counters -----------------------------------------------------------------

void MessageDecoder::expectAcknowledgement()
{
    std::lock_guard<std::mutex> lock(m_ackMutex);
    ++m_pendingAcks;
}

void MessageDecoder::expectDumpReply()
{
    std::lock_guard<std::mutex> lock(m_replyMutex);
    ++m_pendingReplies;
}

void MessageDecoder::clearPendingAcks()
{
    std::lock_guard<std::mutex> lock(m_ackMutex);
    m_pendingAcks = 0;
}

void MessageDecoder::clearPendingReplies()
{
    {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        m_pendingReplies = 0;
    }
    // Whatever was requested before is no longer waited for: a dump that
    // still comes must not pass for the answer to a later request.
    if (m_requests)
        m_requests->clear();
}

int MessageDecoder::pendingAcks() const
{
    std::lock_guard<std::mutex> lock(m_ackMutex);
    return m_pendingAcks;
}

int MessageDecoder::pendingReplies() const
{
    std::lock_guard<std::mutex> lock(m_replyMutex);
    return m_pendingReplies;
}

// ---- dispatch -------------------------------------------------------------------

bool MessageDecoder::processMessage(MPEVENT *event)
{
    if (!event || event->type != MPEV_SYSEX || !event->data || !api())
        return false;
    const unsigned char *d = event->data;
    const int length = int(event->length);
    // The smallest message (an acknowledgement: 43 6n 02 F7); every kind
    // checks its own length before it reads further.
    if (length < S::MinAcknowledgementLength || d[0] != S::Manufacturer || d[length - 1] != S::End)
        return false;

    if (S::hasParameterModel(d, length, m_model) || S::hasBulkModel(d, length, m_model)) {
        switch (d[1] & 0xF0) {
        case S::BulkKind:
            return bulkMessage(d, length);
        case S::ParameterChangeKind:
            return parameterChange(d, length);
        default:
            return false;
        }
    }
    if ((d[1] & 0xF0) == S::AcknowledgementKind && d[2] == 0x02)
        return acknowledgement();
    return false;
}

bool MessageDecoder::acknowledgement()
{
    {
        std::lock_guard<std::mutex> lock(m_ackMutex);
        if (m_pendingAcks > 0)
            --m_pendingAcks;
    }
    RemoteMemAPI *memory = api();
    // Under the data lock, so a flush on the GUI thread cannot empty the
    // queue and report the same completion between the flush and the test.
    std::lock_guard<RemoteMemAPI::DataLock> lock(memory->dataLock());
    bool wasEmpty = false;
    const bool ok = memory->flushTransmitQueue(&wasEmpty);
    if (wasEmpty && memory->isBulkTransmitActive() && pendingAcks() == 0) {
        memory->setBulkTransmitActive(false);
        emit memory->completeBulkTransmit();
        memory->disableBulkReceive();
    }
    return ok;
}

// ---- bulk dumps -------------------------------------------------------------------

bool MessageDecoder::bulkMessage(const unsigned char *d, int length)
{
    RemoteMemAPI *memory = api();
    if (!memory->isBulkReceiveEnabled())
        return false;
    if (length < S::MinBulkLength || !S::isChecksumValid(d, length))
        return false;

    const int area = d[7];
    const int label = d[8];
    const int templateNumber = d[9];
    if ((area == S::BulkHeaderArea || area == S::BulkFooterArea)
        && (!isMemoryLabel(label) || templateNumber >= S::TemplateCount))
        return false;

    if (area == S::BulkHeaderArea) {
        // Only the dump of a request that is waiting for it; a late answer
        // to an earlier attempt is not taken.
        if (m_requests && !m_requests->isAwaited(label, templateNumber))
            return false;
        qDebug("*** Receiving Bulk...");
        m_receiving = true;
        m_label = label;
        m_bank = label == S::StoredMemoryLabel ? 2 : 3;
        m_template = templateNumber;
        return true;
    }
    if (area == S::BulkFooterArea) {
        // The footer must close the dump its header opened.
        if (!m_receiving || label != m_label || templateNumber != m_template)
            return false;
        m_receiving = false;
        // Count it only as the answer to a request still waited for: a dump
        // whose header came before the exchange was given up answers
        // nothing now, and counting it would report completion too early.
        if (m_requests && !m_requests->answer(label, templateNumber))
            return false;
        int left = 0;
        {
            std::lock_guard<std::mutex> lock(m_replyMutex);
            if (m_pendingReplies > 0)
                --m_pendingReplies;
            left = m_pendingReplies;
        }
        const bool ok = memory->flushTransmitQueue(nullptr);
        if (left == 0 && memory->isBulkReceiveActive()) {
            memory->setBulkReceiveActive(false);
            emit memory->completeBulkReceive();
        }
        return ok;
    }
    if (area == S::ParameterArea)
        return dataBlock(d, length);
    return false;
}

bool MessageDecoder::dataBlock(const unsigned char *d, int length)
{
    const int mid = d[8];
    const int payloadLength = length - S::DataBlockOverhead;
    if (mid == 0x00) {
        if (payloadLength < S::TemplateBlockLength)
            return false;
        bool ok = blockField(d, payloadLength, MemAddress(m_bank, m_template, MemAddress::TemplateName));
        ok = blockField(d, payloadLength, MemAddress(m_bank, m_template, MemAddress::ControlType)) && ok;
        ok = blockField(d, payloadLength, MemAddress(m_bank, m_template, MemAddress::VstiName)) && ok;
        return ok;
    }
    if (mid >= S::FirstKnobMid && mid < S::FirstKnobMid + S::KnobCount) {
        if (payloadLength < S::KnobBlockLength)
            return false;
        const int knob = mid - S::FirstKnobMid;
        bool ok = true;
        for (int attribute = MemAddress::DisplayName; attribute <= MemAddress::RemoteNumber; ++attribute)
            ok = blockField(d, payloadLength, MemAddress(m_bank, m_template, knob, attribute)) && ok;
        return ok;
    }
    if (mid >= S::FirstKnobMid + S::KnobCount && mid <= 0x1F)
        return false; // knob blocks the keyboard does not have
    return true;
}

bool MessageDecoder::blockField(const unsigned char *d, int payloadLength, const MemAddress &address)
{
    if (!m_receiving || !m_map)
        return false;
    DeviceAddress field;
    if (!m_map->toDevice(address, &field) || field.addrLow + field.fieldLength > payloadLength)
        return false;
    const unsigned char *payload = d + 10;
    if (address.isInteger())
        return applyValue(address, payload[field.addrLow]);
    if (address.isText())
        return applyString(address, fieldText(payload + field.addrLow, field.fieldLength));
    return false;
}

// ---- parameter changes ---------------------------------------------------------------

QString &MessageDecoder::workingText(const MemAddress &address)
{
    if (address.isTemplateName())
        return m_templateNameText;
    if (address.isVstiName())
        return m_vstiNameText;
    if (address.isDisplayName())
        return m_displayNameText;
    return m_remoteNumberText;
}

bool MessageDecoder::parameterChange(const unsigned char *d, int length)
{
    if (length < S::MinParameterLength || !m_map)
        return false;
    RemoteMemAPI *memory = api();
    const quint8 mid = d[6];
    const quint8 low = d[7];
    // The data bytes: from d[8] up to the closing F7.
    const int dataLength = length - 9;

    MemAddress address = m_map->fromDevice(mid, low);
    // A field of the current template is read (its template number, and a
    // text's other characters) and written back as one step under the data
    // lock, so an edit made meanwhile on the GUI thread is not overwritten.
    std::unique_lock<RemoteMemAPI::DataLock> fieldLock(memory->dataLock(), std::defer_lock);
    if (mid == S::CurrentTemplateNumberMid && low == 0) {
        address = MemAddress(0, MemAddress::CurrentTemplateNumber);
    } else if (mid == S::StoreCommandMid && low == 0) {
        memory->storeEditBuffer(false);
        return true;
    } else if (mid == S::BankEditFlagMid && low == 0) {
        address = MemAddress(MemAddress::BankEditFlag);
    } else {
        fieldLock.lock();
        const auto current = memory->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber));
        address = MemAddress(0, current ? current->value() : 0, address.element(), address.attribute());
    }

    quint8 index = 0;
    quint8 fieldLength = 0;
    m_map->byteInfo(mid, low, &index, &fieldLength);

    if (!address.isText()) {
        if (dataLength < 1 || !address.isInteger())
            return false;
        const bool ok = applyValue(address, d[8]);
        if (address.isCurrentTemplateNumber())
            emit memory->notifiedCurrentTemplateNumber();
        return ok;
    }

    QString &text = workingText(address);
    text = memory->getString(address);
    if (address.isRemoteNumber()) {
        if (dataLength < S::RemoteNumberLength)
            return false;
        text = text.rightJustified(S::RemoteNumberLength, QLatin1Char('0'));
        text.replace(index, S::RemoteNumberLength,
                     QString::fromLatin1(reinterpret_cast<const char *>(d + 8), S::RemoteNumberLength));
    } else {
        if (dataLength < 1)
            return false;
        const int width = address.isTemplateName() ? S::TemplateNameLength
                          : address.isVstiName()   ? S::VstiNameLength
                                                   : S::DisplayNameLength;
        text = text.leftJustified(width, QLatin1Char(' '));
        text[index] = QChar::fromLatin1(char(d[8]));
    }
    removeTrailingBlanks(text);
    applyString(address, text);
    return true;
}

// ---- writes ---------------------------------------------------------------------------

bool MessageDecoder::applyValue(const MemAddress &address, int value)
{
    RemoteMemAPI *memory = api();
    if (address.isCurrentTemplateNumber() && memory->dropEcho(value))
        return true;
    // The data lock stays held from switching transmission off until it is
    // back, so a change made meanwhile on the GUI thread waits and is sent.
    std::lock_guard<RemoteMemAPI::DataLock> lock(memory->dataLock());
    const bool previous = memory->setTransmitEnabled(false);
    memory->setValue(address, value);
    memory->setTransmitEnabled(previous);
    return true;
}

bool MessageDecoder::applyString(const MemAddress &address, const QString &text)
{
    RemoteMemAPI *memory = api();
    std::lock_guard<RemoteMemAPI::DataLock> lock(memory->dataLock());
    const bool previous = memory->setTransmitEnabled(false);
    memory->setString(address, text);
    memory->setTransmitEnabled(previous);
    return true;
}
