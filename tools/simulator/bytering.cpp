/*
 * A single-writer, single-reader byte ring whose two positions only grow and are masked into a
 * power-of-two buffer. The fill is written minus read, and unsigned wrap-around keeps that
 * difference right even after the counters overflow. Each side copies its bytes first and only
 * then publishes its new position with a release store; the other side reads that position with an
 * acquire load.
 */
#include "tools/simulator/bytering.h"

#include <algorithm>
#include <cstring>

ByteRing::ByteRing(std::size_t capacity)
{
    std::size_t size = 1;
    while (size < capacity)
        size <<= 1;
    m_buffer.resize(size);
    m_mask = size - 1;
}

std::size_t ByteRing::writeSpace() const
{
    return m_buffer.size()
           - (m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
}

std::size_t ByteRing::readSpace() const
{
    return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
}

void ByteRing::copyIn(std::size_t at, const void *from, std::size_t n)
{
    const std::size_t start = at & m_mask;
    // A copy that wraps is split in two: with 1024 bytes, start 1020 and n 10, four bytes go at
    // the end and six at the front. Without a wrap, the second memcpy copies nothing.
    const std::size_t first = std::min(n, m_buffer.size() - start);
    std::memcpy(m_buffer.data() + start, from, first);
    std::memcpy(m_buffer.data(), static_cast<const char *>(from) + first, n - first);
}

void ByteRing::copyOut(std::size_t at, void *to, std::size_t n) const
{
    const std::size_t start = at & m_mask;
    const std::size_t first = std::min(n, m_buffer.size() - start);
    std::memcpy(to, m_buffer.data() + start, first);
    std::memcpy(static_cast<char *>(to) + first, m_buffer.data(), n - first);
}

bool ByteRing::write(const void *head, std::size_t headLength, const void *body, std::size_t bodyLength)
{
    // Nothing is copied unless both parts fit, which keeps the write all or nothing.
    if (writeSpace() < headLength + bodyLength)
        return false;
    const std::size_t at = m_written.load(std::memory_order_relaxed);
    copyIn(at, head, headLength);
    if (bodyLength > 0)
        copyIn(at + headLength, body, bodyLength);
    // Published only after both parts are copied, so the reader sees the header and the body
    // together.
    m_written.store(at + headLength + bodyLength, std::memory_order_release);
    return true;
}

bool ByteRing::peek(void *out, std::size_t n) const
{
    if (readSpace() < n)
        return false;
    copyOut(m_read.load(std::memory_order_relaxed), out, n);
    return true;
}

bool ByteRing::read(void *out, std::size_t n)
{
    if (!peek(out, n))
        return false;
    // The release store hands the freed bytes back to the writer only after they have been copied
    // out.
    m_read.store(m_read.load(std::memory_order_relaxed) + n, std::memory_order_release);
    return true;
}

bool ByteRing::skip(std::size_t n)
{
    if (readSpace() < n)
        return false;
    m_read.store(m_read.load(std::memory_order_relaxed) + n, std::memory_order_release);
    return true;
}
