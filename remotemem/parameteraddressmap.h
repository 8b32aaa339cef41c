#pragma once
// The translation between the editor's parameter addresses (MemAddress) and
// the keyboard's parameter area: one entry per byte of every field of a
// template (339 in all), keyed by element and attribute. Built once and
// then only read, so the encoder and the decoder share it across threads
// without a lock.

#include "remotemem/deviceaddress.h"
#include "remotemem/memaddress.h"

#include <QHash>
#include <QMultiHash>

class ParameterAddressMap
{
public:
    ParameterAddressMap();

    // The key of an element and attribute: element << 8 | attribute, -1
    // written as 0xFF.
    static quint16 key(int element, int attribute);

    // The device address of the first byte of the address's field. The
    // current template number (template index 52, any bank) and the bank
    // edit flag (bank -6) have their own bank-level addresses; any other
    // address is looked up by element and attribute alone. False when the
    // keyboard has no such field or out is null.
    bool toDevice(const MemAddress &address, DeviceAddress *out) const;
    // Where the byte at (mid, low) sits in its field; out values are left as
    // they were when no field holds that byte.
    void byteInfo(quint8 addrMid, quint8 addrLow, quint8 *indexInField, quint8 *fieldLength) const;
    // The element and attribute of the field holding the byte at (mid, low),
    // bank and template unset; 0x20 0x00 gives the current template number
    // (-1, 52, -1, -1); nothing found gives all -1.
    MemAddress fromDevice(quint8 addrMid, quint8 addrLow) const;

    int entryCount() const { return int(m_entries.size()); }

private:
    void addField(int element, int attribute, quint8 addrMid, quint8 firstLow, quint8 length);

    // Key to packed DeviceAddress; a field's bytes are inserted last to
    // first, so value(key) is the field's first byte.
    QMultiHash<quint16, quint32> m_entries;
    // (mid << 8 | low) to (key << 16 | indexInField << 8 | fieldLength): the
    // same entries by byte, so a lookup by byte needs no search.
    QHash<quint16, quint32> m_byByte;
};
