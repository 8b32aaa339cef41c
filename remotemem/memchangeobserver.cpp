/*
 * Tracks the registry through a QPointer, so when RemoteMemAPI is already gone, removal is skipped
 * rather than touching a deleted object.
 */
#include "remotemem/memchangeobserver.h"

#include "remotemem/remotememapi.h"

MemChangeObserver::MemChangeObserver() = default;

MemChangeObserver::~MemChangeObserver()
{
    removeFromRegistry();
}

void MemChangeObserver::setRegistry(RemoteMemAPI *remoteMemAPI)
{
    m_registry = remoteMemAPI;
}

void MemChangeObserver::removeFromRegistry()
{
    if (RemoteMemAPI *api = m_registry.data())
        api->removeObserver(this);
}

RemoteMemAPI *MemChangeObserver::registry() const
{
    return m_registry.data();
}
