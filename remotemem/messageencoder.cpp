/*
 * Turns editor parameters and templates into whole keyboard messages built by SysExMessage, files
 * each one into a queued group and sends the groups through ComuController. Every queueing
 * operation goes through makeMessage and then enqueue. enqueue picks a group from the message's
 * kind nibble and bulk address byte, and uses m_openGroup to gather a bulk dump's blocks between
 * its header and footer. The send and request operations end in finish, which flushes; flush sends
 * groups oldest first and stops after a group that awaits a reply. enqueue and flush both take
 * RemoteMemAPI's data lock before the queue lock.
 */
#include "remotemem/messageencoder.h"

#include "remotemem/dumprequestlog.h"
#include "remotemem/memaddress.h"
#include "remotemem/parameteraddressmap.h"
#include "remotemem/remotememapi.h"

#include "midi/comucontroller.h"

using S = SysExMessage;

namespace {

// The kind nibble (offset 2 from F0) and the bulk address high (offset 8)
// of a message as carried in an event (data starts after F0).
int kindOf(const EncodedMessage &m)
{
    // Messages shorter than two bytes give -1, a kind that no branch of enqueue accepts.
    return m.bytes.size() > 1 ? (m.bytes[1] >> 4) & 0x0F : -1;
}

int byteAt(const EncodedMessage &m, size_t offsetFromF0)
{
    // bytes holds no F0, so offset 8 reads bytes[7]; offset 0 wraps to the largest size_t and
    // reads as -1, like any offset past the end.
    const size_t i = offsetFromF0 - 1;
    return i < m.bytes.size() ? m.bytes[i] : -1;
}

} // namespace

MessageEncoder::MessageEncoder(const SysExMessage::Model &model, const ParameterAddressMap *map,
                               ComuController *comu, int portNumber, RemoteMemAPI *api,
                               std::shared_ptr<DumpRequestLog> requests)
    : m_model(model),
      m_map(map),
      m_comu(comu),
      m_portNumber(portNumber),
      m_api(api),
      m_requests(std::move(requests))
{
}

MessageEncoder::~MessageEncoder()
{
    // Groups still queued at destruction are dropped unsent.
    clearQueue(true);
}

std::unique_ptr<EncodedMessage> MessageEncoder::makeMessage(const QByteArray &message) const
{
    // An empty array or a lone F0 gives no message, which enqueue then refuses.
    if (message.size() < 2)
        return nullptr;
    auto m = std::make_unique<EncodedMessage>();
    // F0 is dropped here; every later byte, F7 included, is kept.
    m->bytes.assign(message.constBegin() + 1, message.constEnd());
    m->event.type = MPEV_SYSEX;
    m->event.portId = DWORD(m_portNumber);
    m->event.channel = 0;
    m->event.length = DWORD(m->bytes.size());
    // data points into the vector's buffer, so bytes must not grow or shrink afterwards; moving
    // the owning unique_ptr leaves the buffer where it is.
    m->event.data = m->bytes.data();
    return m;
}

bool MessageEncoder::enqueue(std::unique_ptr<EncodedMessage> message)
{
    if (!message)
        return false;
    // Data lock first, then queue lock, the same order flush uses, so the two never wait on each
    // other in reverse.
    std::lock_guard<RemoteMemAPI::DataLock> data(m_api->dataLock());
    std::lock_guard<QueueLock> lock(m_queueLock);
    const int t = kindOf(*message);
    const int a = byteAt(*message, 8);

    // A bulk header opens a new group that waits for the keyboard's acknowledgement and stays open
    // for the blocks and footer that follow.
    if (t == 0 && a == S::BulkHeaderArea && !m_openGroup) {
        auto group = std::make_unique<MessageGroup>();
        group->awaitReply = true;
        group->messages.push_back(std::move(message));
        m_openGroup = group.get();
        m_queue.push_back(std::move(group));
        m_api->expectAcknowledgement();
        return true;
    }
    // Kinds 1 and 3 always stand alone and need no reply; a dump request (kind 2) stands alone and
    // waits for its dump, but only when no bulk dump is open. Filing any of these closes an open
    // bulk group, so later blocks or a footer for it are refused.
    if (t == 1 || t == 3 || (t == 2 && !m_openGroup)) {
        auto group = std::make_unique<MessageGroup>();
        group->awaitReply = t == 2;
        group->messages.push_back(std::move(message));
        m_queue.push_back(std::move(group));
        m_openGroup = nullptr;
        if (t == 2)
            m_api->expectDumpReply();
        return true;
    }
    // The footer joins and closes the open group, which already awaits a reply because of its
    // header.
    if (t == 0 && a == S::BulkFooterArea) {
        if (!m_openGroup)
            return false;
        m_openGroup->messages.push_back(std::move(message));
        m_openGroup = nullptr;
        return true;
    }
    // The end marker is matched by its address bytes alone, whatever its kind, and goes out in a
    // group of its own that waits for nothing.
    if (a == S::EndMarkerArea && byteAt(*message, 9) == 0 && byteAt(*message, 10) == 0) {
        auto group = std::make_unique<MessageGroup>();
        group->messages.push_back(std::move(message));
        m_queue.push_back(std::move(group));
        return true;
    }
    // Kind-0 data blocks join the open bulk group.
    if (t == 0 && a != S::BulkHeaderArea && a != S::BulkFooterArea) {
        if (!m_openGroup)
            return false;
        m_openGroup->messages.push_back(std::move(message));
        return true;
    }
    // Any other message, including short ones of kind -1, is refused and the queue is left as it
    // was.
    return false;
}

