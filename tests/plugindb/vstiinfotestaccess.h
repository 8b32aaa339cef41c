#pragma once
// Lets the tests set and read the state of VSTiInfo that its operations
// work on but do not expose.

#include "plugindb/plugindbtexts.h"
#include "plugindb/vstiinfo.h"

#include <QDomDocument>

struct VSTiInfoTestAccess {
    VSTiInfo &info;

    QMap<QString, QPair<QString, QString>> &hosts() { return info.m_hosts; }
    QString &dawName() { return info.m_dawName; }
    QDir &hostDir() { return info.m_hostDir; }
    QList<QDir> &vst2Dirs() { return info.m_vst2Dirs; }
    QList<QDir> &vst3Dirs() { return info.m_vst3Dirs; }
    QHash<QString, QList<ParameterEntry>> &parameterLists() { return info.m_parameterLists; }
    QHash<QString, QHash<QString, QStringList>> &parameterIndex() { return info.m_parameterIndex; }
    QHash<QString, VSTiDatabaseEntry> &database() { return info.m_database; }
    QStringList &vstiNames() { return info.m_vstiNames; }
    QList<AnalysedInstrument> &analysedInstruments() { return info.m_analysedInstruments; }
    QHash<QString, QByteArray> &exchangeStructures() { return info.m_exchangeStructures; }
    QHash<QString, QString> &pluginStructurePaths() { return info.m_pluginStructurePaths; }
    QStringList &pluginStructureNames() { return info.m_pluginStructureNames; }

    // Parses a structure text the way the analysis finish does.
    static bool parseStructure(const QByteArray &text, QDomDocument *document)
    {
        return VSTiInfo::parseXml(text, PluginDbText::kStructureXmlLimits, document);
    }

    // The bytes a write of the database at path would hold.
    QByteArray composedDatabase(const QString &path) { return info.databaseSave(path).compose(); }

    // Selects a host the way the analysis start does.
    void selectHost(const QString &key)
    {
        info.m_dawName = key;
        info.m_hostDir = info.hostDataDir(info.m_hosts.value(key).first);
    }
};
