#pragma once
// The interface through which an open input port delivers its events to the
// rest of the editor (the SysEx decoder and the connection watcher derive
// from it).
//
//   class MyProcessor : public MessageProcessor {
//   public:
//       MyProcessor(int port) : MessageProcessor(port, nullptr, 0) {}
//       bool processMessage(MPEVENT *event) override { ...; return true; }
//   };
//   controller.setMessageProcessorAndOpenPort(&processor);
//
// processMessage runs on the input's push thread, one event at a time, with
// the event stamped with the port number (portId) and a sequence number that
// is unique and increasing across all inputs. The event and its data are
// valid only during the call. The processor must outlive the open port:
// releasing the port (or closing all) joins the push thread, after which the
// processor is called no more.

#include "midi/mpevent.h"

class RemoteMemAPI;

class MessageProcessor
{
public:
    // flags: the input filter of the port: bit 0 drops system exclusive,
    // bit 1 or bit 2 drop short messages.
    MessageProcessor(int portId, RemoteMemAPI *api, int flags);
    virtual ~MessageProcessor();

    int portId() const { return m_portId; }
    int flags() const { return m_flags; }
    RemoteMemAPI *api() const { return m_api; }

    // True when the event was used; the caller does not look at the result.
    virtual bool processMessage(MPEVENT *event) = 0;

private:
    int m_portId;
    RemoteMemAPI *m_api;
    int m_flags;
};
