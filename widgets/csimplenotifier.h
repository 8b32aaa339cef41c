#pragma once
// A bound value without a look: emits update() when it is bound and
// whenever the value at its named address changes, so a window can follow
// any parameter, flag or text ("isOnline", "fileEditFlag", "fileName", a
// template's name, ...). A move to another template or knob emits it once.
//
// On the GUI thread update() is emitted inside the write that changed the
// value, under the memory's data lock: its slots must not open a nested
// event loop (see memproxy.h).

#include "widgets/memproxy.h"

#include <QObject>

class CSimpleNotifier : public QObject, public MemProxy
{
    Q_OBJECT

public:
    explicit CSimpleNotifier(const QString &namedAddress, QObject *parent = nullptr);
    ~CSimpleNotifier() override;

    void attach() override;
    void refresh() override;

signals:
    void update();
};
