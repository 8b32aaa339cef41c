#pragma once
// One byte of a field in the keyboard's parameter area: its address (mid,
// low) and where it sits in its field. Packed into 32 bits as
// indexInField << 24 | fieldLength << 16 | addrMid << 8 | addrLow.

#include <QtGlobal>

struct DeviceAddress
{
    quint8 addrMid = 0;
    quint8 addrLow = 0;
    quint8 indexInField = 0;
    quint8 fieldLength = 0;

    quint32 packed() const
    {
        return quint32(indexInField) << 24 | quint32(fieldLength) << 16 | quint32(addrMid) << 8
               | quint32(addrLow);
    }
    static DeviceAddress unpack(quint32 v)
    {
        DeviceAddress a;
        a.indexInField = quint8(v >> 24);
        a.fieldLength = quint8(v >> 16);
        a.addrMid = quint8(v >> 8);
        a.addrLow = quint8(v);
        return a;
    }
    bool operator==(const DeviceAddress &o) const { return packed() == o.packed(); }
    bool operator!=(const DeviceAddress &o) const { return !(*this == o); }
};
