/*
 * Binds a plain QObject to a named address and emits update on attach and on each refresh while
 * active.
 */
#include "widgets/csimplenotifier.h"

CSimpleNotifier::CSimpleNotifier(const QString &namedAddress, QObject *parent) : QObject(parent)
{
    setNamedAddress(namedAddress);
}

CSimpleNotifier::~CSimpleNotifier()
{
    removeFromRegistry();
}

void CSimpleNotifier::attach()
{
    MemProxy::attach();
    refresh();
}

void CSimpleNotifier::refresh()
{
    if (isActive())
        emit update();
}
