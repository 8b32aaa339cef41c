/*
 * Builds the text and tool tip of a knob's small display; knobCaption picks the CC caption or the
 * remote caption.
 */
#include "ui/knobcaption.h"

#include "ui/appsupport.h"

#include <QWidget>

KnobCaption ccCaption(int ccNumber, const QString &displayName, const QWidget *fitTo)
{
    // The number is padded to three digits: CC 7 gives "CC007" on the first line.
    const QString prefix = QString::asprintf("CC%03d\n", ccNumber);
    if (!fitTo)
        return {prefix + displayName, QString()};
    const QString elided = elideText(displayName, fitTo, fitTo->width());
    // The tool tip stays empty when elision left the name unchanged.
    return {prefix + elided, elided == displayName ? QString() : displayName};
}

KnobCaption remoteCaption(const QStringList &path, const QWidget *fitTo)
{
    // With a non-empty path fitTo must not be null, since its width is read.
    const QString shown = path.isEmpty() ? QString() : elideText(path.last(), fitTo, fitTo->width());
    const QString whole = path.join(QStringLiteral(" - "));
    return {shown, whole == shown ? QString() : whole};
}

std::optional<KnobCaption> knobCaption(bool otherHost, int controlType, int ccNumber, const QString &displayName,
                                       const std::function<QStringList()> &remotePath, const QWidget *fitTo)
{
    if (otherHost)
        return ccCaption(ccNumber, displayName, nullptr);
    if (controlType == 0)
        return remoteCaption(remotePath(), fitTo);
    if (controlType == 1)
        return ccCaption(ccNumber, displayName, fitTo);
    return std::nullopt;
}
