/*
 * Implements the binding's life cycle and the calls that pass through it. attach() asks the
 * factory to attach the proxy, points the helper at the registry, resolves the stored name and
 * index levels into an address, then registers as observer and sets the active flag. release()
 * undoes these steps in the reverse order. The readers and writers fall back to 0, an empty string
 * or nothing at all while the flag is clear. memoryChanged() calls refresh() directly on the GUI
 * thread and goes through the event object's queued signal from any other thread.
 */
#include "widgets/memproxy.h"

#include "widgets/memproxyeventobject.h"

#include "remotemem/memcontroller.h"
#include "remotemem/memcontrollerfactory.h"

#include <QCoreApplication>
#include <QThread>

// The event object gets this proxy as its target and is deleted only in the destructor, after the
// registration is gone.
MemProxy::MemProxy() : m_eventObject(new MemProxyEventObject(this)) {}

MemProxy::~MemProxy()
{
    // The registration goes first: once removeFromRegistry() returns no
    // thread calls memoryChanged() any more, so the event object can go.
    removeFromRegistry();
    m_active.store(false);
    delete m_eventObject;
}

void MemProxy::registerObserver()
{
    if (MemController *c = controller())
        c->registerObserver(this);
}

void MemProxy::attach()
{
    // An empty name, recorded by setNamedAddress(), turns attach() into an unbind.
    if (!m_hasName) {
        release();
        return;
    }
    // Factory attachment and name resolution happen once per binding. A later attach() while
    // attached only registers again and sets the flag.
    if (!m_attached && m_factory) {
        m_factory->attach(this);
        setRegistry(remoteMemAPI());
        m_attached = true;
        resolveName();
    }
    // Without a factory m_attached stays false, so the proxy is never registered or activated.
    if (!m_attached)
        return; // no factory: stays unbound
    // Registration comes before the flag, so a change that arrives in between finds the flag clear
    // and memoryChanged() drops it.
    registerObserver();
    m_active.store(true);
}

void MemProxy::release()
{
    removeFromRegistry();
    m_active.store(false);
    if (m_attached) {
        // The controller goes back to the factory that made it. With no factory the proxy deletes
        // it itself.
        MemController *c = takeController();
        if (m_factory)
            m_factory->destroyController(c);
        else
            delete c;
        m_attached = false;
    }
}

void MemProxy::resolveName()
{
    // For example, "knobA1/ccNumber" goes through setAddressByPath with bank and template only,
    // and "isOnline" goes through setAddressByName with all three indexes.
    if (m_namedAddress.contains(QLatin1Char('/')))
        setAddressByPath(m_bankIndex, m_templateIndex, m_namedAddress);
    else
        setAddressByName(m_bankIndex, m_templateIndex, m_knobIndex, m_namedAddress);
}

void MemProxy::setNamedAddress(const QString &name)
{
    // The name is stored even when not attached, so the next attach() resolves it.
    m_hasName = !name.isEmpty();
    m_namedAddress = name;
    // An empty name takes effect at the next attach(), which then releases the binding.
    if (!m_attached || !m_hasName)
        return;
    // The controller's address change tells the registered observers,
    // this one among them, so no refresh of its own follows.
    resolveName();
    registerObserver();
    m_active.store(true);
}

void MemProxy::setAddressIndex(int value, int level)
{
    // The index is always stored, so a later resolveName() uses it. The controller is moved only
    // while the proxy is active.
    switch (level) {
    case 0:
        m_bankIndex = value;
        if (isActive())
            setBankIndex(value);
        break;
    case 1:
        m_templateIndex = value;
        if (isActive())
            setTemplateIndex(value);
        break;
    case 2:
        m_knobIndex = value;
        if (isActive())
            setKnobIndex(value);
        break;
    default:
        break;
    }
    // The controller tells its observers of the move, this one among them:
    // the control refreshes once, at its new address.
}

// Any other level reads as 0, just as setAddressIndex() ignores it.
int MemProxy::addressIndex(int level) const
{
    switch (level) {
    case 0:
        return m_bankIndex;
    case 1:
        return m_templateIndex;
    case 2:
        return m_knobIndex;
    default:
        return 0;
    }
}

void MemProxy::memoryChanged()
{
    // With the flag clear the change is dropped, including a queued call that arrives after
    // release().
    if (!m_active.load())
        return;
    const QCoreApplication *app = QCoreApplication::instance();
    // With no application object, or on its thread, the call refreshes at once. Otherwise the
    // queued signal brings the call back here on the GUI thread, where it takes this first branch.
    if (!app || QThread::currentThread() == app->thread())
        refresh();
    else
        emit m_eventObject->paramUpdateSignal();
}

int MemProxy::getValue() const
{
    return isActive() ? value() : 0;
}

int MemProxy::getMinimum() const
{
    return isActive() ? minimum() : 0;
}

int MemProxy::getMaximum() const
{
    return isActive() ? maximum() : 0;
}

QString MemProxy::getString() const
{
    return isActive() ? string() : QString();
}

// A write is silently ignored while the proxy is not bound.
void MemProxy::setValue(int value)
{
    if (isActive())
        MemControllerHelper::setValue(value);
}

void MemProxy::setString(const QString &text)
{
    if (isActive())
        MemControllerHelper::setString(text);
}
