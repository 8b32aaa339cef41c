#pragma once
// The texts the plug-in database shares between its source files: file
// names, XML vocabulary, the fixed instrument names, fixed remote numbers and
// parameter names, the registry key, folder words and the analyser's names,
// and the limits every XML file of the plug-in database is read within.

#include "platform/xmlguard.h"

#include <QLatin1String>

namespace PluginDbText {

// Files
constexpr QLatin1String kDatabaseFile("VSTiDatabase.xml");
constexpr QLatin1String kPresetFile("VSTiPreset.xml");
constexpr QLatin1String kNotSynthListFile("NotSynthList.txt");
constexpr QLatin1String kAnalyserFile("vif_tarv3_tarv5_x64.exe");
constexpr QLatin1String kExchangeResultFile("VIVuRidoVideda.txt");
constexpr QLatin1String kExchangeStructureFile("VIVuRidoVideda.vstxml");
constexpr QLatin1String kStructureSuffix(".vstxml");
// A database that could not be read is kept under its name, this and a number.
constexpr QLatin1String kUnreadableSuffix(".unreadable");

// Registry and folders
constexpr char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr char kPathValue[] = "Path";
constexpr QLatin1String kExeSuffix(".exe");
constexpr QLatin1String kMakerFolder("Morlund");
constexpr QLatin1String kHostFolderEnding("_64");
constexpr QLatin1String kFallbackAppData("Application Data");
constexpr QLatin1String kVst2PluginFolder("VSTPlugIns");
constexpr QLatin1String kVst3PluginFolder("vst3");
constexpr char kCommonProgramFiles[] = "COMMONPROGRAMFILES";
constexpr QLatin1String kSharedComponentsFolder("Shared Components");

// Host plug-in path lists
constexpr QLatin1String kSearchPathsBase("Vst2xPlugin SearchPaths");
constexpr QLatin1String kPluginsBase("Vst2xPlugins");
constexpr QLatin1String kPathListDocument("Vst2xPathlist");
constexpr QLatin1String kTagList("list");
constexpr QLatin1String kTagItem("item");
constexpr QLatin1String kTagString("string");
constexpr QLatin1String kTagMember("member");
constexpr QLatin1String kTagObj("obj");
constexpr QLatin1String kAttrName("name");
constexpr QLatin1String kAttrType("type");
constexpr QLatin1String kAttrValue("value");
constexpr QLatin1String kAttrClass("class");
constexpr QLatin1String kListEntries("Entries");
constexpr QLatin1String kListTypeList("list");
constexpr QLatin1String kListTypeObj("obj");
constexpr QLatin1String kGroup("Group");
constexpr QLatin1String kGroupPlugManager("Vst2xPlugManager");
constexpr QLatin1String kGroupPathList("PathList");
constexpr QLatin1String kMemberValues("Values");
constexpr QLatin1String kMemberPathList("PathList");
constexpr QLatin1String kListPaths("paths");
constexpr QLatin1String kClassFNPath("FNPath");
constexpr QLatin1String kStringName("Name");
constexpr QLatin1String kStringPath("Path");

// Database and preset files
constexpr QLatin1String kDatabaseDocType("VSTiDatabase");
constexpr QLatin1String kPresetDocType("VSTiPreset");
constexpr QLatin1String kTagDawList("dawlist");
constexpr QLatin1String kTagDaw("daw");
constexpr QLatin1String kTagVstiList("vstilist");
constexpr QLatin1String kTagVsti("vsti");
constexpr QLatin1String kTagGroup("group");
constexpr QLatin1String kTagParameter("parameter");
constexpr QLatin1String kAttrPath("path");
constexpr QLatin1String kAttrTime("time");
constexpr QLatin1String kAttrSize("size");
constexpr QLatin1String kAttrVersion("version");
constexpr QLatin1String kAttrId("id");

// Parameter structure files
constexpr QLatin1String kStructureDocument("VSTParametersStructure");
constexpr QLatin1String kTagParam("Param");
constexpr QLatin1String kTagStructGroup("Group");
constexpr QLatin1String kTagTemplate("Template");
constexpr QLatin1String kAttrTemplate("template");
constexpr QLatin1String kAttrValues("values");

// Fixed instruments and parameters
constexpr QLatin1String kAudioTrack("Audio Track");
constexpr QLatin1String kMidiTrack("MIDI Track");
constexpr QLatin1String kGeneric("Generic");
constexpr QLatin1String kRemoteVolume("100000401");
constexpr QLatin1String kRemotePan("100001069");
constexpr QLatin1String kRemoteNoAssign("204143dff");
constexpr QLatin1String kRemoteQuickControlBase("100000001");
constexpr QLatin1String kRemoteKeptOnReplace("00098a6ea");
constexpr QLatin1String kNameVolume("Volume");
constexpr QLatin1String kNamePan("Pan Left-Right");
constexpr QLatin1String kNameNoAssign("No Assign");
constexpr QLatin1String kNameQuickControl("QuickCtrl");

// Limits on the XML files read with the DOM. Qt's DOM builder slows down
// with the square of the nesting depth and of one element's attributes (a
// structure file of 20,000 nested groups takes it 35 to 40 s), so those two
// are kept close to what real files have; size and element count only cost
// time and memory in proportion and are kept generous. A file past a limit
// contributes nothing, like one that does not parse.
//
// Depth: the database nests dawlist, daw, vsti, the groups and a parameter;
// structure files nest their groups inside the document element; the host
// lists have seven fixed levels. Real plug-ins group their parameters a few
// levels deep, never sixty. Attributes: no element of these files carries
// more than five.
constexpr int kMaxXmlDepth = 64;
constexpr int kMaxXmlAttributes = 64;
// The database is our own file and grows with every host and plug-in:
// hundreds of thousands of elements and tens of MB are real.
constexpr qint64 kDatabaseMaxBytes = qint64(256) << 20;
constexpr XmlLimits kDatabaseXmlLimits{kMaxXmlDepth, 4000000, kMaxXmlAttributes};
// Structure files (the analyser's exchange file and those beside the
// plug-ins) describe one plug-in: a few thousand parameters, a few MB when
// a plug-in holds many instruments.
constexpr qint64 kStructureMaxBytes = qint64(64) << 20;
constexpr XmlLimits kStructureXmlLimits{kMaxXmlDepth, 1000000, kMaxXmlAttributes};
// A host's plug-in path list: a few folders in a settings file of the host.
constexpr qint64 kHostListMaxBytes = qint64(16) << 20;
constexpr XmlLimits kHostListXmlLimits{kMaxXmlDepth, 1000000, kMaxXmlAttributes};
// The work one structure document may cost when it is applied, in steps:
// one for every element visited, every variable looked up or bound, every
// name of a parameter's path made, and every kStructureCharactersPerStep
// characters of an id expression or a binding read. Templates that use each
// other can multiply the work without end (twenty templates that each use
// the next twice make a million copies); a real structure of a few thousand
// parameters takes some tens of thousands of steps, and one of 32 parts of
// 1,000 parameters each about 200,000.
constexpr qint64 kStructureMaxSteps = 1000000;
constexpr int kStructureCharactersPerStep = 16;

} // namespace PluginDbText
