#include "ui/appsupport.h"

#include "platform/winshell.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QWidget>

#include <vector>

namespace {

QString &appDataOverride()
{
    static QString path;
    return path;
}

QString &executableOverride()
{
    static QString path;
    return path;
}

} // namespace

QDir applicationDataDir()
{
    if (!appDataOverride().isEmpty())
        return QDir(appDataOverride());
    wchar_t buffer[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, buffer)))
        return QDir(QString::fromWCharArray(buffer) + kAppDataSubfolder);
    return QDir(QDir::homePath() + kAppDataFallback + kAppDataSubfolder);
}

QDir executableDir()
{
    if (!executableOverride().isEmpty())
        return QDir(executableOverride());
    // Linux paths may be longer than the Windows limit: room for any path
    // the kernel gives out.
    std::vector<wchar_t> buffer(4096);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return QDir(QCoreApplication::applicationDirPath());
    return QDir(QFileInfo(QString::fromWCharArray(buffer.data(), int(length))).absolutePath());
}

void setApplicationDataDirForTesting(const QString &path) { appDataOverride() = path; }

void setExecutableDirForTesting(const QString &path) { executableOverride() = path; }

QString elideText(const QString &text, const QWidget *widget, int width)
{
    const QFontMetrics metrics(widget->font());
    return elideText(text, [&](const QString &t) { return metrics.horizontalAdvance(t); }, width);
}

QString elideText(const QString &text, const std::function<int(const QString &)> &measure, int width)
{
    QString result = text;
    if (measure(result) <= width)
        return result;
    const QString mark(kElideMark);
    do {
        // A surrogate pair is one character: its two halves go together.
        qsizetype cut = result.size() - 1;
        if (cut > 0 && result.at(cut).isLowSurrogate() && result.at(cut - 1).isHighSurrogate())
            --cut;
        result.truncate(cut);
    } while (!result.isEmpty() && measure(result + mark) > width);
    return result + mark;
}
