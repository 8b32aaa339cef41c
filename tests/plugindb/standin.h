#pragma once
// Scripts for the stand-in analyser (tools/analyser) and its run log.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

#include <optional>

struct StandInScript {
    int exitCode = 0;
    int sleepMs = 0;
    bool crash = false;
    std::optional<QByteArray> result;
    std::optional<QByteArray> structure;

    QByteArray text() const
    {
        QByteArray text = "exit " + QByteArray::number(exitCode) + "\n";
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
