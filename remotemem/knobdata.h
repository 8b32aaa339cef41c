#pragma once
// One knob of a template: display name, remote number, CC number and
// display format.

#include "remotemem/boundedint.h"

#include <QString>

class KnobData
{
public:
    static constexpr int DisplayNameLength = 15;
    static constexpr int RemoteNumberLength = 9;
    // The remote number that means "no assignment"; every knob starts with it.
    static QString noAssignment();

    KnobData();
    KnobData(const KnobData &) = default;
    KnobData(KnobData &&) = default;
    KnobData &operator=(KnobData &&) = default;
    // Copy-constructs, then moves into place. Texts are shared between
    // threads (the decoder writes them, the windows read copies); this way
    // every step of their reference counting is inline code that sanitizers
    // see, where a plain QString copy-assignment happens inside the Qt
    // library.
    KnobData &operator=(const KnobData &o)
    {
        if (this != &o)
            *this = KnobData(o);
        return *this;
    }

    const QString &displayName() const { return m_displayName; }
    const QString &remoteNumber() const { return m_remoteNumber; }
    const BoundedInt &ccNumber() const { return m_ccNumber; }
    const BoundedInt &displayFormat() const { return m_displayFormat; }
    BoundedInt &ccNumber() { return m_ccNumber; }
    BoundedInt &displayFormat() { return m_displayFormat; }

    // Refused (false) when longer than 15 characters or equal.
    bool setDisplayName(const QString &text);
    // Stored in lower case; refused when longer than 9 characters or equal.
    // A shorter text, even an empty one, is accepted.
    bool setRemoteNumber(const QString &text);

    bool operator==(const KnobData &o) const;
    bool operator!=(const KnobData &o) const { return !(*this == o); }

private:
    QString m_displayName;
    QString m_remoteNumber;
    BoundedInt m_ccNumber{0, 127, 0};
    BoundedInt m_displayFormat{0, 1, 0};
};
