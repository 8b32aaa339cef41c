/*
 * Fills one bank of the remote memory with fifty factory templates. Each entry of kTemplates pairs
 * a name with one of the twelve-knob layouts and a display format. fillFactoryTemplates walks that
 * table in order; the table position becomes the template's number in the bank. For each template
 * it first calls initializeTemplate, then writes the name, an empty VSTi name, control type 1, and
 * each knob's display name, CC number and format. Layouts are shared by pointer, so editing one
 * layout changes every template that points to it.
 */
#include "factorybankcontent.h"

#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"

#include <QString>

namespace {

// One knob of a layout: the word shown for it and the controller it sends.
struct Knob
{
    const char *name; // at most 15 characters
    // A MIDI control change number. Every value in these tables lies between 1 and 109, inside
    // MIDI's 0..127.
    int cc;
};

// Twelve knobs in the keyboard's order: A1 B1 C1 D1 / A2 .. D2 / A3 .. D3.
using Layout = Knob[12];

// The MIDI sound controllers (70-79) and the common effect and channel
// controllers, arranged the way a player looks for them.
const Layout kSynth = {{"Cutoff", 74},   {"Resonance", 71}, {"Attack", 73},    {"Release", 72},
                       {"Decay", 75},    {"Vib Rate", 76},  {"Vib Depth", 77}, {"Vib Delay", 78},
                       {"Volume", 7},    {"Pan", 10},       {"Reverb", 91},    {"Chorus", 93}};
// Holds the lead templates. Compared with kSynth, it puts Glide Time (controller 5) in the first
// row, where players look first, and moves the envelope to row two.
const Layout kLead = {{"Cutoff", 74},    {"Resonance", 71}, {"Glide Time", 5}, {"Release", 72},
                      {"Attack", 73},    {"Decay", 75},     {"Vib Rate", 76},  {"Vib Depth", 77},
                      {"Volume", 7},     {"Pan", 10},       {"Delay", 94},     {"Reverb", 91}};
const Layout kBass = {{"Cutoff", 74},    {"Resonance", 71}, {"Env Amount", 79}, {"Decay", 75},
                      {"Attack", 73},    {"Release", 72},   {"Glide Time", 5},  {"Drive", 70},
                      {"Volume", 7},     {"Pan", 10},       {"Expression", 11}, {"Chorus", 93}};
const Layout kPad = {{"Brightness", 74}, {"Resonance", 71}, {"Attack", 73},   {"Release", 72},
                     {"Motion", 1},      {"Vib Rate", 76},  {"Vib Depth", 77}, {"Detune", 94},
                     {"Volume", 7},      {"Pan", 10},       {"Reverb", 91},   {"Chorus", 93}};
const Layout kKeys = {{"Tone", 74},       {"Attack", 73},    {"Release", 72},  {"Expression", 11},
                      {"Tremolo Rate", 76}, {"Tremolo Depth", 77}, {"Drive", 70}, {"Phaser", 95},
                      {"Volume", 7},      {"Pan", 10},       {"Reverb", 91},   {"Chorus", 93}};
// The nine drawbars take controllers 12 to 20 in order, from 16' to 1'. Rotor Speed sits on the
// mod wheel (1), so the wheel keeps its usual organ role.
const Layout kOrgan = {{"Drawbar 16'", 12}, {"Drawbar 5 1/3'", 13}, {"Drawbar 8'", 14}, {"Drawbar 4'", 15},
                       {"Drawbar 2 2/3'", 16}, {"Drawbar 2'", 17}, {"Drawbar 1 3/5'", 18}, {"Drawbar 1 1/3'", 19},
                       {"Drawbar 1'", 20}, {"Rotor Speed", 1}, {"Drive", 70}, {"Volume", 7}};
const Layout kStrings = {{"Brightness", 74}, {"Attack", 73}, {"Release", 72}, {"Expression", 11},
                         {"Vib Rate", 76},   {"Vib Depth", 77}, {"Vib Delay", 78}, {"Dynamics", 1},
                         {"Volume", 7},      {"Pan", 10},     {"Reverb", 91},   {"Chorus", 93}};
const Layout kBrass = {{"Brightness", 74}, {"Attack", 73}, {"Release", 72}, {"Expression", 11},
                       {"Growl", 1},        {"Vib Rate", 76}, {"Vib Depth", 77}, {"Glide Time", 5},
                       {"Volume", 7},       {"Pan", 10},    {"Reverb", 91},   {"Chorus", 93}};
// The eight drum parameters use controllers 102 to 109, so they do not meet the sound controllers
// that other layouts use.
const Layout kDrums = {{"Kick Tune", 102},  {"Snare Tune", 103}, {"Hat Decay", 104}, {"Tom Tune", 105},
                       {"Kick Level", 106}, {"Snare Level", 107}, {"Hat Level", 108}, {"Perc Level", 109},
                       {"Volume", 7},       {"Pan", 10},     {"Reverb", 91},   {"Drive", 70}};
const Layout kMixer = {{"Volume", 7},      {"Pan", 10},     {"Expression", 11}, {"Balance", 8},
                       {"Reverb Send", 91}, {"Chorus Send", 93}, {"Delay Send", 94}, {"FX Send", 95},
                       {"Low EQ", 85},      {"Mid EQ", 86},  {"High EQ", 87},  {"Width", 88}};
// Unlike most layouts, this one does not end its last row on Volume and Pan. The last row holds
// the performance controllers instead: mod wheel, breath, foot and expression.
const Layout kEffects = {{"Reverb Send", 91}, {"Tremolo", 92}, {"Chorus Send", 93}, {"Detune", 94},
                         {"Phaser", 95},      {"Rev Time", 89}, {"Delay Time", 90}, {"Feedback", 84},
                         {"Mod Wheel", 1},    {"Breath", 2},   {"Foot", 4},      {"Expression", 11}};
const Layout kFilter = {{"Cutoff", 74},     {"Resonance", 71}, {"Env Amount", 79}, {"Key Track", 70},
                        {"Attack", 73},     {"Decay", 75},     {"Release", 72},    {"Drive", 85},
                        {"LFO Rate", 76},   {"LFO Depth", 77}, {"LFO Delay", 78},  {"Volume", 7}};
const Layout kArp = {{"Arp Rate", 80},   {"Arp Gate", 81},  {"Arp Swing", 82},  {"Arp Octaves", 83},
                     {"Cutoff", 74},     {"Resonance", 71}, {"Decay", 75},      {"Release", 72},
                     {"Volume", 7},      {"Pan", 10},       {"Delay", 94},      {"Reverb", 91}};
// Holds the general purpose controllers 16-19 and 80-83, in the order the MIDI standard numbers
// them.
const Layout kGeneral = {{"General 1", 16}, {"General 2", 17}, {"General 3", 18}, {"General 4", 19},
                         {"General 5", 80}, {"General 6", 81}, {"General 7", 82}, {"General 8", 83},
                         {"Mod Wheel", 1},  {"Breath", 2},     {"Expression", 11}, {"Volume", 7}};
const Layout kPerform = {{"Mod Wheel", 1}, {"Breath", 2},   {"Foot", 4},       {"Glide Time", 5},
                         {"Expression", 11}, {"Cutoff", 74}, {"Resonance", 71}, {"Attack", 73},
                         {"Volume", 7},    {"Pan", 10},     {"Reverb", 91},    {"Chorus", 93}};
// The knobs that every initialised template starts from: the general
// purpose controllers, unnamed.
const Layout kInit = {{"", 16}, {"", 17}, {"", 18}, {"", 19}, {"", 20}, {"", 21},
                      {"", 22}, {"", 23}, {"", 24}, {"", 25}, {"", 26}, {"", 27}};

struct Template
{
    const char *name; // at most 13 characters
    // Points to a shared layout rather than holding a copy. This lets many templates reuse one
    // array of twelve knobs.
    const Layout *knobs;
    // One value for the whole template. fillFactoryTemplates writes it to each of the twelve
    // knobs.
    int displayFormat; // the format of every knob: 0 or 1
};

// Position t here is template slot t in the bank. The loop in fillFactoryTemplates runs exactly 50
// times, matching the size of this array, so the two counts must change together.
const Template kTemplates[50] = {
    {"Generic Synth", &kSynth, 0}, {"Analog Lead", &kLead, 0},   {"Mono Lead", &kLead, 0},
    {"Sync Lead", &kLead, 0},      {"Square Lead", &kLead, 0},   {"Saw Bass", &kBass, 0},
    {"Sub Bass", &kBass, 0},       {"Acid Bass", &kBass, 0},     {"FM Bass", &kBass, 0},
    {"Warm Pad", &kPad, 0},        {"Glass Pad", &kPad, 0},      {"Choir Pad", &kPad, 0},
    {"Sweep Pad", &kPad, 0},       {"E.Piano", &kKeys, 0},       {"Stage Piano", &kKeys, 0},
    {"Clavinet", &kKeys, 0},       {"Vibraphone", &kKeys, 0},    {"Tonewheel", &kOrgan, 0},
    {"Combo Organ", &kOrgan, 0},   {"Church Organ", &kOrgan, 0}, {"Strings", &kStrings, 0},
    {"Solo Violin", &kStrings, 0}, {"Cello", &kStrings, 0},      {"Orchestra", &kStrings, 0},
    {"Brass", &kBrass, 0},         {"Trumpet", &kBrass, 0},      {"Saxophone", &kBrass, 0},
    {"Flute", &kBrass, 0},         {"Drum Machine", &kDrums, 0}, {"Drum Kit", &kDrums, 0},
    {"Percussion", &kDrums, 0},    {"Mixer", &kMixer, 1},        {"Channel Strip", &kMixer, 1},
    {"FX Sends", &kEffects, 1},    {"Effects", &kEffects, 1},    {"Filter", &kFilter, 0},
    {"Envelope", &kFilter, 0},     {"LFO", &kFilter, 0},         {"Arpeggiator", &kArp, 0},
    {"Sequencer", &kArp, 0},       {"Pluck", &kSynth, 0},        {"Bell", &kSynth, 0},
    {"Sound FX", &kSynth, 0},      {"Wavetable", &kSynth, 0},    {"Sampler", &kPerform, 0},
    {"Performance", &kPerform, 0}, {"Controllers", &kPerform, 0}, {"General 1-8", &kGeneral, 0},
    {"General CC", &kGeneral, 1},  {"Init", &kInit, 0},
};

} // namespace

