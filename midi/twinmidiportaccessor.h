#pragma once
// Port tables of the winmm devices (platform/winmidi.h). Created with empty
// tables and refreshed at once.

#include "midi/tunimidiportaccessor.h"

class TWinMIDIPortAccessor : public TUniMIDIPortAccessor
{
public:
    explicit TWinMIDIPortAccessor(std::shared_ptr<PortIdStore> store = nullptr);

    // Also writes "number of Input devices:<n>" (or Output) to the debug output.
    int getDeviceCount(int direction) override;
    QString getDeviceName(int direction, int index) override;
};
