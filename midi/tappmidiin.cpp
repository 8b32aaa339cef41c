/*
 * Receives parsed events from its transport and, under the input's mutex, stamps each with the
 * port number and the next shared sequence number before passing it to the processor, if one is
 * set.
 */
#include "midi/tappmidiin.h"

#include "midi/messageprocessor.h"
#include "midi/twinmidi.h"


std::atomic<quint64> TAppMIDIIn::s_sequence{0};

TAppMIDIIn::TAppMIDIIn(MessageProcessor *processor) : m_processor(processor) {}

TAppMIDIIn::~TAppMIDIIn()
{
    delete m_transport; // closes the input and joins its push thread
}

bool TAppMIDIIn::open(DWORD portNumber, int flags)
{
    if (m_transport)
        return false;
    m_transport = new TWinMIDI;
    m_portId = portNumber;
    m_flags = flags;
    return m_transport->openInput(portNumber, this, flags);
}

void TAppMIDIIn::onEvent(MPEVENT *event)
{
    std::lock_guard<std::recursive_mutex> locker(m_mutex);
    event->portId = m_portId;
    // fetch_add returns the old value, so the first event gets 0.
    event->sequence = s_sequence.fetch_add(1);
    if (m_processor)
        m_processor->processMessage(event);
}

quint64 TAppMIDIIn::nextSequence()
{
    return s_sequence.load();
}
