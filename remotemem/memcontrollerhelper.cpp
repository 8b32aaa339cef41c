/*
 * Forwards each value call and address call to the held MemController. Without one it does nothing
 * or returns 0, false or an empty string. The helper owns that controller: replacing it or
 * destroying the helper deletes it, and takeController gives ownership away.
 */
#include "remotemem/memcontrollerhelper.h"

#include "remotemem/memcontroller.h"

MemControllerHelper::MemControllerHelper() = default;

MemControllerHelper::~MemControllerHelper()
{
    delete m_controller;
}

void MemControllerHelper::setController(MemController *controller)
{
    if (!controller || controller == m_controller)
        return;
    // Deleting the old controller also removes the registrations made through it. The new
    // controller starts unregistered, so registerObserver has to run again for notifications.
    delete m_controller;
    m_controller = controller;
}

MemController *MemControllerHelper::takeController()
{
    MemController *c = m_controller;
    m_controller = nullptr;
    return c;
}

bool MemControllerHelper::setValue(int v)
{
    return m_controller ? m_controller->setValue(v) : false;
}

bool MemControllerHelper::setString(const QString &text)
{
    return m_controller ? m_controller->setString(text) : false;
}

int MemControllerHelper::value() const
{
    if (!m_controller)
        return 0;
    // Value, maximum and minimum each take their own copy through valueOf. If the memory changes
    // between these calls, the three results can come from different moments.
    const auto v = m_controller->valueOf();
    return v ? v->value() : 0;
}

int MemControllerHelper::maximum() const
{
    if (!m_controller)
        return 0;
    const auto v = m_controller->valueOf();
    return v ? v->maximum() : 0;
}

int MemControllerHelper::minimum() const
{
    if (!m_controller)
        return 0;
    const auto v = m_controller->valueOf();
    return v ? v->minimum() : 0;
}

QString MemControllerHelper::string() const
{
    return m_controller ? m_controller->string() : QString();
}

void MemControllerHelper::setAddress(int bank, int templateIndex, int element, int attribute)
{
    if (m_controller)
        m_controller->setAddress(bank, templateIndex, element, attribute);
}

void MemControllerHelper::setAddressByName(int bank, int templateIndex, int element, const QString &name)
{
    if (m_controller)
        m_controller->setAddressByName(bank, templateIndex, element, name);
}

void MemControllerHelper::setAddressByPath(int bank, int templateIndex, const QString &path)
{
    if (m_controller)
        m_controller->setAddressByPath(bank, templateIndex, path, -1);
}

void MemControllerHelper::setBankIndex(int bank)
{
    // Only the bank is given. The -1 values and the empty string fill the other components, as in
    // setTemplateIndex and setKnobIndex.
    if (m_controller)
        m_controller->setAddressByPath(bank, -1, QString(), -1);
}

void MemControllerHelper::setTemplateIndex(int templateIndex)
{
    if (m_controller)
        m_controller->setAddressByPath(-1, templateIndex, QString(), -1);
}

void MemControllerHelper::setKnobIndex(int knob)
{
    if (m_controller)
        m_controller->setAddressByName(-1, -1, knob, QString());
}

const MemAddress *MemControllerHelper::address() const
{
    // The address belongs to the controller. Don't keep this pointer past a later setController,
    // or past takeController once the controller has been deleted.
    return m_controller ? m_controller->address() : nullptr;
}

RemoteMemAPI *MemControllerHelper::remoteMemAPI() const
{
    return m_controller ? m_controller->remoteMemAPI() : nullptr;
}
