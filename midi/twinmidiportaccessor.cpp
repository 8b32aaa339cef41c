/*
 * Answers the winmm device counts and names for the base class's port tables. Direction 0 means
 * input and any other value means output. The constructor calls refreshPorts at once.
 */
#include "midi/twinmidiportaccessor.h"

#include "platform/winkernel.h"
#include "platform/winmidi.h"

TWinMIDIPortAccessor::TWinMIDIPortAccessor(std::shared_ptr<PortIdStore> store)
    : TUniMIDIPortAccessor(std::move(store))
{
    refreshPorts();
}

int TWinMIDIPortAccessor::getDeviceCount(int direction)
{
    // Any direction other than 0, such as 1 or -1, counts output devices.
    const UINT count = direction == 0 ? midiInGetNumDevs() : midiOutGetNumDevs();
    const std::wstring line = L"number of " + std::wstring(direction == 0 ? L"Input" : L"Output")
        + L" devices:" + std::to_wstring(count) + L"\n";
    OutputDebugStringW(line.c_str());
    return int(count);
}

QString TWinMIDIPortAccessor::getDeviceName(int direction, int index)
{
    // A negative index, like a failed caps query, gives an empty name, so an empty result means no
    // device at that index.
    if (index < 0)
        return QString();
    if (direction == 0) {
        MIDIINCAPSW caps;
        if (midiInGetDevCapsW(UINT_PTR(index), &caps, sizeof caps) != MMSYSERR_NOERROR)
            return QString();
        return QString::fromWCharArray(caps.szPname);
    }
    MIDIOUTCAPSW caps;
    if (midiOutGetDevCapsW(UINT_PTR(index), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return QString();
    return QString::fromWCharArray(caps.szPname);
}
