/*
 * Stores the port number, api pointer and flags its accessors return.
 */
#include "midi/messageprocessor.h"

MessageProcessor::MessageProcessor(int portId, RemoteMemAPI *api, int flags)
    : m_portId(portId), m_api(api), m_flags(flags)
{
}

MessageProcessor::~MessageProcessor() = default;
