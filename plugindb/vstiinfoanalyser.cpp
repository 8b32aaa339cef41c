// The external analyser: one process per plug-in file, its exit code and
// the result text it leaves behind.

#include "vstiinfo.h"

#include "pluginfilter.h"
#include "plugindbtexts.h"

#include "platform/ansistring.h"
#include "platform/safefile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <optional>

#include <signal.h>
#include <unistd.h>

using namespace PluginDbText;

namespace {

// How often a waiting run looks whether the scan is to stop.
constexpr int kStopCheckInterval = 100;
// How long a killed analyser is given to go away.
constexpr int kKillWait = 5000;

int readInt(QFile &file, bool &stop)
{
    bool ok = false;
    const int value = readResultLine(file, stop).toInt(&ok, 10);
    if (!ok) {
        stop = true;
        return 0;
    }
    return value;
}

} // namespace

QString readResultLine(QFile &file, bool &stop)
{
    if (stop)
        return {};
    if (file.atEnd()) {
        stop = true;
        return {};
    }
    QByteArray line = file.readLine();
    const qsizetype nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    QString text = fromAnsi(line);
    // The names end up in the database file. A character XML cannot carry
    // (a control character other than a blank, U+FFFE, U+FFFF) would be
    // written as it is and leave a file that no longer parses, and with it
    // every host's entries would be lost: such characters are dropped here.
    text.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0xFFFE
               || c.unicode() == 0xFFFF;
    });
    return text.trimmed();
}

void VSTiInfo::analysePlugin(const QString &pluginPath, bool isVst2, PluginFilter &filter)
{
    runAnalyser(m_analyserDir.absoluteFilePath(kAnalyserFile), pluginPath,
                m_dataDir.absoluteFilePath(kExchangeResultFile), m_dataDir.absoluteFilePath(kExchangeStructureFile),
                isVst2, filter);
}

bool VSTiInfo::recordByFileName(const QString &pluginPath, bool isVst2, PluginFilter &filter)
{
    const QByteArray path = toAnsi(pluginPath);
    const QList<QByteArray> names = filter.knownInstrumentNames(path);
    for (const QByteArray &name : names)
        m_analysedInstruments.append({name, path, isVst2, {}});
    return !names.isEmpty();
}

void VSTiInfo::bookFailure(const QString &pluginPath, bool isVst2, PluginFilter &filter)
{
    if (!recordByFileName(pluginPath, isVst2, filter))
        filter.appendNotSynth(toAnsi(pluginPath));
}

void VSTiInfo::runAnalyser(const QString &analyserPath, const QString &pluginPath, const QString &resultTextPath,
                           const QString &structurePath, bool isVst2, PluginFilter &filter)
{
    QFile::remove(resultTextPath);
    QFile::remove(structurePath);

    // The exchange files are the only way back: the analyser's own channels
    // go nowhere, so it can neither block on a full pipe nor wait for input.
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A process group of its own, so that killing it ends whatever it
    // started too: a plug-in's helper left running would hold the plug-in
    // and the exchange files long after the scan.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(analyserPath, {pluginPath, resultTextPath, structurePath});

    const QDeadlineTimer deadline(m_analyserTimeout.load());
    bool finished = false;
    bool stopped = false;
    for (;;) {
        const qint64 left = deadline.remainingTime();
        finished = process.waitForFinished(int(std::min<qint64>(left, kStopCheckInterval)));
        if (finished || process.state() == QProcess::NotRunning || deadline.hasExpired())
            break;
        if (stopRequested()) {
            stopped = true;
            break;
        }
    }
    if (!finished && process.state() != QProcess::NotRunning) {
        // The group is the analyser's own pid; its id stays reserved until
        // the analyser is reaped below, so no other group can be hit.
        const qint64 pid = process.processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        process.waitForFinished(kKillWait);
    }

    const QByteArray path8 = toAnsi(pluginPath);
    // The exchange structure text, read once when the first instrument needs
    // it; every instrument of the run shares this one copy.
    std::optional<QByteArray> structureText;
    if (stopped) {
        // The scan is being stopped: the plug-in is not at fault, book nothing.
    } else if (!finished || process.exitStatus() != QProcess::NormalExit) {
        bookFailure(pluginPath, isVst2, filter);
    } else {
        const int exitCode = process.exitCode();
        switch (exitCode) {
        case 0:
        case 2: {
            QFile result(resultTextPath);
            if (!result.open(QIODevice::ReadOnly) || result.size() == 0) {
                bookFailure(pluginPath, isVst2, filter);
                break;
            }
            bool stop = false;
            bool ok = false;
            const int count = readResultLine(result, stop).toInt(&ok, 10);
            if (!ok) {
                filter.appendNotSynth(path8);
                break;
            }
            for (int i = 0; i < count && !stop; ++i) {
                const QString name = readResultLine(result, stop);
                if (name.isEmpty())
                    continue;
                AnalysedInstrument record{toAnsi(name), path8, isVst2, {}};
                const int parameters = readInt(result, stop);
                for (int p = 0; p < parameters && !stop; ++p) {
                    AnalysedParameter parameter;
                    const quint32 id = quint32(readInt(result, stop));
                    parameter.remoteNumber = QString::number(id, 16).rightJustified(9, QLatin1Char('0'));
                    parameter.name = toAnsi(readResultLine(result, stop));
                    const int groups = readInt(result, stop);
                    for (int g = 0; g < groups && !stop; ++g)
                        parameter.groupNames.append(toAnsi(readResultLine(result, stop)));
                    record.parameters.append(parameter);
                }
                if (stop || name == kGeneric)
                    continue;

                if (!structureText) {
                    structureText.emplace();
                    if (readRegularFile(structurePath, kStructureMaxBytes, &*structureText) != FileReadResult::Read)
                        structureText->clear();
                }
                if (!structureText->isEmpty())
                    m_exchangeStructures.insert(name, *structureText);
                if (exitCode == 2) {
                    const QString beside =
                        QFileInfo(pluginPath).absolutePath() + QLatin1Char('/') + name + kStructureSuffix;
                    if (QFileInfo::exists(beside)) {
                        m_analysedInstruments.append(record);
                        m_pluginStructurePaths.insert(name, beside);
                        m_pluginStructureNames.append(name);
                    } else {
                        recordByFileName(pluginPath, isVst2, filter);
                    }
                } else {
                    m_analysedInstruments.append(record);
                }
            }
            if (stop)
                filter.appendNotSynth(path8);
            break;
        }
        case 1:
            recordByFileName(pluginPath, isVst2, filter);
            break;
        case 3:
        case 8:
            filter.appendNotSynth(path8);
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            bookFailure(pluginPath, isVst2, filter);
            break;
        default:
            break; // not booked: analysed again at the next scan
        }
    }

    QFile::remove(resultTextPath);
    QFile::remove(structurePath);
}
