/*
 * Builds each control's MemController, binds it and its address to the factory's own name table,
 * and deletes controllers handed back to it. attach has to copy the old address before it replaces
 * the controller.
 */
#include "remotemem/memcontrollerfactory.h"

#include "remotemem/addresstranstable.h"
#include "remotemem/memcontroller.h"
#include "remotemem/memcontrollerhelper.h"

MemControllerFactory::MemControllerFactory(RemoteMemAPI *remoteMemAPI)
    : m_remoteMemAPI(remoteMemAPI), m_addressNames(new AddressTransTable)
{
}

MemControllerFactory::~MemControllerFactory()
{
    delete m_addressNames;
}

void MemControllerFactory::attach(MemControllerHelper *target)
{
    if (!target)
        return;
    auto *controller = new MemController(m_remoteMemAPI, m_addressNames);
    auto *address = new MemAddress(m_addressNames);
    // Read before setController below, which deletes the old controller and, with it, the address
    // this pointer refers to.
    if (const MemAddress *old = target->address())
        address->update(old->bank(), old->templateIndex(), old->element(), old->attribute());
    controller->replaceAddress(address);
    target->setController(controller);
}

void MemControllerFactory::destroyController(MemController *controller)
{
    delete controller;
}
