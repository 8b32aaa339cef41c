#pragma once
// Small helpers the windows share: where the editor keeps its data, where
// its executable (and the files installed beside it) lives, and fitting a
// name into a pixel width.

#include <QChar>
#include <QDir>
#include <QString>

#include <functional>

class QWidget;

// Appended to a name that had to be shortened. The editor's fonts draw
// this ligature code point as an ellipsis mark.
inline constexpr QChar kElideMark = QChar(0xFB02);

inline const QString kAppDataSubfolder = QStringLiteral("/Zorvik/TARV3_TARV5 Remote Editor 64bit");
inline const QString kAppDataFallback = QStringLiteral("/Application Data");

// The user's application-data folder for the editor (not created here).
QDir applicationDataDir();
// The folder of the running executable.
QDir executableDir();

// Tests point the two folders somewhere else; an empty path puts the real
// one back.
void setApplicationDataDirForTesting(const QString &path);
void setExecutableDirForTesting(const QString &path);

// The text unchanged when it fits into width pixels in the widget's font;
// otherwise its longest prefix that fits with kElideMark appended, or
// kElideMark alone. Whole code points are removed, so a character outside
// the basic plane is never cut in half. Only the text's start is read: a
// name that starts with a grapheme of thousands of code points, or with
// thousands of characters of no width, shows what fits of that start,
// bounded as textfit.h says, and the mark.
QString elideText(const QString &text, const QWidget *widget, int width);
// The same with any measure of a text's width in pixels under which
// appending to a text never makes it narrower.
QString elideText(const QString &text, const std::function<int(const QString &)> &measure, int width);

// What a row width pixels wide shows of a text in the widget's font, and a
// little more: trimmed or elided to the row (or to a narrower cell), it
// looks as the whole text does. Nothing limits a name a bank file holds, and a list
// lays out or copies all of each row. A text of no more characters than
// the row has pixels is kept whole.
QString visiblePart(const QString &text, const QWidget *widget, int width);