bool MessageEncoder::dispatch(EncodedMessage &message)
{
    // Note a dump request before it leaves: its answer may come back on the
    // decoder's thread before this call returns.
    const bool dumpRequest = kindOf(message) == 2 && message.bytes.size() >= 8;
    // bytes[6] and bytes[7] sit at offsets 7 and 8 from F0; the size check keeps index 7 in range.
    const int label = dumpRequest ? message.bytes[6] : 0;
    const int templateNumber = dumpRequest ? message.bytes[7] : 0;
    if (dumpRequest && m_requests)
        m_requests->sent(label, templateNumber);
    // A null controller counts as a failed send. Only S_OK counts as success, and the event goes
    // out as a single one.
    const bool ok = m_comu && m_comu->midiOutDispatch(message.event, 1) == S_OK;
    // The log entry made before the send is withdrawn when the send fails.
    if (!ok && dumpRequest && m_requests)
        m_requests->unsent(label, templateNumber);
    return ok;
}

bool MessageEncoder::flush(bool *wasEmpty)
{
    std::lock_guard<RemoteMemAPI::DataLock> data(m_api->dataLock());
    std::lock_guard<QueueLock> lock(m_queueLock);
    // Reports whether anything was queued on entry, before any group is sent.
    if (wasEmpty)
        *wasEmpty = m_queue.empty();
    bool ok = true;
    while (!m_queue.empty()) {
        // The group leaves the queue before its messages go out.
        std::unique_ptr<MessageGroup> group = std::move(m_queue.front());
        m_queue.pop_front();
        // Forgets the open group once it has left the queue, so enqueue cannot add to a destroyed
        // group.
        if (m_openGroup == group.get())
            m_openGroup = nullptr;
        for (auto &message : group->messages) {
            if (!ok)
                break; // the rest of a failed group is dropped unsent
            ok = dispatch(*message);
        }
        // Read before the group is destroyed.
        const bool awaitReply = group->awaitReply;
        group.reset();
        if (!ok) {
            // The queue lock is already held here, hence false.
            clearQueue(false);
            break;
        }
        // A group awaiting a reply ends this flush even when more groups wait. For a queue shaped
        // [-3, 1, 1], the first flush sends the three bulk messages and stops, and a later flush
        // sends both single messages.
        if (awaitReply)
            break;
        // Only a flush that empties the queue with a group needing no reply ends the bulk
        // transmit: the flag is cleared, completion is signalled and bulk reception is switched
        // off. In the [-3, 1, 1] example this happens on the second flush.
        if (m_queue.empty()) {
            m_api->setBulkTransmitActive(false);
            emit m_api->completeBulkTransmit();
            m_api->disableBulkReceive();
            break;
        }
    }
    return ok;
}

void MessageEncoder::clearQueue(bool takeLock)
{
    // takeLock is false for callers that already hold the queue lock; neither branch takes the
    // data lock.
    if (takeLock) {
        std::lock_guard<QueueLock> lock(m_queueLock);
        m_queue.clear();
        m_openGroup = nullptr;
        return;
    }
    m_queue.clear();
    m_openGroup = nullptr;
}

bool MessageEncoder::fail()
{
    // Returns false so that callers can end with return fail().
    clearQueue(true);
    return false;
}

bool MessageEncoder::finish(bool ok)
{
    // A failed queueing step clears what it queued and everything before it, rather than sending a
    // partial result.
    if (!ok)
        return fail();
    // A failed flush also ends in fail, so the caller sees false with an empty queue.
    if (!flush(nullptr))
        return fail();
    return true;
}

bool MessageEncoder::queueBytes(const QByteArray &message)
{
    // A null message from makeMessage still reaches enqueue, which returns false for it.
    return enqueue(makeMessage(message));
}

