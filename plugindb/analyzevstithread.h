#pragma once
// The thread the plug-in scan runs on. Destroying it while the scan runs
// stops the scan at its next check (a running analyser is killed) and waits
// for it, instead of tearing down a running thread.

#include <QThread>

class VSTiInfo;

class AnalyzeVSTiThread : public QThread
{
    Q_OBJECT

public:
    explicit AnalyzeVSTiThread(VSTiInfo *info);
    ~AnalyzeVSTiThread() override;

protected:
    void run() override;

private:
    VSTiInfo *m_info;
};
