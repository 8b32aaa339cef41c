/*
 * Builds, once in the constructor, a table of every byte of every template and knob field, indexed
 * two ways. One index goes from the element and attribute key to the field's bytes; the other goes
 * from each byte's device address back to its key, index and field length. toDevice reads the
 * first index, and byteInfo and fromDevice read the second. The current template number and the
 * bank edit flag bypass both through fixed addresses.
 */
#include "remotemem/parameteraddressmap.h"

#include "remotemem/sysexmessage.h"

namespace {
// Stands for -1 in either half of a key.
constexpr quint8 NoComponent = 0xFF;

int componentOf(quint8 byte)
{
    return byte == NoComponent ? -1 : int(byte);
}
} // namespace

ParameterAddressMap::ParameterAddressMap()
{
    using S = SysExMessage;
    // Template-level fields have element -1 and share mid 0x00, each at its own offset.
    addField(MemAddress::TemplateName, -1, 0x00, 0, S::TemplateNameLength);
    addField(MemAddress::VstiName, -1, 0x00, S::VstiNameOffset, S::VstiNameLength);
    addField(MemAddress::ControlType, -1, 0x00, S::ControlTypeOffset, 1);
    addField(MemAddress::ReservedByte, -1, 0x00, S::ReservedOffset, 1);
    // All of knob k's fields sit in mid FirstKnobMid + k.
    for (int k = 0; k < S::KnobCount; ++k)
        addField(k, MemAddress::RemoteNumber, quint8(S::FirstKnobMid + k), 0, S::RemoteNumberLength);
    for (int k = 0; k < S::KnobCount; ++k)
        addField(k, MemAddress::DisplayName, quint8(S::FirstKnobMid + k), S::DisplayNameOffset,
                 S::DisplayNameLength);
    for (int k = 0; k < S::KnobCount; ++k)
        addField(k, MemAddress::CcNumber, quint8(S::FirstKnobMid + k), S::CcNumberOffset, 1);
    for (int k = 0; k < S::KnobCount; ++k)
        addField(k, MemAddress::DisplayFormat, quint8(S::FirstKnobMid + k), S::DisplayFormatOffset, 1);
}

quint16 ParameterAddressMap::key(int element, int attribute)
{
    // Element 3 with attribute -1 gives 0x03FF. An element or attribute of 255 also gives 0xFF and
    // so reads as -1; toDevice rejects values above 0xFE before calling this.
    return quint16((element < 0 ? NoComponent : quint8(element)) << 8
                   | (attribute < 0 ? NoComponent : quint8(attribute)));
}

void ParameterAddressMap::addField(int element, int attribute, quint8 addrMid, quint8 firstLow,
                                   quint8 length)
{
    const quint16 k = key(element, attribute);
    // Bytes go in last to first, and value() on the multi-hash returns the most recently inserted
    // entry, so it gives the field's first byte.
    for (int i = length - 1; i >= 0; --i) {
        DeviceAddress a;
        a.addrMid = addrMid;
        a.addrLow = quint8(firstLow + i);
        a.indexInField = quint8(i);
        a.fieldLength = length;
        m_entries.insert(k, a.packed());
        m_byByte.insert(quint16(a.addrMid << 8 | a.addrLow),
                        quint32(k) << 16 | quint32(a.indexInField) << 8 | a.fieldLength);
    }
}

bool ParameterAddressMap::toDevice(const MemAddress &address, DeviceAddress *out) const
{
    if (!out)
        return false;
    DeviceAddress a;
    // The bank-level addresses are single bytes.
    a.fieldLength = 1;
    if (address.isCurrentTemplateNumber()) {
        a.addrMid = SysExMessage::CurrentTemplateNumberMid;
        *out = a;
        return true;
    }
    if (address.isBankEditFlag()) {
        a.addrMid = SysExMessage::BankEditFlagMid;
        *out = a;
        return true;
    }
    // Only addresses the store can hold have a key: an out-of-range element
    // or attribute must not alias another field.
    if (address.element() < -1 || address.element() > 0xFE || address.attribute() < -1
        || address.attribute() > 0xFE)
        return false;
    const quint16 k = key(address.element(), address.attribute());
    if (!m_entries.contains(k))
        return false;
    // The most recently inserted entry: the field's first byte.
    *out = DeviceAddress::unpack(m_entries.value(k));
    return true;
}

void ParameterAddressMap::byteInfo(quint8 addrMid, quint8 addrLow, quint8 *indexInField,
                                   quint8 *fieldLength) const
{
    const auto it = m_byByte.constFind(quint16(addrMid << 8 | addrLow));
    // An unknown byte leaves both outputs untouched, so callers must preset them.
    if (it == m_byByte.constEnd())
        return;
    if (indexInField)
        *indexInField = quint8(it.value() >> 8);
    if (fieldLength)
        *fieldLength = quint8(it.value());
}

MemAddress ParameterAddressMap::fromDevice(quint8 addrMid, quint8 addrLow) const
{
    if (addrMid == SysExMessage::CurrentTemplateNumberMid && addrLow == 0)
        return MemAddress(-1, MemAddress::CurrentTemplateNumber, -1, -1);
    const auto it = m_byByte.constFind(quint16(addrMid << 8 | addrLow));
    if (it == m_byByte.constEnd())
        return MemAddress();
    const quint16 k = quint16(it.value() >> 16);
    // Bank and template come back as -1, and each 0xFF half of the key turns back into -1.
    return MemAddress(-1, -1, componentOf(quint8(k >> 8)), componentOf(quint8(k)));
}
