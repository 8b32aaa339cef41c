#pragma once
// The plug-in analysis panel: runs the scan of the chosen host's plug-ins
// and shows it working, "Scanning VSTi" over the running LED strip and the
// name of the file being analysed. The scan's start and finish run here on
// the GUI thread, the scan itself on AnalyzeVSTiThread; the analysed file's
// name and the thread's end arrive queued. While it scans the panel holds
// the waiting cursor and hides the main window's close button, so neither
// it nor the window can be closed; it closes itself when the scan is done
// and then tells the pages (finished()).
//
// The plug-in database file is read before the scan and written after it
// on a thread of its own, one at a time: a database of tens of MB takes
// seconds, through which the window goes on answering. A database that
// could not be written is named in a warning before the panel closes; the
// file keeps what it held.
//
// A panel runs one scan: it starts a little after it is first shown, and
// later show events start nothing. Destroyed while it scans (the editor is
// taken down), it stops the scan and waits for the thread (and for a read
// or write of the database under way), gives the cursor back and reports
// nothing: the scan's results are not taken.

#include "ui/editoroverlap.h"

#include "ui_analyzevsti.h"

#include "plugindb/vstidatabasefile.h"

#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

class AnalyzeVSTiThread;

class AnalyzeVSTi : public EditorOverlap, public Ui::AnalyzeVSTi
{
    Q_OBJECT

public:
    AnalyzeVSTi(EditorMainWindow *mainWindow, const QString &hostName);
    ~AnalyzeVSTi() override;

    QString dawName() const { return m_hostName; }
    // The scan has been started (it is started once per panel).
    bool isStarted() const { return m_started; }
    int animationStep() const { return m_animationStep; }

signals:
    void finished();

protected:
    void showEvent(QShowEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private slots:
    void start();
    void finish();
    void analyze(const QString &name);
    // The database's read before the scan and its write after it are done.
    void databaseLoaded();
    void databaseSaved();

private:
    // Runs work on the file thread; done is called (queued) when it is over.
    void runOnFileThread(std::function<void()> work, void (AnalyzeVSTi::*done)());

    std::unique_ptr<AnalyzeVSTiThread> m_thread;
    // The database's read or write under way, and what they pass on: the
    // thread writes them, the GUI thread reads them after joining it.
    std::thread m_fileThread;
    VSTiDatabaseLoad m_loaded;
    VSTiDatabaseSave m_save;
    bool m_saved = false;
    QString m_hostName;
    QPixmap m_ledImage;
    int m_animationStep = 0;
    int m_animationTimer = 0;
    bool m_started = false;
    // The waiting cursor this panel set and has not given back yet.
    bool m_holdsCursor = false;
};
