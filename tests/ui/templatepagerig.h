#pragma once
// The template page as the editor shows it: the real main window, started
// on a desk of its own with no keyboard chosen, and its template page.
//
// The host decides what the page offers: none installed ("Other"); the
// fixture host with its plug-in database (30 instruments and the three
// fixed ones); the fixture host before any analysis (the three fixed
// instruments only); or the fixture host installed but "Other" chosen.

#include "mainwindowrig.h"

#include "ui/editortemplate.h"

#include "remotemem/memaddress.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QLoggingCategory>

enum class Host { None, Fixture, FixtureWithoutDatabase, OtherChosen };

struct TemplatePageRig : MainWindowRig {
    explicit TemplatePageRig(Host host = Host::None)
    {
        setSetting(kSettingPortName, kNotAssignedPort);
        if (host != Host::None)
            addHost(fixtureHost(), QStringLiteral("Cantor"));
        if (host == Host::Fixture || host == Host::OtherChosen)
            addPluginDatabase();
        if (host == Host::OtherChosen)
            setSetting(kSettingDawName, kOtherDaw);
        window = start();
        page = window->templatePage();
        if (host == Host::Fixture || host == Host::FixtureWithoutDatabase)
            finishHostAnalysis();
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
