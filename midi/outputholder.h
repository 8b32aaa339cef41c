#pragma once
// An open output port of ComuController; owns the port's transport.

#include "platform/wintypes.h"

class TMIDITransport;

class OutputHolder
{
public:
    OutputHolder();
    ~OutputHolder();
    OutputHolder(const OutputHolder &) = delete;
    OutputHolder &operator=(const OutputHolder &) = delete;

    bool open(DWORD portNumber);
    // Closes the output and deletes the transport.
    void release();
    TMIDITransport *transport() const { return m_transport; }

private:
    TMIDITransport *m_transport = nullptr;
};
