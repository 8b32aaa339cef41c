/*
 * Turns the pipe-separated table texts into row lists and builds the built-in set from Qt
 * resources. rowsOf does the shared line work and each parse function keeps or drops rows by its
 * own field rules; builtIn parses the three resources on its first call and hands out the same
 * tables afterwards.
 */
#include "plugindatatables.h"

#include <QFile>

namespace {

// The rows of a table text, each split into its fields.
QList<QList<QByteArray>> rowsOf(const QByteArray &text)
{
    QList<QList<QByteArray>> rows;
    const QList<QByteArray> lines = text.split('\n');
    for (QByteArray line : lines) {
        // A line ending in CR LF keeps its CR after the split on LF; without the chop the last
        // field would carry it.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        rows.append(line.split('|'));
    }
    return rows;
}

QByteArray resource(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QList<HostRow> PluginDataTables::parseHostTable(const QByteArray &text)
{
    QList<HostRow> hosts;
    for (const QList<QByteArray> &fields : rowsOf(text)) {
        // A row needs exactly four fields, so "a|b|c" or a row with a fifth field is dropped, as
        // is one with an empty folder name or suffix.
        if (fields.size() != 4 || fields[0].isEmpty() || fields[3].isEmpty())
            continue;
        hosts.append({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]),
                      QString::fromUtf8(fields[3])});
    }
    return hosts;
}

QList<KnownInstrumentRow> PluginDataTables::parseKnownInstruments(const QByteArray &text)
{
    QList<KnownInstrumentRow> rows;
    for (const QList<QByteArray> &fields : rowsOf(text)) {
        if (fields[0].isEmpty())
            continue;
        KnownInstrumentRow row{fields[0], fields.mid(1)};
        // Empty shown names, as in "Synth||Pad", are dropped; a row left with none shows its file
        // name.
        row.shownNames.removeAll(QByteArray());
        if (row.shownNames.isEmpty())
            row.shownNames.append(row.fileName);
        rows.append(row);
    }
    return rows;
}

QList<SharedComponentRow> PluginDataTables::parseSharedComponents(const QByteArray &text)
{
    QList<SharedComponentRow> rows;
    for (const QList<QByteArray> &fields : rowsOf(text)) {
        if (!fields[0].isEmpty())
            rows.append({QString::fromUtf8(fields[0])});
    }
    return rows;
}

const PluginDataTables &PluginDataTables::builtIn()
{
    static const PluginDataTables tables{
        parseHostTable(resource(":/plugindb/hosttable.txt")),
        parseKnownInstruments(resource(":/plugindb/knowninstruments.txt")),
        parseSharedComponents(resource(":/plugindb/sharedcomponents.txt")),
    };
    return tables;
}