bool MessageEncoder::queueValue(const MemAddress &address, int value)
{
    DeviceAddress d;
    // An unmapped address, or no map at all, gives false without clearing.
    if (!m_map || !m_map->toDevice(address, &d))
        return false;
    // Values are 0 to 127; a data byte never has its top bit set.
    if (!queueBytes(S::parameterChange(m_model, d.addrMid, d.addrLow, QByteArray(1, char(value & 0x7F)))))
        return fail();
    return true;
}

bool MessageEncoder::queueString(const MemAddress &address, const QString &text)
{
    DeviceAddress d;
    if (!m_map || !m_map->toDevice(address, &d))
        return false;
    // Name fields send one single-byte change per byte of the field, with the low address counting
    // up from the field's first byte: a field of length 8 starting at low 0x10 goes to 0x10
    // through 0x17.
    if (address.isTemplateName() || address.isVstiName()
        || (address.isKnob() && address.isDisplayName())) {
        const QByteArray field = S::textField(text, d.fieldLength);
        for (int i = 0; i < field.size(); ++i) {
            if (!queueBytes(S::parameterChange(m_model, d.addrMid, quint8(d.addrLow + i), field.mid(i, 1))))
                return fail();
        }
        return true;
    }
    if (address.isKnob() && address.isRemoteNumber()) {
        // Always all nine bytes: fewer would shift the number at the
        // keyboard, and none at all would read as the store command.
        if (!queueBytes(S::parameterChange(m_model, d.addrMid, d.addrLow,
                                           S::textField(text, S::RemoteNumberLength))))
            return fail();
        return true;
    }
    // Any other address gives false without clearing.
    return false;
}

bool MessageEncoder::sendKnob(int bank, int templateIndex, int knob)
{
    const MemAddress displayName(bank, templateIndex, knob, MemAddress::DisplayName);
    const MemAddress ccNumber(bank, templateIndex, knob, MemAddress::CcNumber);
    const MemAddress displayFormat(bank, templateIndex, knob, MemAddress::DisplayFormat);
    const MemAddress remoteNumber(bank, templateIndex, knob, MemAddress::RemoteNumber);
    const auto cc = m_api->getValue(ccNumber);
    const auto format = m_api->getValue(displayFormat);
    // Fields go in the order display name, CC number, display format, remote number. The first
    // failure, or a missing CC or format value, stops the chain, and finish then clears the queue,
    // even after a mapping failure that queueString or queueValue leaves uncleared.
    const bool ok = queueString(displayName, m_api->getString(displayName)) && cc
                    && queueValue(ccNumber, cc->value()) && format
                    && queueValue(displayFormat, format->value())
                    && queueString(remoteNumber, m_api->getString(remoteNumber));
    return finish(ok);
}

bool MessageEncoder::sendTemplate(int bank, int templateIndex)
{
    const MemAddress templateName(bank, templateIndex, MemAddress::TemplateName);
    const MemAddress vstiName(bank, templateIndex, MemAddress::VstiName);
    const MemAddress controlType(bank, templateIndex, MemAddress::ControlType);
    const auto type = m_api->getValue(controlType);
    // The template fields end with a zero written to the reserved byte. Nothing is flushed here,
    // so these changes go out with the first knob's flush in sendKnob.
    const bool ok = queueString(templateName, m_api->getString(templateName))
                    && queueString(vstiName, m_api->getString(vstiName)) && type
                    && queueValue(controlType, type->value())
                    && queueValue(MemAddress(bank, templateIndex, MemAddress::ReservedByte), 0);
    if (!ok)
        return fail();
    for (int k = 0; k < MemAddress::KnobCount; ++k) {
        // sendKnob has already cleared the queue on failure; knobs sent before it stay sent.
        if (!sendKnob(bank, templateIndex, k))
            return false;
    }
    return true;
}

bool MessageEncoder::queueTemplateBulk(int bank, int templateIndex)
{
    // Any bank other than 0 and 1 gives false without clearing; a bad template index clears.
    if (bank != 0 && bank != 1)
        return false;
    if (templateIndex < 0 || templateIndex >= S::TemplateCount)
        return fail();
    const quint8 label = bank == 0 ? S::EditBufferLabel : S::StoredMemoryLabel;
    const quint8 t = quint8(templateIndex);

    // A missing value is sent as 0, so the dump always carries every field.
    auto value = [&](const MemAddress &a) {
        const auto v = m_api->getValue(a);
        return v ? v->value() : 0;
    };
    // The payloads are the template block first, then one block per knob in knob order.
    QList<QByteArray> payloads;
    payloads.append(S::templateBlockPayload(
        m_api->getString(MemAddress(bank, templateIndex, MemAddress::TemplateName)),
        m_api->getString(MemAddress(bank, templateIndex, MemAddress::VstiName)),
        value(MemAddress(bank, templateIndex, MemAddress::ControlType))));
    for (int k = 0; k < S::KnobCount; ++k) {
        payloads.append(S::knobBlockPayload(
            m_api->getString(MemAddress(bank, templateIndex, k, MemAddress::RemoteNumber)),
            m_api->getString(MemAddress(bank, templateIndex, k, MemAddress::DisplayName)),
            value(MemAddress(bank, templateIndex, k, MemAddress::CcNumber)),
            value(MemAddress(bank, templateIndex, k, MemAddress::DisplayFormat))));
    }
    // Each message of the dump is filed by enqueue; the first refusal clears the queue.
    for (const QByteArray &m : S::templateDump(m_model, label, t, payloads)) {
        if (!queueBytes(m))
            return fail();
    }
    return true;
}

