#pragma once
// Carries a change of a bound value from another thread to the GUI thread:
// the signal is connected to the slot of the same object with a queued
// connection, and the slot asks the proxy again, now on the GUI thread.
// The object belongs to the thread that built the control; deleting it
// drops the calls still queued for it.

#include <QObject>

class MemProxy;

class MemProxyEventObject : public QObject
{
    Q_OBJECT

public:
    explicit MemProxyEventObject(MemProxy *proxy);

signals:
    void paramUpdateSignal();

public slots:
    void paramUpdateSlot();

private:
    MemProxy *m_proxy;
};
