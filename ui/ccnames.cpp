/*
 * Looks a number up in a table of the control changes that have names, and formats every other
 * number. The long-name and short-name functions share that lookup and the numbered fallback. The
 * search is linear, so table order does not matter; because each number appears once, the first
 * match is the only one.
 */
#include "ui/ccnames.h"

namespace {

struct NamedCC {
    int number;
    const char *longName;
    const char *shortName;
};

constexpr NamedCC kNamed[] = {
    {0, "Bank Select MSB", "BankMSB"},     {1, "Modulation Depth", "ModDpth"},
    {5, "Portamento Time", "PrtmtTm"},     {6, "Data Entry MSB", "DataMSB"},
    {7, "Channel Volume", "Volume"},       {10, "Pan", "Pan"},
    {11, "Expression", "Exp"},             {32, "Bank Select LSB", "BankLSB"},
    {38, "Data Entry LSB", "DataLSB"},     {64, "Hold1 (Damper)", "Hold1"},
    {65, "Portamento ON/OFF", "PrtmtSw"},  {66, "Sostenuto", "Soste"},
    {67, "Soft Pedal", "Soft"},            {71, "Filter Resonance", "FltReso"},
    {72, "Release Time", "RelTim"},        {73, "Attack time", "AtkTim"},
    {74, "Brightness", "Bright"},          {75, "Decay Time", "DcayTim"},
    {76, "Vibrato Rate", "VibRate"},       {77, "Vibrato Depth", "VibDpth"},
    {78, "Vibrato Delay", "VibDly"},       {91, "Reverb Send Level", "RevSend"},
    {93, "Chorus Send Level", "ChoSend"},  {100, "RPN LSB", "RPN LSB"},
    {101, "RPN MSB", "RPN MSB"},
};

// Returns nullptr for any number not in the table, including numbers outside 0 to 127.
const NamedCC *named(int number)
{
    for (const NamedCC &cc : kNamed) {
        if (cc.number == number)
            return &cc;
    }
    return nullptr;
}

// Zero-padded to three characters: 2 gives CC#=002, 300 gives CC#=300, and -1 gives CC#=-01.
QString numbered(int number) { return QString::asprintf("CC#=%03d", number); }

} // namespace

QString ccLongName(int number)
{
    const NamedCC *cc = named(number);
    return cc ? QString::fromLatin1(cc->longName) : numbered(number);
}

QString ccShortName(int number)
{
    const NamedCC *cc = named(number);
    return cc ? QString::fromLatin1(cc->shortName) : numbered(number);
}
