#pragma once
// One registration in RemoteMemAPI's observer list: the registering
// controller's own address object and the observer, neither owned. Matching
// always reads the address's current contents, so a controller that changes
// its address in place takes its registration with it.

#include "remotemem/memaddress.h"

class MemChangeObserver;

class PairAdrObs
{
public:
    PairAdrObs(const MemAddress *address, MemChangeObserver *observer)
        : m_address(address), m_observer(observer)
    {
    }

    MemAddress address() const { return *m_address; }
    const MemAddress *addressObject() const { return m_address; }
    MemChangeObserver *observer() const { return m_observer; }
    // Marks a pair removed while a notification walks the list.
    void clear() { m_observer = nullptr; m_address = nullptr; }

private:
    const MemAddress *m_address;
    MemChangeObserver *m_observer;
};
