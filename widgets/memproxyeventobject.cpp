/*
 * Turns the proxy's queued signal back into a memoryChanged() call, which then runs on the
 * object's own thread.
 */
#include "widgets/memproxyeventobject.h"

#include "widgets/memproxy.h"

MemProxyEventObject::MemProxyEventObject(MemProxy *proxy) : m_proxy(proxy)
{
    connect(this, &MemProxyEventObject::paramUpdateSignal, this, &MemProxyEventObject::paramUpdateSlot,
            Qt::QueuedConnection);
}

void MemProxyEventObject::paramUpdateSlot()
{
    m_proxy->memoryChanged();
}
