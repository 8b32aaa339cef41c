// What long template names cost the windows that fit them to a cell. A bank
// file may hold names of any length; here all 100 (50 templates, 50 in the
// edit buffer) are 100,000 characters of words. Against the factory bank:
//
//   library:  the library page opened from the template page (the edit
//             buffer copied into the library's bank, both lists and the
//             preview renewed), timed to the end of its first paint;
//   chooser:  the template chooser opened with its button, timed to the
//             end of its list's first paint, then closed.
//
// Each bank is opened through the main window beforehand (not timed), the
// two take turns round by round, and the medians count. A first argument
// sets another name length. Prints
// library_long_ms, library_factory_ms, chooser_long_ms,
// chooser_factory_ms and long_vs_factory_ratio (the sums of the two
// medians; at most 2), the ratio last. Runs offscreen unless a platform is
// chosen.

#include "bench/common/paintwatch.h"
#include "bench/common/popupmessages.h"

#include "ui/mainwindowrig.h"

#include "ui/editorlibrary.h"
#include "ui/editortemplate.h"

#include "widgets/cpopuplist.h"
#include "widgets/editorfonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The length of every long name; a first argument may choose another.
int nameLength = 100000;
constexpr int kRounds = 15;

// A name of words, different for every template.
QString longName(int bank, int t)
{
    QString name = QStringLiteral("Bank %1 template %2 ").arg(bank).arg(t + 1);
    static const char *const words[] = {"Analog", "lead", "with", "a", "very", "long", "glide", "Pad", "Warm", "bass"};
    for (int i = 0; name.size() < nameLength; ++i)
        name += QLatin1String(words[(i * 7 + t) % 10]) + QLatin1Char(' ');
    name.truncate(nameLength);
    return name;
}

double libraryRound(EditorMainWindow *window)
{
    window->viewTemplate();
    QCoreApplication::processEvents();
    EditorLibrary *library = window->libraryPage();
    PaintWatch watch(library->listTemplate);
    QElapsedTimer clock;
    clock.start();
    window->viewLibrary();
    waitForPaint(watch);
    const double ms = clock.nsecsElapsed() / 1e6;
    window->viewTemplate();
    QCoreApplication::processEvents();
    return ms;
}

// The chooser is modal: its paint is watched from inside its loop, and it
// is closed there once painted.
double chooserRound(EditorMainWindow *window)
{
    EditorTemplate *page = window->templatePage();
    QElapsedTimer clock;
    double ms = -1;
    QObject watcher;
    QTimer::singleShot(0, &watcher, [&] {
        auto *popup = qobject_cast<CPopupList *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        auto *watch = new PaintWatch(popup->listWidget->viewport());
        watch->setParent(popup);
        waitForPaint(*watch);
        ms = clock.nsecsElapsed() / 1e6;
        popup->close();
    });
    clock.start();
    page->btnTemplate->click();
    QCoreApplication::processEvents();
    return ms;
}

bool openBank(EditorMainWindow *window, const QString &fileName)
{
    window->viewTemplate();
    bool opened = false;
    QMetaObject::invokeMethod(window, "fileOpen", Q_RETURN_ARG(bool, opened), Q_ARG(QString, fileName));
    QCoreApplication::processEvents();
    return opened;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    dropPopupMessages();
    QApplication app(argc, argv);
    if (argc > 1)
        nameLength = std::max(100, QString::fromLocal8Bit(argv[1]).toInt());
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    if (!loadEditorFonts())
        return 1;

    MainWindowRig rig;
    MainWindowRig::setSetting(kSettingPortName, kNotAssignedPort);
    EditorMainWindow *window = rig.start();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return 1;

    const QString factoryFile = QStringLiteral(EDITOR_FACTORY_BANK);
    const QString longFile = rig.path(QStringLiteral("Long names.Q7E"));
    {
        RemoteMemAPI source;
        QFile factory(factoryFile);
        QString error;
        if (!source.readEditorFile(1, factory, true, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        for (int t = 0; t < 50; ++t) {
            source.setString(MemAddress(1, t, MemAddress::TemplateName), longName(1, t));
            source.setString(MemAddress(0, t, MemAddress::TemplateName), longName(0, t));
        }
        QFile file(longFile);
        if (!source.writeEditorFile(1, file, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    // Warm-up: fonts, glyphs and the style's caches, for both.
    for (const QString &file : {factoryFile, longFile}) {
        if (!openBank(window, file))
            return 1;
        libraryRound(window);
        chooserRound(window);
    }

    std::vector<double> libraryLong, libraryFactory, chooserLong, chooserFactory;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool isLong : {false, true}) {
            if (!openBank(window, isLong ? longFile : factoryFile))
                return 1;
            const QString name = rig.api()->getString(MemAddress(0, 0, MemAddress::TemplateName));
            if ((name.size() == nameLength) != isLong) {
                std::fprintf(stderr, "the bank did not open\n");
                return 1;
            }
            const double library = libraryRound(window);
            const double chooser = chooserRound(window);
            if (chooser < 0) {
                std::fprintf(stderr, "the chooser did not open\n");
                return 1;
            }
            (isLong ? libraryLong : libraryFactory).push_back(library);
            (isLong ? chooserLong : chooserFactory).push_back(chooser);
        }
    }
    if (!rig.dialogs().callsOf(RecordingUiDialogs::Kind::Critical).isEmpty()) {
        std::fprintf(stderr, "a bank was refused\n");
        return 1;
    }

    const double longMs = median(libraryLong) + median(chooserLong);
    const double factoryMs = median(libraryFactory) + median(chooserFactory);
    std::printf("name_length: %d\n", nameLength);
    std::printf("rounds: %d\n", kRounds);
    std::printf("library_long_ms: %.2f\n", median(libraryLong));
    std::printf("library_factory_ms: %.2f\n", median(libraryFactory));
    std::printf("chooser_long_ms: %.2f\n", median(chooserLong));
    std::printf("chooser_factory_ms: %.2f\n", median(chooserFactory));
    std::printf("long_vs_factory_ratio: %.2f\n", longMs / factoryMs);
    return 0;
}
