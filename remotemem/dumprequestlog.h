#pragma once
// The dump requests that went out and whose dump has not come back, shared
// by the encoder (which notes each request as it sends it) and the decoder
// (which takes a bulk dump only when it answers one of them). Without it a
// late dump, answering a request of an earlier attempt that timed out,
// would be counted as the answer to the current request, and a retried
// receive would report completion one template early.
//
// A leaf lock: taken alone, from the GUI thread and the decoder's thread.

#include <QList>

#include <mutex>
#include <utility>

class DumpRequestLog
{
public:
    // A request for (label, template) went out.
    void sent(int label, int templateNumber);
    // The send failed after all: forget the newest such entry.
    void unsent(int label, int templateNumber);
    bool isAwaited(int label, int templateNumber) const;
    // The dump for (label, template) arrived: removes the oldest such entry;
    // false when none was awaited.
    bool answer(int label, int templateNumber);
    void clear();
    int size() const;

private:
    mutable std::mutex m_mutex;
    QList<std::pair<int, int>> m_requests;
};
