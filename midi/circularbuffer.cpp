/*
 * Keeps a fixed byte ring with separate read and write positions and an atomic count of stored
 * bytes. Each write or read copies in at most two pieces, split where the ring wraps, and takes no
 * lock itself.
 */
#include "midi/circularbuffer.h"

#include "platform/winkernel.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <new>

CircularBuffer::CircularBuffer(int capacity, bool recursiveMutex)
{
    // A failed or non-positive allocation leaves capacity 0, so free() and count() stay 0, every
    // write and read returns 0, and the modulo below is never reached.
    if (capacity > 0) {
        m_data = new (std::nothrow) unsigned char[capacity];
        if (m_data)
            m_capacity = capacity;
    }
    if (recursiveMutex)
        m_recursiveMutex = std::make_unique<std::recursive_mutex>();
    else
        m_mutex = std::make_unique<std::mutex>();
}

CircularBuffer::~CircularBuffer()
{
    delete[] m_data;
}

int CircularBuffer::write(const void *bytes, int n)
{
    if (n > free()) {
        qDebug("CircularBuffer - buffer overflow? <tell zyq>");
        n = free();
    }
    if (n <= 0 || !bytes)
        return 0;
    const auto *in = static_cast<const unsigned char *>(bytes);
    // Example: capacity 8, write position 6, n 5: first is 2, bytes go to 6 and 7, the other 3 to
    // 0 through 2, and the position becomes 11 % 8 = 3.
    const int first = std::min(n, m_capacity - m_writePos);
    std::memcpy(m_data + m_writePos, in, std::size_t(first));
    if (n > first)
        std::memcpy(m_data, in + first, std::size_t(n - first));
    m_writePos = (m_writePos + n) % m_capacity;
    m_count.fetch_add(n);
    return n;
}

int CircularBuffer::read(void *bytes, int n)
{
    if (count() < n) {
        OutputDebugStringW(L"CircularBuffer--full\n");
        n = count();
    }
    if (n <= 0)
        return 0;
    const int first = std::min(n, m_capacity - m_readPos);
    // With null bytes nothing is copied, but the read position and count still advance by n.
    if (bytes) {
        auto *out = static_cast<unsigned char *>(bytes);
        std::memcpy(out, m_data + m_readPos, std::size_t(first));
        if (n > first)
            std::memcpy(out + first, m_data, std::size_t(n - first));
    }
    m_readPos = (m_readPos + n) % m_capacity;
    m_count.fetch_sub(n);
    return n;
}

void CircularBuffer::lock()
{
    if (m_recursiveMutex)
        m_recursiveMutex->lock();
    else
        m_mutex->lock();
}

void CircularBuffer::unlock()
{
    if (m_recursiveMutex)
        m_recursiveMutex->unlock();
    else
        m_mutex->unlock();
}
