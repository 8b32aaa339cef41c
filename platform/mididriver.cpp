/*
 * Holds the process-wide driver behind one mutex and creates it on first request. Also gives the
 * do-nothing defaults: failureFor lets every call proceed, and NullMidiDriver lists no ports and
 * refuses each open with MMSYSERR_BADDEVICEID.
 */
#include "platform/mididriver.h"

#include "platform/virtualmididriver.h"
#include "platform/winmidi.h"

#include <QByteArray>

#include <mutex>

namespace {

std::mutex g_driverMutex;
std::shared_ptr<MidiDriver> g_driver;

} // namespace

MMRESULT MidiDriver::failureFor(MidiCall)
{
    return MMSYSERR_NOERROR;
}

UINT NullMidiDriver::portCount(MidiDirection)
{
    return 0;
}

MMRESULT NullMidiDriver::portName(MidiDirection, UINT, QString *)
{
    return MMSYSERR_BADDEVICEID;
}

MMRESULT NullMidiDriver::openInput(UINT, std::shared_ptr<MidiInputSink>,
                                   std::unique_ptr<MidiDriverInput> *)
{
    return MMSYSERR_BADDEVICEID;
}

MMRESULT NullMidiDriver::openOutput(UINT, std::shared_ptr<MidiOutputSink>,
                                    std::unique_ptr<MidiDriverOutput> *)
{
    return MMSYSERR_BADDEVICEID;
}

std::shared_ptr<MidiDriver> defaultMidiDriver()
{
    // The value is trimmed and lowercased, so " Virtual " also picks the virtual driver. Any other
    // value, or none, gives a NullMidiDriver.
    const QByteArray choice = qgetenv("EDITOR_MIDI_DRIVER").trimmed().toLower();
    if (choice == "virtual")
        return std::make_shared<VirtualMidiDriver>();
    return std::make_shared<NullMidiDriver>();
}

std::shared_ptr<MidiDriver> midiDriver()
{
    std::lock_guard<std::mutex> lock(g_driverMutex);
    // The default is created under the lock, so two first callers get the same driver. After
    // setMidiDriver(nullptr), the next call picks the default again.
    if (!g_driver)
        g_driver = defaultMidiDriver();
    return g_driver;
}

std::shared_ptr<MidiDriver> setMidiDriver(std::shared_ptr<MidiDriver> driver)
{
    std::lock_guard<std::mutex> lock(g_driverMutex);
    // The previous driver is handed back rather than dropped here. Callers that still hold their
    // own pointer to it keep using it.
    std::shared_ptr<MidiDriver> previous = std::move(g_driver);
    g_driver = std::move(driver);
    return previous;
}
