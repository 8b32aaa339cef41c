/*
 * Keeps the outstanding dump requests as (label, template) pairs in send order, under one mutex.
 * Equal pairs may repeat, with one entry per request.
 */
#include "remotemem/dumprequestlog.h"

namespace {
// More requests than two whole banks cannot be outstanding at once; older
// entries are requests whose answer never came.
constexpr int MaxEntries = 128;
} // namespace

void DumpRequestLog::sent(int label, int templateNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.append({label, templateNumber});
    while (m_requests.size() > MaxEntries)
        m_requests.removeFirst();
}

void DumpRequestLog::unsent(int label, int templateNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The newest match is the entry that the failed send has just appended, so that is the one
    // undone.
    const int i = int(m_requests.lastIndexOf({label, templateNumber}));
    if (i >= 0)
        m_requests.removeAt(i);
}

bool DumpRequestLog::isAwaited(int label, int templateNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.contains({label, templateNumber});
}

bool DumpRequestLog::answer(int label, int templateNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The oldest match is taken. After sent(3, 7) twice, answer(3, 7) returns true twice and false
    // the third time.
    const int i = int(m_requests.indexOf({label, templateNumber}));
    if (i < 0)
        return false;
    m_requests.removeAt(i);
    return true;
}

void DumpRequestLog::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

int DumpRequestLog::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_requests.size());
}
