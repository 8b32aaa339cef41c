// The argument list a second start reads without an application object,
// held to the one a real application object gives for the same arguments
// and environment: Qt's own options in every form (two dashes, "=value",
// last with no value), in orders where one option takes another as its
// value, on the X11 platform (the test runs under xvfb-run), in a Wayland
// session without a compositor (X11 after all) and on the offscreen
// platform.

#include <QProcess>
#include <QTest>

namespace {

// The probe prints two lines, one for the list read without an application object and one for the
// list the application object gives.
const QString kProbe = QStringLiteral(EDITOR_BIN_DIR "/argumentsprobe");
// An ordinary entry placed among the options, which both reads must keep as an argument.
const QString kFile = QStringLiteral("song.Q7E");

} // namespace

class TestApplicationArguments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsTheApplicationObject_data();
    void sameAsTheApplicationObject();
};

void TestApplicationArguments::initTestCase()
{
    // A missing probe fails the test instead of skipping it.
    QVERIFY2(QFile::exists(kProbe), "build argumentsprobe first");
    // Skips every row, offscreen ones included, when no X server is available.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server (run under xvfb-run)");
}

void TestApplicationArguments::sameAsTheApplicationObject_data()
{
    QTest::addColumn<QString>("platform"); // "offscreen", "x11" or "wayland session"
    QTest::addColumn<QStringList>("arguments");

    // The test's own display, so rows that pass -display name a server that answers.
    const QString display = qEnvironmentVariable("DISPLAY");
    // Qt's options that take a value, with one each can start with.
    const QList<QPair<QString, QString>> valued{
        {"-platformpluginpath", "/nonexistent"}, {"-platformtheme", "none"}, {"-plugin", "none"},
        {"-qwindowgeometry", "100x80"},          {"-qwindowtitle", "Title"}, {"-qwindowicon", "icon.png"},
        {"-geometry", "100x80"},                 {"-title", "Title"},        {"-icon", "icon.png"},
        {"-session", "id"},                      {"-style", "fusion"},       {"-stylesheet", "sheet.qss"},
        {"-qmljsdebugger", "port:1"},            {"-display", display},      {"-name", "editor"},
        {"-visual", "33"},                       {"-platform", "offscreen"}};
    const QStringList single{"-reverse", "-widgetcount", "-testability", "-nograb", "-dograb",
                             "-sync",    "-qdevel",      "-qdebug",      "-graphicssystem"};

    QList<QPair<QString, QStringList>> lists;
    // Each valued option gives two rows, e.g. {"-style", "fusion", kFile} and {kFile, "-style"},
    // the second leaving the option with nothing to take.
    for (const auto &[option, value] : valued) {
        lists.append({option + " with a value", {option, value, kFile}});
        lists.append({option + " last", {kFile, option}});
    }
    for (const QString &option : single) {
        lists.append({option, {option, kFile}});
        lists.append({option + " last", {kFile, option}});
    }
    QStringList twoDashes;
    for (const auto &[option, value] : valued) {
        // -platform is left out, so this row does not switch every platform to offscreen.
        if (option != "-platform")
            twoDashes << "-" + option << value;
    }
    for (const QString &option : single)
        twoDashes << "-" + option;
    // The << runs first, so kFile ends the two-dash list that the row receives.
    lists.append({"all with two dashes", twoDashes << kFile});
    // Mixes one and two dashes, with each value joined by '=' instead of following as its own
    // entry.
    lists.append({"values after an equals sign",
                  {"-style=fusion", "--stylesheet=sheet.qss", "-qmljsdebugger=port:1", "-display=" + display,
                   "-reverse=1", "-platform=offscreen", kFile}});
    // In these rows the word after a valued option is itself an option, so both reads must agree
    // on which words get consumed.
    lists.append({"an option takes an option as its value", {"-style", "-qmljsdebugger", "x", kFile}});
    lists.append({"an earlier pass takes a value first", {"-qmljsdebugger", "-platformtheme", "x", kFile}});
    lists.append({"the style before the style sheet", {"-stylesheet", "-style", "x", kFile}});
    lists.append({"the session takes the style", {"-session", "-style", "x", kFile}});
    lists.append({"the name takes -nograb", {"-name", "-nograb", kFile}});
    // -geometry and -platform in both orders, and with two platforms, so that the platform chosen
    // on the command line can change which options are taken.
    lists.append({"-geometry before -platform", {"-geometry", "100x80", "-platform", "offscreen", kFile}});
    lists.append({"-geometry after -platform offscreen", {"-platform", "offscreen", "-geometry", "100x80", kFile}});
    lists.append({"-geometry after -platform xcb", {"-platform", "xcb", "-geometry", "100x80", "-nograb", kFile}});
    lists.append({"two platforms, the last counts", {"-platform", "xcb", "-platform", "offscreen", "-nograb", kFile}});
    lists.append({"three dashes", {"---reverse", kFile}});
    lists.append({"dashes alone", {"--", "-", "-reverse", kFile}});
    // An empty entry at the very start of the list.
    lists.append({"an empty argument", {QString(), "-reverse", kFile}});
    // Non-Latin text in an option's value and in the file name, carried through UTF-8 on both
    // printed lines.
    lists.append({"not Latin", {"-qwindowtitle", QStringLiteral("Банк"), QStringLiteral("Банк ノート.Q7E")}});
    // Each printed list then holds only the program's own path.
    lists.append({"no arguments", QStringList()});

    // Every row runs on all three platforms, tagged like "x11: -style last".
    for (const char *platform : {"offscreen", "x11", "wayland session"}) {
        for (const auto &[tag, arguments] : std::as_const(lists))
            QTest::addRow("%s: %s", platform, qPrintable(tag)) << QString::fromLatin1(platform) << arguments;
    }
}

void TestApplicationArguments::sameAsTheApplicationObject()
{
    QFETCH(QString, platform);
    QFETCH(QStringList, arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both removed so that only the row's platform column decides which platform the probe picks.
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("XDG_SESSION_TYPE");
    if (platform == "offscreen") {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        environment.remove("QT_QPA_PLATFORM");
        // A Wayland session with no WAYLAND_DISPLAY has no compositor, so the probe falls back to
        // X11 through DISPLAY.
        if (platform == "wayland session")
            environment.insert("XDG_SESSION_TYPE", "wayland");
    }
    QProcess probe;
    probe.setProcessEnvironment(environment);
    // The probe's stderr goes to the test's output, leaving stdout with just the two lines.
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(kProbe, arguments);
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    // The probe returns 0 only after it has printed both lists.
    QCOMPARE(probe.exitCode(), 0);
    const QList<QByteArray> lines = probe.readAllStandardOutput().split('\n');
    // Two lines, each ending in '\n', split into three parts, the last one empty.
    QCOMPARE(lines.size(), 3);
    // Entries are split on 0x1f, so names with blanks come back whole.
    const QStringList read = QString::fromUtf8(lines.at(0)).split(QChar(0x1f));
    const QStringList made = QString::fromUtf8(lines.at(1)).split(QChar(0x1f));
    // The application object's list begins with the program path exactly as it was started, and
    // the comparison below requires the same first entry from the other read.
    QCOMPARE(made.first(), kProbe);
    QCOMPARE(read, made);
}

// The test process makes only a core application; the GUI application object exists only in the
// probe.
QTEST_GUILESS_MAIN(TestApplicationArguments)
#include "tst_applicationarguments.moc"
