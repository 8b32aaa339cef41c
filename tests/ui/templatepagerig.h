#pragma once
// The template page as the editor shows it: the real main window, started
// on a desk of its own with no keyboard chosen, and its template page.

#include "mainwindowrig.h"

#include "ui/editortemplate.h"

#include "remotemem/memaddress.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QLoggingCategory>

struct TemplatePageRig : MainWindowRig {
    TemplatePageRig()
    {
        setSetting(kSettingPortName, kNotAssignedPort);
        window = start();
        page = window->templatePage();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    // A knob value of bank 0 (attribute 0 display name, 1 CC number, 2
    // display format, 3 remote number).
    MemAddress knob(int templateIndex, int knob, int attribute) const
    {
        return MemAddress(0, templateIndex, knob, attribute);
    }
    int ccNumber(int t, int k) const { return api()->getValue(knob(t, k, 1))->value(); }
    QString displayName(int t, int k) const { return api()->getString(knob(t, k, 0)); }
    QString remoteNumber(int t, int k) const { return api()->getString(knob(t, k, 3)); }
    int displayFormat(int t, int k) const { return api()->getValue(knob(t, k, 2))->value(); }
    int flag(MemAddress::GlobalItem item) const { return api()->getValue(MemAddress(item))->value(); }

    EditorMainWindow *window = nullptr;
    EditorTemplate *page = nullptr;
};
