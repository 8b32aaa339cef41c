#include "ui/analyzevsti.h"

#include "ui/appconstants.h"
#include "ui/editormainwindow.h"
#include "ui/ledstrip.h"
#include "ui/widgettree.h"

#include "plugindb/analyzevstithread.h"
#include "plugindb/vstiinfo.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QTimerEvent>

namespace {

constexpr int kAnimationIntervalMs = 50;
// The panel is painted before the scan takes the machine.
constexpr int kStartDelayMs = 100;

const QString kScanningText = QStringLiteral("Scanning VSTi");

} // namespace

AnalyzeVSTi::AnalyzeVSTi(EditorMainWindow *mainWindow, const QString &hostName)
    : EditorOverlap(mainWindow), m_hostName(hostName), m_ledImage(ledStripImage())
{
    setupUi(this);
    fixFonts(this);
    installKeyFilter(mainWindow, this);
    txtMessage->setText(kScanningText);

    connect(&mainWindow->info(), &VSTiInfo::analyzingVSTi, this, &AnalyzeVSTi::analyze);
    m_thread = std::make_unique<AnalyzeVSTiThread>(&mainWindow->info());
    connect(m_thread.get(), &QThread::finished, this, &AnalyzeVSTi::finish);
    hideMainCloseButton();
}

AnalyzeVSTi::~AnalyzeVSTi()
{
    // Taken away while it scans: the thread's destructor stops the scan
    // (killing a running analyser) and waits for it, so nothing is left
    // using the plug-in database, which the main window destroys next. What
    // the thread reports on its way out is dropped with this panel. A read
    // or write of the database file under way is waited for: it takes
    // seconds at most, and it works on this panel's members.
    if (m_fileThread.joinable())
        m_fileThread.join();
    m_thread.reset();
    if (m_holdsCursor)
        QApplication::restoreOverrideCursor();
}

void AnalyzeVSTi::showEvent(QShowEvent *event)
{
    EditorOverlap::showEvent(event);
    QTimer::singleShot(kStartDelayMs, this, &AnalyzeVSTi::start);
}

void AnalyzeVSTi::start()
{
    // Every show event arms a start; one that comes after the scan has
    // ended, before finish() has run, must not begin a second scan.
    if (m_started)
        return;
    m_started = true;
    m_animationStep = 0;
    m_animationTimer = startTimer(kAnimationIntervalMs);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_holdsCursor = true;
    runOnFileThread([this, path = owner()->info().databasePath(), host = m_hostName] {
        m_loaded = VSTiInfo::loadDatabase(path, host);
    }, &AnalyzeVSTi::databaseLoaded);
}

void AnalyzeVSTi::runOnFileThread(std::function<void()> work, void (AnalyzeVSTi::*done)())
{
    // The thread's end reaches the panel as a queued call, which carries no
    // data; what the work made is read after the join. Work that throws
    // (out of memory) counts as not done: the start reads no database, the
    // save reports that it saved nothing. An exception leaving the thread
    // would end the editor.
    m_fileThread = std::thread([this, work = std::move(work), done] {
        try {
            work();
        } catch (...) {
        }
        QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
    });
}

void AnalyzeVSTi::databaseLoaded()
{
    m_fileThread.join();
    owner()->info().startAnalysis(m_hostName, std::move(m_loaded));
    m_loaded = VSTiDatabaseLoad();
    m_thread->start(QThread::LowestPriority);
}

void AnalyzeVSTi::analyze(const QString &name)
{
    txtAnalyzeFile->setText(name.isEmpty() ? QString() : QStringLiteral("[File: ") + name + QLatin1Char(']'));
}

void AnalyzeVSTi::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_animationTimer && m_animationTimer != 0)
        m_animationStep = drawLedStrip(lblAnimation, m_ledImage, m_animationStep, txtMessage);
    else
        EditorOverlap::timerEvent(event);
}

void AnalyzeVSTi::finish()
{
    m_save = owner()->info().finishAnalysisInMemory();
    m_saved = false;
    runOnFileThread([this] { m_saved = m_save.run(); }, &AnalyzeVSTi::databaseSaved);
}

void AnalyzeVSTi::databaseSaved()
{
    m_fileThread.join();
    if (m_holdsCursor) {
        QApplication::restoreOverrideCursor();
        m_holdsCursor = false;
    }
    if (m_animationTimer != 0) {
        killTimer(m_animationTimer);
        m_animationTimer = 0;
    }
    // The scan's results are in memory for this session only; the file
    // keeps what it held, and the plug-ins found now are analysed again at
    // the next start.
    if (!m_saved)
        owner()->warningBox(kDatabaseNotSavedMessage.arg(QDir::toNativeSeparators(m_save.fileName())), kAppTitle,
                            QMessageBox::Ok);
    m_save = VSTiDatabaseSave();
    emit finished();
    showMainCloseButton();
    close();
}
