#pragma once
// What CloseHandle and the tests need to know of the single-instance layer's
// inside: the frame a message travels in, and the handles it gives out.

#include "wininstance.h"

#include <cstdint>

namespace wininstance {

// A message on the wire, in the byte order of the machine (both ends are on
// it): this header, then blockSize bytes of the block. The answer is one
// 64-bit result.
struct FrameHeader {
    std::uint32_t magic;
    std::uint32_t message;
    std::uint64_t target; // the receiving window's handle
    std::uint64_t wParam;
    std::int64_t lParam;
    std::uint64_t blockSize;
};
static_assert(sizeof(FrameHeader) == 40, "the frame header has no padding");

constexpr std::uint32_t kFrameMagic = 0x4D575254; // "TRWM"
// A sender has this long to deliver its whole frame.
constexpr int kFrameDeadlineMs = 2000;

// Connects a non-blocking stream socket to the window's listening socket
// within timeoutMs. -1 on failure, with ERROR_INVALID_WINDOW_HANDLE or
// ERROR_TIMEOUT in GetLastError().
int connectToWindow(HWND window, int timeoutMs);

// Closes a mutex or process handle; false when the handle is none of ours.
bool closeInstanceHandle(HANDLE handle);

} // namespace wininstance
