/*
 * Two port-id stores. The null one reads every key as absent and empty and drops writes. The
 * memory one keeps each list in a map by key, and a later write replaces an earlier one.
 */
#include "midi/portidstore.h"

PortIdStore::~PortIdStore() = default;

bool NullPortIdStore::contains(const QString &) const
{
    return false;
}

QStringList NullPortIdStore::value(const QString &) const
{
    return {};
}

void NullPortIdStore::setValue(const QString &, const QStringList &) {}

bool MemoryPortIdStore::contains(const QString &key) const
{
    return m_values.contains(key);
}

QStringList MemoryPortIdStore::value(const QString &key) const
{
    return m_values.value(key);
}

void MemoryPortIdStore::setValue(const QString &key, const QStringList &list)
{
    m_values.insert(key, list);
}
