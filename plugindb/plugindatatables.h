#pragma once
// The data the plug-in database is supplied with: the table of host
// applications, the known-instrument table and the shared-component rows.
// The built-in tables are compiled-in text resources with one row a line, so
// rows can be added without touching code; tests hand in their own.
//
// Row formats (fields separated by "|", blank lines and lines starting with
// "#" skipped):
//   host table:        folder name|host key|executable name|list-file suffix
//                      (an empty key or executable name takes the folder
//                      name; a row without a suffix is dropped)
//   known instruments: plug-in file name without extension[|shown name...]
//                      (without shown names the row shows its own text)
//   shared components: shown instrument name

#include <QByteArray>
#include <QList>
#include <QString>

struct HostRow {
    QString folderName;
    QString hostKey;
    QString exeName;
    QString listSuffix;
};

struct KnownInstrumentRow {
    QByteArray fileName;          // 8-bit, without extension
    QList<QByteArray> shownNames; // 8-bit, in order
};

struct SharedComponentRow {
    QString shownName;
};

struct PluginDataTables {
    QList<HostRow> hosts;
    QList<KnownInstrumentRow> knownInstruments;
    QList<SharedComponentRow> sharedComponents;

    // The tables compiled into the editor.
    static const PluginDataTables &builtIn();

    static QList<HostRow> parseHostTable(const QByteArray &text);
    static QList<KnownInstrumentRow> parseKnownInstruments(const QByteArray &text);
    static QList<SharedComponentRow> parseSharedComponents(const QByteArray &text);
};
