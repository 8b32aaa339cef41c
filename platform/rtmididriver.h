#pragma once
// The MIDI driver for real ports: ALSA or JACK through the RtMidi library.
//
// Ports are named "<device>-<k>", the device being what the system's full
// port name says, also for a device behind a bridge such as a2j (see
// RtMidiPortNaming). Short messages
// arrive as MIM_DATA, system exclusive as MIM_LONGDATA in the queued
// buffers; on output a system-exclusive message sent in chunks is held until
// its last chunk has come (SysExJoiner), each chunk being reported done at
// once. No exception of the library gets out: failures become winmm result
// codes. A list of ports is taken when the layer asks for the number of
// ports, and device ids refer to that list until the next count.
//
// An open port stays tied to the name it was opened on, as a device keeps
// its number on Windows while it is away: when the system's ports change,
// the driver lists them afresh on the backend's thread and has each open
// port linked again. A port stays with the port it was linked to while that
// is listed (by the library's full name), whatever name it reads as now;
// once that has gone, the port is linked to the port of its name that came
// after, if there is one. So a keyboard switched off and on again is heard
// on the ports the editor still has open, wherever the list puts its new
// ports, and no open port moves to another device, whether that was there
// before or came meanwhile behind the same bridge: a port follows its
// device, never a place in the list.

#include "platform/mididriver.h"
#include "platform/rtmidibackend.h"
#include "platform/rtmidiportnaming.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class RtMidiDriver : public MidiDriver
{
public:
    // The client name the editor's ports appear under.
    static const char *const kClientName;

    // Works through backend; without one (null) it has no ports.
    explicit RtMidiDriver(std::unique_ptr<RtMidiBackend> backend);
    ~RtMidiDriver() override;

    // RtMidi on api, or null when that MIDI system cannot be reached at all.
    static std::shared_ptr<MidiDriver> create(RtMidiBackend::Api api);

    UINT portCount(MidiDirection direction) override;
    MMRESULT portName(MidiDirection direction, UINT index, QString *name) override;
    MMRESULT openInput(UINT index, std::shared_ptr<MidiInputSink> sink,
                       std::unique_ptr<MidiDriverInput> *port) override;
    MMRESULT openOutput(UINT index, std::shared_ptr<MidiOutputSink> sink,
                        std::unique_ptr<MidiDriverOutput> *port) override;

    // Hands what the library received as one event to the layer: short
    // messages one by one as records, system exclusive as buffer data.
    static void deliverInput(const unsigned char *bytes, std::size_t length, MidiInputSink &sink);
    // The bytes of a packed short message, as many as its status calls for.
    static std::vector<unsigned char> shortMessageBytes(DWORD packed);
    // The winmm result for an RtMidiError::Type.
    static MMRESULT resultFor(int rtMidiErrorType);
    // The winmm result for whatever the library threw (call inside catch).
    static MMRESULT currentExceptionResult();

    // An open port's tie to its name (in the source).
    struct Link;

private:
    struct Relink;

    // Links every open port again as the system lists its ports now (see
    // above); false when a port could not be linked. Run by the backend
    // when ports have come or gone.
    bool relinkOpenPorts();
    // Lists the ports and tells which open port to link to which; false
    // when the ports could not be listed. The caller holds m_mutex.
    bool planRelinks(std::vector<Relink> *due);
    bool refresh(MidiDirection direction);
    // Notes a listing of names in direction; returns its number.
    quint64 note(MidiDirection direction, const std::vector<std::string> &names);
    // The library's names in direction, and our ports among them.
    void list(MidiDirection direction, std::vector<std::string> *names, QVector<RtMidiPortNaming::Port> *ports);
    // Keeps link, to be relinked while its port is open.
    void keep(const std::shared_ptr<Link> &link);

    std::mutex m_mutex;
    std::unique_ptr<RtMidiBackend> m_backend;
    // The library's names as listed, and our ports among them.
    std::vector<std::string> m_names[2];
    QVector<RtMidiPortNaming::Port> m_ports[2];
    bool m_listed[2] = {false, false};
    // Listings are numbered in the order taken, in both directions alike:
    // m_names came from listing m_namesListing, and each port listed last
    // was first listed in m_firstListed.
    quint64 m_listings = 0;
    quint64 m_namesListing[2] = {0, 0};
    std::map<std::string, quint64> m_firstListed[2];
    // The open ports (expired ones are dropped at the next open).
    std::vector<std::weak_ptr<Link>> m_links;
};
