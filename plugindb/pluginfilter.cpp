/*
 * Chooses which found plug-in files go on to the analyser. findPluginFiles runs the owned
 * CFileSearch once per folder, and collect passes each found path through isExcluded,
 * passesNotSynthList and addUnique, in that order. The not-a-synth list is a text file of one file
 * name per line: passesNotSynthList opens and reads it again for each path, and appendNotSynth
 * adds to it, so a name appended is seen by the next check.
 */
#include "pluginfilter.h"

#include "plugindbtexts.h"

#include "platform/ansistring.h"
#include "platform/winpath.h"

#include <QFile>

namespace {

// The file name (name and extension) of a path, or a null text when the path
// cannot be split.
QByteArray fileNameOf(const QByteArray &path)
{
    QByteArray name;
    QByteArray extension;
    if (!splitPath(path, nullptr, nullptr, &name, &extension))
        return {};
    return name + extension;
}

// A line of the list may be at most this long; a longer one is compared in
// pieces, as the list has always been read.
constexpr qint64 kListPieceLength = 1022;

} // namespace

PluginFilter::PluginFilter(const QByteArray &folder, const QList<KnownInstrumentRow> &knownInstruments)
    : m_knownInstruments(knownInstruments)
{
    if (!folder.isEmpty()) {
        m_notSynthListPath = folder;
        // The separator is added only when missing, so "C:/Data" and "C:/Data/" give the same list
        // path.
        if (!m_notSynthListPath.endsWith('/'))
            m_notSynthListPath += '/';
        m_notSynthListPath += QByteArray(PluginDbText::kNotSynthListFile.data());
    }
}

const QList<QByteArray> &PluginFilter::effectFolders()
{
    static const QList<QByteArray> folders{"Distortion", "Dynamics", "Filter",   "Modulation", "Restoration",
                                           "Reverb",     "Surround", "Tools",    "Spatial"};
    return folders;
}

void PluginFilter::setExcludedNames(const QList<QByteArray> &names) { m_excludedNames = names; }

bool PluginFilter::findPluginFiles(const QList<QByteArray> &folders, QList<QByteArray> *out, bool vst2)
{
    if (!out || folders.isEmpty())
        return false;
    for (const QByteArray &folder : folders) {
        // Reset comes before the empty check, so a skipped folder does not carry over the previous
        // folder's filters and exclusions.
        m_search.reset();
        if (folder.isEmpty())
            continue;
        if (vst2) {
            // Exclusions are compared byte for byte with the folders the walk meets, so they are
            // built from the folder text as given: "C:/VST" gives "C:/VST/Reverb".
            const QByteArray base = folder.endsWith('/') ? folder : folder + '/';
            for (const QByteArray &effect : effectFolders())
                m_search.addExcludedFolder(base + effect);
            m_search.addExtension("dll");
        } else {
            m_search.addExtension("vst3");
        }
        // With unique names set, the search itself keeps out a second file of the same name
        // (without extension) within one folder tree; addUnique repeats that test across the
        // folders.
        if (m_search.search(folder, 0, true))
            collect(m_search, out, vst2);
    }
    return true;
}

bool PluginFilter::collect(const CFileSearch &search, QList<QByteArray> *out, bool vst2) const
{
    const int filter = search.findFilter(vst2 ? "dll" : "vst3");
    if (filter < 0 || !out)
        return false;
    const int count = search.foundCount(filter);
    QByteArray path;
    for (int i = 0; i < count; ++i) {
        search.getFound(filter, i, &path);
        if (!isExcluded(path) && passesNotSynthList(path))
            addUnique(path, out);
    }
    return true;
}

bool PluginFilter::isExcluded(const QByteArray &path) const
{
    const QByteArray fileName = fileNameOf(path);
    if (fileName.isNull())
        return true;
    return m_excludedNames.contains(fileName);
}

bool PluginFilter::passesNotSynthList(const QByteArray &path) const
{
    const QByteArray fileName = fileNameOf(path);
    if (fileName.isNull())
        return false;
    QFile list(fromAnsi(m_notSynthListPath));
    if (m_notSynthListPath.isEmpty() || !list.open(QIODevice::ReadOnly))
        return true;
    while (!list.atEnd()) {
        // readLine(n) reads at most n - 1 bytes, so each piece holds at most 1022; a line of 2,000
        // bytes comes as pieces of 1022 and 978 bytes plus its line feed, each compared alone.
        QByteArray piece = list.readLine(kListPieceLength + 1);
        if (piece.isEmpty())
            break;
        const qsizetype lineFeed = piece.indexOf('\n');
        if (lineFeed >= 0)
            piece.truncate(lineFeed);
        // Lists written on Windows end their lines with CR LF.
        if (piece.endsWith('\r'))
            piece.chop(1);
        if (!piece.isEmpty() && piece == fileName)
            return false;
    }
    return true;
}

bool PluginFilter::appendNotSynth(const QByteArray &path)
{
    QByteArray name;
    QByteArray extension;
    if (m_notSynthListPath.isEmpty() || !splitPath(path, nullptr, nullptr, &name, &extension) || name.isEmpty())
        return false;
    QFile list(fromAnsi(m_notSynthListPath));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line = name + extension + '\n';
    // Both the write count and the error after close count, since bytes still buffered are only
    // written at close and a failure there shows in error().
    const bool written = list.write(line) == line.size();
    list.close();
    return written && list.error() == QFileDevice::NoError;
}

void PluginFilter::addUnique(const QByteArray &path, QList<QByteArray> *out) const
{
    QByteArray name;
    if (!out || path.isEmpty() || !splitPath(path, nullptr, nullptr, &name, nullptr) || name.isEmpty())
        return;
    // Names are compared without extension, so "Synth.dll" blocks a later "Synth.vst3"; the first
    // path kept wins.
    for (const QByteArray &entry : std::as_const(*out)) {
        QByteArray entryName;
        if (splitPath(entry, nullptr, nullptr, &entryName, nullptr) && entryName == name)
            return;
    }
    out->append(path);
}

QList<QByteArray> PluginFilter::knownInstrumentNames(const QByteArray &path) const
{
    QByteArray name;
    if (!splitPath(path, nullptr, nullptr, &name, nullptr) || name.isEmpty())
        return {};
    QList<QByteArray> names;
    for (const KnownInstrumentRow &row : m_knownInstruments) {
        if (row.fileName == name)
            names += row.shownNames;
    }
    return names;
}
