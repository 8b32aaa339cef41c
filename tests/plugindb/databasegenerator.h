#pragma once
// A large plug-in database made for tests and benchmarks, written exactly
// as the editor writes one: a read of it for one host followed by a write
// gives the same bytes back. Each host holds instruments of a few hundred
// parameters in nested groups; the names carry the characters the writer
// escapes and some that are not ASCII. The plug-in files of the first host
// are made beside it with the time and size its entries name, so a read for
// that host takes every entry.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

struct GeneratedHost {
    QString name;
    double share = 1.0; // of the file's size
};

struct GeneratedDatabase {
    QByteArray bytes;
    int instruments = 0; // of the first host
    int parameters = 0;  // of the first host
};

namespace databasegenerator {

inline QByteArray escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'"')
            out += QLatin1String("&quot;");
        else
            out += c;
    }
    return out.toUtf8();
}

// The plug-in file behind instrument i, made once for the first host.
inline QString pluginFile(const QString &folder, int i, bool make)
{
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("Plugin%1.%2").arg(i / 4, 5, 10, QLatin1Char('0'))
                                                             .arg(i % 3 == 0 ? QStringLiteral("vst3") : QStringLiteral("dll")));
    if (make && !QFileInfo::exists(path)) {
        QDir().mkpath(folder);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray(1 + i % 17, 'p'));
            file.flush();
            file.setFileTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC).addSecs(i),
                             QFileDevice::FileModificationTime);
        }
    }
    return path;
}

} // namespace databasegenerator

// About totalBytes of database for the hosts, whose plug-in files live in
// pluginFolder.
inline GeneratedDatabase generateDatabase(const QString &pluginFolder, qint64 totalBytes,
                                          const QList<GeneratedHost> &hosts)
{
    using namespace databasegenerator;
    GeneratedDatabase result;
    QByteArray &out = result.bytes;
    out.reserve(totalBytes + totalBytes / 8);
    out += "<!DOCTYPE VSTiDatabase>\n<dawlist>\n";
    for (qsizetype h = 0; h < hosts.size(); ++h) {
        const bool first = h == 0;
        const qint64 end = out.size() + qint64(double(totalBytes) * hosts[h].share);
        out += "    <daw name=\"" + escaped(hosts[h].name) + "\">\n";
        for (int i = 0; out.size() < end; ++i) {
            const QString plugin = pluginFile(pluginFolder, i, first);
            const QFileInfo info(plugin);
            const QString name = QStringLiteral("Synth %1%2").arg(i, 5, 10, QLatin1Char('0'))
                                     .arg(i % 5 == 0 ? QStringLiteral(" \u00e9 & <Co>") : QString());
            out += "        <vsti name=\"" + escaped(name) + "\" path=\"" + escaped(QDir::toNativeSeparators(plugin))
                   + "\" time=\"" + (first ? info.lastModified().toString(Qt::ISODate).toUtf8() : "2020-01-01T00:00:00")
                   + "\" size=\"" + QByteArray::number(first ? info.size() : 1) + "\" version=\""
                   + (plugin.endsWith(QLatin1String(".vst3")) ? "3" : "2") + "\"";
            const int parameters = 100 + (i * 37) % 400;
            if (i % 11 == 10) {
                out += "/>\n"; // an instrument without parameters
            } else {
                out += ">\n";
                int id = 4201;
                // Ungrouped parameters first, then two levels of groups.
                for (int p = 0; p < parameters / 10; ++p, ++id, result.parameters += first)
                    out += "            <parameter id=\"0" + QByteArray::number(id).rightJustified(10, '0')
                           + "\" name=\"Macro " + QByteArray::number(p) + "\"/>\n";
                const int groups = 3 + i % 4;
                for (int g = 0; g < groups; ++g) {
                    out += "            <group name=\"" + escaped(QStringLiteral("Section %1 \"%2\"").arg(g).arg(i % 3))
                           + "\">\n";
                    for (int s = 0; s < 3; ++s) {
                        out += "                <group name=\"Part " + QByteArray::number(s) + "\">\n";
                        const int count = (parameters - parameters / 10) / (groups * 3);
                        for (int p = 0; p < count; ++p, ++id, result.parameters += first)
                            out += "                    <parameter id=\"0" + QByteArray::number(id).rightJustified(10, '0')
                                   + "\" name=\"" + escaped(QStringLiteral("Level %1 > %2").arg(p).arg(s)) + "\"/>\n";
                        out += "                </group>\n";
                    }
                    out += "            </group>\n";
                }
                out += "        </vsti>\n";
            }
            result.instruments += first;
        }
        out += "    </daw>\n";
    }
    out += "</dawlist>\n";
    return result;
}
