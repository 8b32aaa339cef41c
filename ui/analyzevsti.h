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
// A panel runs one scan: it starts a little after it is first shown, and
// later show events start nothing. Destroyed while it scans (the editor is
// taken down), it stops the scan and waits for the thread, gives the cursor
// back and reports nothing: the scan's results are not taken.

#include "ui/editoroverlap.h"

#include "ui_analyzevsti.h"

#include <QPixmap>
#include <QString>

#include <memory>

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

private:
    std::unique_ptr<AnalyzeVSTiThread> m_thread;
    QString m_hostName;
    QPixmap m_ledImage;
    int m_animationStep = 0;
    int m_animationTimer = 0;
    bool m_started = false;
    // The waiting cursor this panel set and has not given back yet.
    bool m_holdsCursor = false;
};
