#pragma once
// The binding of a control to one value of the parameter memory. A window
// gives the control a named address ("knobA1/ccNumber", "templateName",
// "isOnline", ...) and up to three index levels (bank, template, knob),
// hands it the main window's MemControllerFactory and calls attach(); from
// then on the control reads and writes through this class, and every change
// of its value, made on any thread, reaches it as a call of refresh() on the
// GUI thread.
//
// Threads. Everything here runs on the GUI thread except memoryChanged(),
// which RemoteMemAPI calls on the thread that made the change, under its
// data lock. Off the GUI thread it only reads the atomic active flag and
// posts a queued call through the event object, so no widget is touched
// there. On the GUI thread refresh() runs inside the write, under the data
// lock: what a refresh sets off (a notifier's update() and the slots on it)
// must not open a nested event loop, or the MIDI thread waits on the lock
// until it closes.
//
// Every bound class calls removeFromRegistry() first in its destructor: a
// notification running on another thread calls memoryChanged() through the
// object's virtual table, which each base destructor rewrites, so the
// registration must be gone before the first of them runs.

#include "remotemem/memchangeobserver.h"
#include "remotemem/memcontrollerhelper.h"

#include <QString>

#include <atomic>

class MemControllerFactory;
class MemProxyEventObject;

class MemProxy : public MemControllerHelper, public MemChangeObserver
{
public:
    MemProxy();
    ~MemProxy() override;

    void registerObserver() override;
    // Binds the proxy to its named address, or releases it when the name is
    // empty. Controls that show their value override it to show it at once.
    virtual void attach();
    // Shows the value; called only through memoryChanged() and attach().
    virtual void refresh() = 0;

    void memoryChanged() override;

    void setFactory(MemControllerFactory *factory) { m_factory = factory; }
    MemControllerFactory *factory() const { return m_factory; }
    void setNamedAddress(const QString &name);
    QString namedAddress() const { return m_namedAddress; }
    // Level 0 the bank, 1 the template, 2 the knob; other levels are ignored.
    void setAddressIndex(int value, int level);
    int addressIndex(int level) const;

    bool isActive() const { return m_active.load(); }
    bool isAttached() const { return m_attached; }

    // The value at the address, or 0 / empty while the proxy is not bound.
    int getValue() const;
    int getMinimum() const;
    int getMaximum() const;
    QString getString() const;
    // Writes while bound; the memory refuses a value out of range or equal
    // to the stored one.
    void setValue(int value);
    void setString(const QString &text);

private:
    // Resolves the name into the controller's address: a name with "/"
    // gives element and attribute, any other name the attribute (or a
    // global item or template field of its own).
    void resolveName();
    // Removes the registration, deactivates and destroys the controller,
    // in this order, so a change on another thread never meets a proxy
    // half gone.
    void release();

    std::atomic<bool> m_active{false};
    int m_bankIndex = 0;
    int m_templateIndex = 0;
    int m_knobIndex = 0;
    bool m_hasName = false;
    QString m_namedAddress;
    MemProxyEventObject *m_eventObject;
    MemControllerFactory *m_factory = nullptr;
    bool m_attached = false;
};
