// What the library page adds to reading a bank file: 200 bank files of
// distinct names and contents imported through the page's import (the
// file button, the file chosen in the dialog), on the page as the main
// window shows it, with the events processed after each; against the bare
// read of the same files into the import bank by the memory alone. The
// files are read once beforehand so both find them in the cache.
//
// Prints library_import_ms, bare_read_ms and library_import_vs_read_ratio
// (at most 1.5), the ratio last. Runs offscreen unless a platform is chosen.

#include "ui/mainwindowrig.h"

#include "remotemem/bankfixture.h"

#include "ui/editorlibrary.h"

#include "widgets/editorfonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>

namespace {

constexpr int kFiles = 200;
constexpr int kImportBank = 4;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    if (!loadEditorFonts())
        return 1;

    MainWindowRig rig;
    MainWindowRig::setSetting(kSettingPortName, kNotAssignedPort);
    EditorMainWindow *window = rig.start();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    window->viewLibrary();
    EditorLibrary *library = window->libraryPage();

    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        RemoteMemAPI source;
        fillBank(source, 1, 1000 + i);
        const QString name = rig.path(QStringLiteral("Bank %1.Q7E").arg(i, 3, 10, QLatin1Char('0')));
        QFile file(name);
        QString error;
        if (!source.writeEditorFile(1, file, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        files << name;
    }
    for (const QString &name : std::as_const(files)) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly) || file.readAll().isEmpty())
            return 1;
    }

    // The two take turns file by file, so a load that comes and goes on the
    // machine falls on both alike.
    RemoteMemAPI bare;
    while (bare.bankCount() <= kImportBank)
        bare.addBank();
    QElapsedTimer clock;
    qint64 bareNs = 0;
    qint64 libraryNs = 0;
    for (const QString &name : std::as_const(files)) {
        QFile file(name);
        QString error;
        clock.start();
        const bool read = bare.readEditorFile(kImportBank, file, false, &error);
        bareNs += clock.nsecsElapsed();
        if (!read) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        rig.dialogs().fileAnswers << name;
        clock.start();
        library->importBank();
        QCoreApplication::processEvents();
        libraryNs += clock.nsecsElapsed();
    }
    const double bareMs = bareNs / 1e6;
    const double libraryMs = libraryNs / 1e6;
    // Every file reached the list.
    if (!rig.dialogs().callsOf(RecordingUiDialogs::Kind::Critical).isEmpty()
        || library->txtFileName->text() != QFileInfo(files.last()).fileName()
        || library->listImport->cellText(0, 0)
               != QStringLiteral("01  ") + rig.api()->getString(MemAddress(kImportBank, 0, MemAddress::TemplateName))) {
        std::fprintf(stderr, "the imports did not all arrive\n");
        return 1;
    }

    std::printf("library_import_ms: %.1f\n", libraryMs);
    std::printf("bare_read_ms: %.1f\n", bareMs);
    std::printf("library_import_vs_read_ratio: %.2f\n", libraryMs / bareMs);
    return 0;
}
