#pragma once
// A control's handle on one value: owns one address and forwards reads and
// writes to RemoteMemAPI at that address.
//
// The address object is created on first need and, once registered, keeps
// its identity: RemoteMemAPI's registration points at it. Every change of it
// happens under RemoteMemAPI's data lock, so a notification running on
// another thread never sees it half-changed.

#include "remotemem/boundedint.h"
#include "remotemem/memaddress.h"

#include <QPointer>

#include <functional>
#include <optional>

class AddressTransTable;
class MemChangeObserver;
class RemoteMemAPI;

class MemController
{
public:
    MemController(RemoteMemAPI *remoteMemAPI, const AddressTransTable *addressNames);
    // Removes the registrations made through this controller before its
    // address goes away.
    virtual ~MemController();
    MemController(const MemController &) = delete;
    MemController &operator=(const MemController &) = delete;

    bool setValue(int v);
    bool setString(const QString &text);
    // A copy of the value at the address, none when it holds no integer.
    std::optional<BoundedInt> valueOf() const;
    QString string() const;

    void setAddressNames(const AddressTransTable *table);
    // Takes ownership of the given address (none is ignored). Meant for
    // before registration; once registered, the components are copied into
    // the registered address instead, which keeps its identity.
    void replaceAddress(MemAddress *address);
    // The three address changes below tell the observers of the new address
    // (exact level) when this controller is registered, so a registered
    // control shows the value at its new address at once.
    void setAddress(int bank, int templateIndex, int element, int attribute);
    void setAddressByName(int bank, int templateIndex, int element, const QString &name);
    void setAddressByPath(int bank, int templateIndex, const QString &path, int attribute);

    // Registers the observer for this controller's address. Registering the
    // same observer again adds nothing.
    void registerObserver(MemChangeObserver *observer);
    bool isRegistered() const { return m_registered; }

    const MemAddress *address() const { return m_address; }
    RemoteMemAPI *remoteMemAPI() const;
    const AddressTransTable *addressNames() const { return m_addressNames; }

private:
    MemAddress *ensureAddress();
    void changeAddress(const std::function<void(MemAddress &)> &change, bool notify);

    QPointer<RemoteMemAPI> m_remoteMemAPI;
    MemAddress *m_address = nullptr;
    const AddressTransTable *m_addressNames;
    bool m_registered = false;
};
