// The parameter lists offered for the knobs, the fixed host parameters and
// the instrument names a template stores.

#include "vstiinfo.h"

#include "plugindbtexts.h"

#include <QFile>

using namespace PluginDbText;

namespace {

// Count of quick controls: hostParameters offers this many, and parameterPath accepts
// quick-control ids from 1 up to it.
constexpr int kQuickControls = 8;
constexpr int kShortNameLength = 12;

// The three host track names that need no plug-in file; shortName and fullName return them
// unchanged.
bool isFixedInstrument(const QString &name)
{
    return name == kAudioTrack || name == kMidiTrack || name == kGeneric;
}

} // namespace

QList<ParameterEntry> VSTiInfo::hostParameters() const
{
    QList<ParameterEntry> parameters{
        {kRemoteVolume, {kNameVolume}},
        {kRemotePan, {kNamePan}},
        {kRemoteNoAssign, {kNameNoAssign}},
    };
    const QString base = kRemoteQuickControlBase;
    const quint32 baseId = remoteNumberId(base);
    for (int i = 0; i < kQuickControls; ++i) {
        // Each remote number is the base's first character followed by baseId + i as eight
        // upper-case hex digits, e.g. a sum of 10 gives 0000000A.
        const QString remoteNumber =
            base.left(1) + QStringLiteral("%1").arg(baseId + quint32(i), 8, 16, QLatin1Char('0')).toUpper();
        // The path is the group name, then the group name with a 1-based number, so i = 0 gives
        // the leaf ending in 1.
        parameters.append({remoteNumber, {kNameQuickControl, kNameQuickControl + QString::number(i + 1)}});
    }
    return parameters;
}

QList<ParameterEntry> VSTiInfo::parametersOf(const QString &name) const { return m_parameterLists.value(name); }

QStringList VSTiInfo::parameterPath(const QString &name, const QString &remoteNumber) const
{
    if (remoteNumber == kRemoteVolume)
        return {kNameVolume};
    if (remoteNumber == kRemotePan)
        return {kNamePan};
    if (remoteNumber == kRemoteNoAssign)
        return {kNameNoAssign};
    const quint32 id = remoteNumberId(remoteNumber);
    // Quick controls are recognised by type 1 and an id of 1 to 8; hex and decimal agree for these
    // ids, so the leaf matches what hostParameters built.
    if (remoteNumberType(remoteNumber) == 1 && id >= 1 && id <= kQuickControls)
        return {kNameQuickControl, kNameQuickControl + QString::number(id, 16)};
    return pluginParameterPath(name, remoteNumber);
}

QStringList VSTiInfo::pluginParameterPath(const QString &name, const QString &remoteNumber) const
{
    // Lookup is per instrument, then by the remote number in lower case; an unknown instrument or
    // number gives an empty path.
    const auto index = m_parameterIndex.constFind(name);
    if (index == m_parameterIndex.cend())
        return {};
    return index->value(remoteNumber.toLower());
}

QString VSTiInfo::shortName(const QString &name)
{
    if (isFixedInstrument(name))
        return name;
    // Spaces are dropped before the cut to 12 characters, so "Grand Piano Deluxe" becomes
    // "GrandPianoDe".
    QString text = name;
    text.remove(QLatin1Char(' '));
    return text.left(kShortNameLength);
}

QString VSTiInfo::fullName(const QString &storedName) const
{
    if (isFixedInstrument(storedName))
        return storedName;
    // The first in name order, so the answer for two names with one short
    // name is the same in every run. The pages ask on every knob change: one
    // pass over the names, with no copy of them.
    QString found;
    for (auto it = m_parameterLists.cbegin(); it != m_parameterLists.cend(); ++it) {
        const QString &name = it.key();
        if ((found.isNull() || name < found) && shortName(name) == storedName)
            found = name;
    }
    // A null string when no listed name shortens to storedName.
    return found;
}

void VSTiInfo::addPresetEntries()
{
    QFile presets(m_presetDir.absoluteFilePath(kPresetFile));
    // Presets are read first, so a fixed name already in the lists keeps its entries and only
    // missing ones are added empty.
    readPresets(presets);
    for (const QLatin1String name : {kAudioTrack, kMidiTrack, kGeneric}) {
        if (m_parameterLists.contains(name))
            continue;
        m_parameterLists.insert(name, {});
        // An empty file info and version 0 mark an entry without a plug-in file; the scan skips
        // entries whose file name is empty.
        m_database.insert(name, {QFileInfo(), 0});
        m_vstiNames.append(name);
    }
}