void fillFactoryTemplates(RemoteMemAPI &memory, int bank)
{
    // The bank number comes from the caller and is not checked here. Each of the 50 slots in it is
    // rewritten.
    for (int t = 0; t < 50; ++t) {
        const Template &tmpl = kTemplates[t];
        // Called before the writes that follow. This way the values set below are the last ones
        // written to the template.
        memory.initializeTemplate(bank, t); // start from clean knobs
        // The names are plain ASCII, so Latin-1 conversion keeps them unchanged.
        memory.setString(MemAddress(bank, t, MemAddress::TemplateName), QString::fromLatin1(tmpl.name));
        // An empty VSTi name ties the template to no plug-in, matching the control-change type set
        // next.
        memory.setString(MemAddress(bank, t, MemAddress::VstiName), QString());
        // Control changes: these templates work with any instrument.
        memory.setValue(MemAddress(bank, t, MemAddress::ControlType), 1);
        for (int k = 0; k < 12; ++k) {
            // Dereferences the shared layout, then takes knob k in the keyboard's order. For
            // example, k = 5 is B2, because A1 to D1 take indices 0 to 3 and A2 takes 4.
            const Knob &knob = (*tmpl.knobs)[k];
            memory.setString(MemAddress(bank, t, k, MemAddress::DisplayName), QString::fromLatin1(knob.name));
            memory.setValue(MemAddress(bank, t, k, MemAddress::CcNumber), knob.cc);
            // The same format goes to all twelve knobs. A template therefore never mixes formats.
            memory.setValue(MemAddress(bank, t, k, MemAddress::DisplayFormat), tmpl.displayFormat);
        }
    }
}
