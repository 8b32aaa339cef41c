/*
 * Runs the given VSTiInfo's analysis on this thread; with a null info, run does nothing.
 */
#include "analyzevstithread.h"

#include "vstiinfo.h"

AnalyzeVSTiThread::AnalyzeVSTiThread(VSTiInfo *info)
    : m_info(info)
{
}

AnalyzeVSTiThread::~AnalyzeVSTiThread()
{
    requestInterruption();
    wait();
}

void AnalyzeVSTiThread::run()
{
    if (m_info)
        m_info->runAnalysis();
}
