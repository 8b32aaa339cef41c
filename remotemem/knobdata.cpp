/*
 * Checks knob edits, with each setter reporting whether the stored text changed, and compares
 * knobs by their values.
 */
#include "remotemem/knobdata.h"

#include <utility>

QString KnobData::noAssignment()
{
    return QStringLiteral("204143dff").rightJustified(RemoteNumberLength, QLatin1Char('0'));
}

KnobData::KnobData() : m_remoteNumber(noAssignment()) {}

bool KnobData::setDisplayName(const QString &text)
{
    if (text.size() > DisplayNameLength || text == m_displayName)
        return false;
    m_displayName = QString(text); // see the copy-assignment
    return true;
}

bool KnobData::setRemoteNumber(const QString &text)
{
    QString lower = text.toLower();
    // The length and equality checks see the lowered text, so writing "ABC" over a stored "abc" is
    // refused as no change.
    if (lower.size() > RemoteNumberLength || lower == m_remoteNumber)
        return false;
    m_remoteNumber = std::move(lower);
    return true;
}

bool KnobData::operator==(const KnobData &o) const
{
    // The CC number and the display format are compared by value alone, so knobs that differ only
    // in range are equal.
    return m_displayName == o.m_displayName
           && BoundedInt::valueEquals(m_displayFormat, o.m_displayFormat)
           && BoundedInt::valueEquals(m_ccNumber, o.m_ccNumber) && m_remoteNumber == o.m_remoteNumber;
}
