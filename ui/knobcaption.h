#pragma once
// What a knob's small display says on the template page's LCD and in the
// library page's preview, and the tool tip that gives what did not fit.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

struct KnobCaption {
    QString text;
    // Empty when the text shows everything.
    QString toolTip;
};

// "CC" with the three-digit CC number, a line break and the display name.
// With a widget the name is shortened to the widget's width and the tool
// tip carries the whole name when it was; without one it is shown whole.
KnobCaption ccCaption(int ccNumber, const QString &displayName, const QWidget *fitTo);
// A remote-controlled knob: the parameter's own name (the last of its
// path) shortened to the widget's width, the whole path as the tool tip.
// An empty path (a number the plug-in does not have) shows nothing.
KnobCaption remoteCaption(const QStringList &path, const QWidget *fitTo);

// What a knob shows for the host and the template's control type: with the
// "Other" host its CC number and name, whole; otherwise, control type 0, its
// parameter's name (remotePath is asked only then), or, control type 1, its
// CC number and name, both fitted to the widget. Nothing for any other
// control type: the display keeps what it showed.
std::optional<KnobCaption> knobCaption(bool otherHost, int controlType, int ccNumber, const QString &displayName,
                                       const std::function<QStringList()> &remotePath, const QWidget *fitTo);
