#pragma once

#include <ctime>

// The processor time the calling thread has used since start(), in
// milliseconds. A bound on the work a call does is checked against this
// rather than the wall clock: a busy machine that leaves the thread waiting
// for a processor stretches the wall clock, not the work.
class ThreadCpuTimer
{
public:
    void start() { m_start = now(); }
    void restart() { start(); }
    long long elapsed() const { return now() - m_start; }

private:
    static long long now()
    {
        timespec time{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return time.tv_sec * 1000LL + time.tv_nsec / 1000000;
    }

    long long m_start = now();
};
