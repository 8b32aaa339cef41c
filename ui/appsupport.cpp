/*
 * Finds the editor's application-data folder and the executable's folder, and fits names into a
 * pixel width through textfit. Each folder has a function-local static override that the testing
 * setters fill; while it is empty, the real folder is looked up again on every call, and nothing
 * is cached. The widget forms of elideText and visiblePart measure with the widget's font with
 * antialiasing turned off, matching how the name widgets draw.
 */
#include "ui/appsupport.h"

#include "platform/winshell.h"
#include "widgets/editorfonts.h"
#include "widgets/textfit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QWidget>

#include <vector>

namespace {

// Holds the path a test set; an empty string means the real folder is used.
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
    // CSIDL_APPDATA is the user's roaming application-data folder. If the lookup fails, the home
    // folder stands in, so home /home/u gives /home/u/Application Data followed by
    // kAppDataSubfolder.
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
    // GetModuleFileNameW returns 0 on failure and the full buffer size when the path was cut
    // short. Both cases fall back to Qt's application folder instead of using a partial path.
    if (length == 0 || length >= buffer.size())
        return QDir(QCoreApplication::applicationDirPath());
    // Only length characters are read, and then the file name is dropped, so C:/Apps/editor.exe
    // gives C:/Apps.
    return QDir(QFileInfo(QString::fromWCharArray(buffer.data(), int(length))).absolutePath());
}

void setApplicationDataDirForTesting(const QString &path) { appDataOverride() = path; }

void setExecutableDirForTesting(const QString &path) { executableOverride() = path; }

namespace {

// The widgets that show the names draw text without antialiasing, which
// may give other widths than the widget's own font.
QFontMetrics drawnMetrics(const QWidget *widget) { return QFontMetrics(withoutAntialiasing(widget->font())); }

} // namespace

QString elideText(const QString &text, const QWidget *widget, int width)
{
    // The cut is measured with drawnMetrics, so it matches the text as drawn rather than the
    // widget's antialiased font.
    return textfit::fitted(text, width, QString(kElideMark), textfit::Cut::CodePoints,
                           textfit::advanceIn(drawnMetrics(widget)));
}

QString elideText(const QString &text, const std::function<int(const QString &)> &measure, int width)
{
    // The same fit, with the caller's measure used in place of the widget's font metrics.
    return textfit::fitted(text, width, QString(kElideMark), textfit::Cut::CodePoints, {measure, 0});
}

QString visiblePart(const QString &text, const QWidget *widget, int width)
{
    // A cheap test comes before any measuring: a 40-character name in a 200-pixel row is returned
    // at once.
    if (text.size() <= width)
        return text;
    return textfit::overflowingPrefix(text, width, textfit::advanceIn(drawnMetrics(widget)));
}
