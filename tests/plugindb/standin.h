#pragma once
// Scripts for the stand-in analyser (tools/analyser) and its run log.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

#include <optional>

#include <sys/types.h>

struct StandInScript {
    int exitCode = 0;
    int sleepMs = 0;
    bool crash = false;
    QByteArray spawnPidFile; // when set, a hanging child is started first
    std::optional<QByteArray> result;
    std::optional<QByteArray> structure;

    QByteArray text() const
    {
        QByteArray text = "exit " + QByteArray::number(exitCode) + "\n";
        if (!spawnPidFile.isEmpty())
            text += "spawn " + spawnPidFile + "\n";
        if (sleepMs > 0)
            text += "sleep " + QByteArray::number(sleepMs) + "\n";
        if (crash)
            text += "crash\n";
        if (result)
            text += "result " + QByteArray::number(result->size()) + "\n" + *result + "\n";
        if (structure)
            text += "structure " + QByteArray::number(structure->size()) + "\n" + *structure + "\n";
        return text;
    }

    static StandInScript exitingWith(int code, std::optional<QByteArray> result = std::nullopt)
    {
        StandInScript script;
        script.exitCode = code;
        script.result = std::move(result);
        return script;
    }
};

// One finished run of the stand-in as its log line tells it.
struct StandInRun {
    qint64 pid = 0;
    double start = 0;
    double end = 0;
    bool resultExisted = false;
    bool structureExisted = false;
    QStringList arguments;
};

struct StandInLog {
    QList<StandInRun> runs;
    QList<qint64> started; // every run that began, finished or not

    static StandInLog read(const QString &path)
    {
        StandInLog log;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return log;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields[0] == "start" && fields.size() >= 3) {
                log.started.append(fields[1].toLongLong());
            } else if (fields[0] == "run" && fields.size() >= 6) {
                StandInRun run;
                run.pid = fields[1].toLongLong();
                run.start = fields[2].toDouble();
                run.end = fields[3].toDouble();
                run.resultExisted = fields[4] == "1";
                run.structureExisted = fields[5] == "1";
                for (qsizetype i = 6; i < fields.size(); ++i)
                    run.arguments.append(QFile::decodeName(fields[i]));
                log.runs.append(run);
            }
        }
        return log;
    }

    // The plug-in file names of the finished runs, in order.
    QStringList pluginNames() const
    {
        QStringList names;
        for (const StandInRun &run : runs)
            names.append(run.arguments.value(0).section(QLatin1Char('/'), -1));
        return names;
    }
};

// True when the process has ended: gone, or a zombie waiting for its parent
// to reap it (an orphan's new parent may take its time).
inline bool processHasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) state ...": the state follows the last ")".
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const char state = close >= 0 && close + 2 < line.size() ? line[close + 2] : 'X';
    return state == 'Z' || state == 'X';
}

// The pid a stand-in wrote for the child it spawned; 0 when none is there.
inline qint64 spawnedChild(const QString &pidFile)
{
    QFile file(pidFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}
