// What long template names cost the windows that fit them to a cell. A bank
// file may hold names of any length. Against the factory bank:
//
//   long:       all 100 names (50 templates, 50 in the edit buffer) are
//               100,000 characters of words;
//   graphemes:  for each name of fittingtexts::longGraphemes (100,000
//               characters that start with no character a reader knows: a
//               letter under accents, zero-width spaces, direction marks,
//               joined emoji, variation selectors, skin tones, conjoining
//               jamo, prepended marks), the factory bank with that name in
//               template 1 of the edit buffer and of the stored bank; the
//               template page shows it.
//
// For each bank:
//
//   library:  the library page opened from the template page (the edit
//             buffer copied into the library's bank, both lists and the
//             preview renewed), timed to the end of its first paint;
//   chooser:  the template chooser opened with its button, timed to the
//             end of its list's first paint, then closed.
//
// Each bank is opened through the main window beforehand (not timed), the
// banks take turns round by round, and the medians count. A first argument
// sets another name length, a second another number of rounds. Prints
// library_long_ms, library_factory_ms, chooser_long_ms, chooser_factory_ms,
// <name>_ms for each grapheme bank (its library and chooser medians added),
// then long_vs_factory_ratio and graphemes_vs_factory_ratio (the sums of
// the two medians against the factory bank's, the latter for the costliest
// grapheme bank; at most 2 each), the ratios last. Runs offscreen unless a
// platform is chosen.

#include "bench/common/paintwatch.h"
#include "bench/common/popupmessages.h"

#include "common/fittingtexts.h"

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
#include <functional>
#include <vector>

namespace {

// The length of every long name; a first argument may choose another.
int nameLength = 100000;
int rounds = 15;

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

// The factory bank with the names of each template of the memory's stored
// bank and edit buffer that names gives, written to fileName.
bool writeBank(const QString &fileName, const std::function<QString(int bank, int t)> &names)
{
    RemoteMemAPI source;
    QFile factory(QStringLiteral(EDITOR_FACTORY_BANK));
    QString error;
    if (!source.readEditorFile(1, factory, true, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    for (int bank : {0, 1}) {
        for (int t = 0; t < 50; ++t) {
            const QString name = names(bank, t);
            if (!name.isNull())
                source.setString(MemAddress(bank, t, MemAddress::TemplateName), name);
        }
    }
    QFile file(fileName);
    if (!source.writeEditorFile(1, file, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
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
    if (argc > 2)
        rounds = std::max(1, QString::fromLocal8Bit(argv[2]).toInt());
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    if (!loadEditorFonts())
        return 1;

    MainWindowRig rig;
    MainWindowRig::setSetting(kSettingPortName, kNotAssignedPort);
    EditorMainWindow *window = rig.start();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return 1;

    // The banks: a key, the file, and the name of its edit buffer's
    // template 1.
    struct Bank {
        QString key;
        QString file;
        QString firstName;
        std::vector<double> library, chooser;
        double total() const { return median(library) + median(chooser); }
    };
    std::vector<Bank> banks;
    banks.push_back({QStringLiteral("factory"), QStringLiteral(EDITOR_FACTORY_BANK), QString(), {}, {}});
    banks.push_back({QStringLiteral("long"), rig.path(QStringLiteral("Long names.Q7E")), longName(0, 0), {}, {}});
    if (!writeBank(banks.back().file, [](int bank, int t) { return longName(bank, t); }))
        return 1;
    for (const auto &[tag, name] : fittingtexts::longGraphemes(nameLength)) {
        const QString key = QString::fromLatin1(tag).replace(QLatin1Char(' '), QLatin1Char('_'));
        banks.push_back({key, rig.path(key + QStringLiteral(".Q7E")), name, {}, {}});
        if (!writeBank(banks.back().file, [&name](int, int t) { return t == 0 ? name : QString(); }))
            return 1;
    }

    // Warm-up: fonts, glyphs and the style's caches, for all.
    for (const Bank &bank : banks) {
        if (!openBank(window, bank.file))
            return 1;
        libraryRound(window);
        chooserRound(window);
    }

    for (int round = 0; round < rounds; ++round) {
        for (Bank &bank : banks) {
            if (!openBank(window, bank.file))
                return 1;
            const QString name = rig.api()->getString(MemAddress(0, 0, MemAddress::TemplateName));
            if (bank.firstName.isNull() ? name.size() >= 100 : name != bank.firstName) {
                std::fprintf(stderr, "the bank did not open\n");
                return 1;
            }
            bank.library.push_back(libraryRound(window));
            bank.chooser.push_back(chooserRound(window));
            if (bank.chooser.back() < 0) {
                std::fprintf(stderr, "the chooser did not open\n");
                return 1;
            }
        }
    }
    const auto refusals = rig.dialogs().callsOf(RecordingUiDialogs::Kind::Critical);
    if (!refusals.isEmpty()) {
        std::fprintf(stderr, "a bank was refused: %s\n", qPrintable(refusals.first().text));
        return 1;
    }

    const Bank &factory = banks[0];
    const Bank &longNames = banks[1];
    std::printf("name_length: %d\n", nameLength);
    std::printf("rounds: %d\n", rounds);
    std::printf("library_long_ms: %.2f\n", median(longNames.library));
    std::printf("library_factory_ms: %.2f\n", median(factory.library));
    std::printf("chooser_long_ms: %.2f\n", median(longNames.chooser));
    std::printf("chooser_factory_ms: %.2f\n", median(factory.chooser));
    double costliest = 0;
    for (size_t i = 2; i < banks.size(); ++i) {
        std::printf("%s_ms: %.2f\n", qPrintable(banks[i].key), banks[i].total());
        costliest = std::max(costliest, banks[i].total());
    }
    std::printf("long_vs_factory_ratio: %.2f\n", longNames.total() / factory.total());
    std::printf("graphemes_vs_factory_ratio: %.2f\n", costliest / factory.total());
    return 0;
}
