/*
 * Holds at most one output transport: open creates and opens it only while none exists, and
 * release and the destructor delete it.
 */
#include "midi/outputholder.h"

#include "midi/twinmidi.h"

OutputHolder::OutputHolder() = default;

OutputHolder::~OutputHolder()
{
    release();
}

bool OutputHolder::open(DWORD portNumber)
{
    if (m_transport)
        return false;
    m_transport = new TWinMIDI;
    return m_transport->openOutput(portNumber);
}

void OutputHolder::release()
{
    delete m_transport;
    m_transport = nullptr;
}
