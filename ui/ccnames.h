#pragma once
// The names of the 128 MIDI control-change numbers as the CC chooser shows
// them (long names) and as a knob's display name takes them (short names,
// at most 7 characters, what the keyboard's display can show). Numbers
// without a name of their own are "CC#=" and the number in three digits.

#include <QString>

inline constexpr int kCCNumberCount = 128;

// Both give the numbered form for anything outside 0 to 127.
QString ccLongName(int number);
QString ccShortName(int number);
