#pragma once
// A lock-free byte ring for one writer thread and one reader thread, for
// handing MIDI bytes to and from JACK's realtime thread without a lock or
// an allocation there. The two positions are atomics (release on commit,
// acquire on look), so what the writer copied in is complete and visible
// before the reader can see it.
//
// A write is all or nothing, and a record written in two parts (a header
// and its bytes) becomes visible at once.

#include <atomic>
#include <cstddef>
#include <vector>

class ByteRing
{
public:
    // Holds capacity bytes, rounded up to a power of two.
    explicit ByteRing(std::size_t capacity);

    // Writer only.
    std::size_t writeSpace() const;
    bool write(const void *head, std::size_t headLength, const void *body = nullptr,
               std::size_t bodyLength = 0);

    // Reader only.
    std::size_t readSpace() const;
    // Copies the next n bytes without taking them; false when fewer are there.
    bool peek(void *out, std::size_t n) const;
    bool read(void *out, std::size_t n);
    bool skip(std::size_t n);

private:
    void copyIn(std::size_t at, const void *from, std::size_t n);
    void copyOut(std::size_t at, void *to, std::size_t n) const;

    std::vector<char> m_buffer;
    std::size_t m_mask = 0;
    // Bytes written and read since the start; their difference is the fill.
    std::atomic<std::size_t> m_written{0};
    std::atomic<std::size_t> m_read{0};
};
