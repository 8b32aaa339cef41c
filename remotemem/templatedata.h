#pragma once
// One template: its name, control type, twelve knobs and plug-in name. The
// knobs sit in a fixed array so they never move while the template lives.

#include "remotemem/knobdata.h"
#include "remotemem/memaddress.h"

#include <array>

class TemplateData
{
public:
    static constexpr int KnobCount = 12;

    TemplateData();
    TemplateData(const TemplateData &) = default;
    TemplateData(TemplateData &&) = default;
    TemplateData &operator=(TemplateData &&) = default;
    // Copy, then move into place (see KnobData's copy-assignment).
    TemplateData &operator=(const TemplateData &o)
    {
        if (this != &o)
            *this = TemplateData(o);
        return *this;
    }

    const QString &templateName() const { return m_templateName; }
    const QString &vstiName() const { return m_vstiName; }
    const BoundedInt &controlType() const { return m_controlType; }

    // The store itself puts no limit on the two names; the keyboard's limits
    // are applied by the encoder and the editing controls.
    bool setTemplateName(const QString &text);
    bool setVstiName(const QString &text);
    // Takes the whole value (range included) when its value differs.
    bool setControlType(const BoundedInt &controlType);

    // A copy of knob i; a default knob for i outside 0..11.
    KnobData knob(int i) const;
    bool setKnob(const KnobData &knob, int i);
    const KnobData &knobAt(int i) const { return m_knobs[size_t(i)]; }

    // By address; the address's template is already chosen.
    bool setValue(const MemAddress &address, int v);
    bool setString(const MemAddress &address, const QString &text);
    const BoundedInt *getValue(const MemAddress &address) const;
    const QString *getString(const MemAddress &address) const;

    bool operator==(const TemplateData &o) const;
    bool operator!=(const TemplateData &o) const { return !(*this == o); }

private:
    QString m_templateName;
    BoundedInt m_controlType{0, 1, 0};
    std::array<KnobData, KnobCount> m_knobs;
    QString m_vstiName;
};
