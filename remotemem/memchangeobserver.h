#pragma once
// What RemoteMemAPI calls when a value at a registered address changes.
//
// memoryChanged() is called with RemoteMemAPI's data lock held, on the thread
// that made the change (a MIDI input thread included). An observer may read
// values there but must not wait for another thread that needs the lock.

#include <QPointer>

class RemoteMemAPI;

class MemChangeObserver
{
public:
    MemChangeObserver();
    // Removes every registration of this observer.
    virtual ~MemChangeObserver();
    MemChangeObserver(const MemChangeObserver &) = delete;
    MemChangeObserver &operator=(const MemChangeObserver &) = delete;

    virtual void memoryChanged() = 0;

    // Records where this observer is (or will be) registered.
    void setRegistry(RemoteMemAPI *remoteMemAPI);
    RemoteMemAPI *registry() const;

    // Removes every registration of this observer, under RemoteMemAPI's data
    // lock; once it returns, memoryChanged() is not called any more. A class
    // whose memoryChanged() uses its own members calls this first in its
    // destructor, before any of them goes: the base destructor runs too late
    // for that, while another thread may be notifying.
    void removeFromRegistry();

private:
    QPointer<RemoteMemAPI> m_registry;
};