bool MessageEncoder::sendTemplateBulk(int bank, int templateIndex)
{
    // A bank that queueTemplateBulk refuses without clearing is cleared here.
    if (!queueTemplateBulk(bank, templateIndex))
        return fail();
    return finish(true);
}

bool MessageEncoder::sendAllTemplates(bool editBufferOnly)
{
    // Everything is queued before one flush: the edit-buffer dumps of all templates, the current
    // template number, then the stored-memory dumps. Each bulk dump awaits its acknowledgement, so
    // this flush stops after the first dump.
    for (int t = 0; t < S::TemplateCount; ++t) {
        if (!queueTemplateBulk(0, t))
            return fail();
    }
    if (!queueCurrentTemplateNumber())
        return fail();
    if (!editBufferOnly) {
        for (int t = 0; t < S::TemplateCount; ++t) {
            if (!queueTemplateBulk(1, t))
                return fail();
        }
    }
    return finish(true);
}

bool MessageEncoder::queueCurrentTemplateNumber()
{
    const MemAddress address(0, MemAddress::CurrentTemplateNumber);
    const auto v = m_api->getValue(address);
    // Gives false without clearing when the store holds no value; a refused enqueue inside
    // queueValue clears.
    return v && queueValue(address, v->value());
}

bool MessageEncoder::queueDumpRequest(int label, int templateNumber)
{
    return queueBytes(S::dumpRequest(m_model, quint8(label), quint8(templateNumber)));
}

bool MessageEncoder::requestAllTemplates(bool withEditBuffer)
{
    for (int t = 0; t < S::TemplateCount; ++t) {
        // A refused request drops what is queued, and the rest still follows.
        if (!queueDumpRequest(S::StoredMemoryLabel, t))
            clearQueue(true);
    }
    // toDevice maps the bank edit flag and the current template number by fixed cases, so these
    // requests fail on mapping only without a map.
    if (!requestBankEditFlag())
        return fail();
    if (withEditBuffer) {
        if (!requestCurrentTemplateNumber())
            return fail();
        for (int t = 0; t < S::TemplateCount; ++t) {
            if (!queueDumpRequest(S::EditBufferLabel, t))
                return fail();
        }
    }
    // The flush stops after the first dump request, which awaits its dump.
    return finish(true);
}

bool MessageEncoder::requestCurrentTemplateNumber()
{
    DeviceAddress d;
    // toDevice always maps the current template number, so only a null map gives false here.
    if (!m_map || !m_map->toDevice(MemAddress(0, MemAddress::CurrentTemplateNumber), &d))
        return false;
    if (!queueBytes(S::parameterRequest(m_model, d.addrMid, d.addrLow)))
        return fail();
    return true;
}

bool MessageEncoder::requestBankEditFlag()
{
    DeviceAddress d;
    // Likewise, only a null map gives false here.
    if (!m_map || !m_map->toDevice(MemAddress(MemAddress::BankEditFlag), &d))
        return false;
    if (!queueBytes(S::parameterRequest(m_model, d.addrMid, d.addrLow)))
        return fail();
    return true;
}

bool MessageEncoder::sendCommand()
{
    // The store command is queued and flushed at once; a refused message clears the queue through
    // finish.
    return finish(queueBytes(S::storeCommand(m_model)));
}

bool MessageEncoder::queueEndMarker()
{
    // No flush: the marker waits in the queue for the next one.
    return queueBytes(S::endMarker(m_model));
}

QList<int> MessageEncoder::queueShape() const
{
    std::lock_guard<QueueLock> lock(m_queueLock);
    QList<int> shape;
    for (const auto &group : m_queue) {
        const int n = int(group->messages.size());
        // A bulk group of n messages waiting for its acknowledgement shows as -n.
        shape.append(group->awaitReply ? -n : n);
    }
    return shape;
}
