#pragma once
// A byte ring between an input's driver callback and its push thread. It does
// not lock itself: users take its mutex (lock/unlock) around each group of
// operations. count is atomic so it can be looked at without the mutex.
//
// The mutexes are the standard library's: unlike Qt's recursive mutex, whose
// locking happens inside a library built without ThreadSanitizer, the
// sanitizer sees them, so it checks what they guard.

#include <atomic>
#include <memory>
#include <mutex>

class CircularBuffer
{
public:
    CircularBuffer(int capacity, bool recursiveMutex);
    ~CircularBuffer();
    CircularBuffer(const CircularBuffer &) = delete;
    CircularBuffer &operator=(const CircularBuffer &) = delete;

    // False when the storage could not be allocated.
    bool isValid() const { return m_data != nullptr; }

    int capacity() const { return m_capacity; }
    int count() const { return m_count.load(); }
    int free() const { return m_capacity - m_count.load(); }

    // Copies in at most free() bytes of n; returns how many were written.
    int write(const void *bytes, int n);
    // Copies out (or skips, when bytes is null) at most count() bytes of n;
    // returns how many were read.
    int read(void *bytes, int n);

    void lock();
    void unlock();

private:
    int m_writePos = 0;
    int m_readPos = 0;
    std::atomic<int> m_count{0};
    unsigned char *m_data = nullptr;
    int m_capacity = 0;
    std::unique_ptr<std::mutex> m_mutex;
    std::unique_ptr<std::recursive_mutex> m_recursiveMutex;
};
