#pragma once
// Makes the controllers of the bound controls and binds them to its own
// table of address names. Created once by the main window.

class AddressTransTable;
class MemController;
class MemControllerHelper;
class RemoteMemAPI;

class MemControllerFactory
{
public:
    explicit MemControllerFactory(RemoteMemAPI *remoteMemAPI);
    virtual ~MemControllerFactory();
    MemControllerFactory(const MemControllerFactory &) = delete;
    MemControllerFactory &operator=(const MemControllerFactory &) = delete;

    // Gives the target a new controller with an unset address bound to the
    // table; the address takes the components of the target's old address
    // when it had one. The old controller (and its registrations) goes.
    void attach(MemControllerHelper *target);
    // Deletes a controller the caller has taken out of its helper.
    void destroyController(MemController *controller);

    const AddressTransTable *addressNames() const { return m_addressNames; }
    RemoteMemAPI *remoteMemAPI() const { return m_remoteMemAPI; }

private:
    RemoteMemAPI *m_remoteMemAPI;
    AddressTransTable *m_addressNames;
};
