#pragma once
// Picks the plug-in files the scan hands to the analyser: collects the
// plug-in files of a list of folders, skipping the effect-category folders
// right below each VST2 folder, files of the current database entries, files
// on the not-a-synth list, and files whose name (without extension) was
// already collected. Owns the not-a-synth list "NotSynthList.txt" and answers
// from the known-instrument table. Works on 8-bit paths.

#include "filesearch.h"
#include "plugindatatables.h"

#include <QByteArray>
#include <QList>

class PluginFilter
{
public:
    // The list file lies in folder; with an empty folder text there is none.
    explicit PluginFilter(const QByteArray &folder,
                          const QList<KnownInstrumentRow> &knownInstruments =
                              PluginDataTables::builtIn().knownInstruments);

    void setExcludedNames(const QList<QByteArray> &names);

    // Collects the plug-in files ("dll" for VST2, else "vst3") of the folders
    // into out. False when out is null or there are no folders.
    bool findPluginFiles(const QList<QByteArray> &folders, QList<QByteArray> *out, bool vst2);
    // Filters the files a finished search found into out; false when the
    // search has no filter for the extension.
    bool collect(const CFileSearch &search, QList<QByteArray> *out, bool vst2) const;

    // True when the path is empty, cannot be split, or its file name is one
    // of the excluded names.
    bool isExcluded(const QByteArray &path) const;
    // False when the path cannot be split or its file name is on the list;
    // true otherwise, also when there is no readable list.
    bool passesNotSynthList(const QByteArray &path) const;
    // Appends the path's file name to the list. False when nothing was
    // written: no list, a path without a name, or a list that cannot be
    // written to.
    bool appendNotSynth(const QByteArray &path);
    // Appends the path unless it is unusable or out already holds a file of
    // the same name (without extension).
    void addUnique(const QByteArray &path, QList<QByteArray> *out) const;
    // The instrument names the known-instrument table shows for the path's
    // file name; empty when it has none.
    QList<QByteArray> knownInstrumentNames(const QByteArray &path) const;

    QByteArray notSynthListPath() const { return m_notSynthListPath; }

    // The effect-category folders skipped right below each VST2 folder.
    static const QList<QByteArray> &effectFolders();

private:
    QByteArray m_notSynthListPath;
    QList<QByteArray> m_excludedNames;
    QList<KnownInstrumentRow> m_knownInstruments;
    CFileSearch m_search;
};
