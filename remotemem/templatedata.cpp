/*
 * Holds one template's values and routes reads and writes to them, either through the named
 * setters or by a MemAddress that picks the template name, the plug-in name, the control type or
 * one field of one knob. Every setter reports whether it changed something: the name and
 * control-type setters compare first and return false on an equal value, while the address-based
 * setters pass on the stored field's own answer. Lookups by address return pointers rather than
 * copies, with nullptr when the address names no field of that kind.
 */
#include "remotemem/templatedata.h"

TemplateData::TemplateData() = default;

bool TemplateData::setTemplateName(const QString &text)
{
    if (text == m_templateName)
        return false;
    m_templateName = QString(text); // see KnobData's copy-assignment
    return true;
}

bool TemplateData::setVstiName(const QString &text)
{
    if (text == m_vstiName)
        return false;
    m_vstiName = QString(text);
    return true;
}

bool TemplateData::setControlType(const BoundedInt &controlType)
{
    // Equality here is judged by valueEquals, the same test operator== uses, so a call that
    // reports false assigns nothing.
    if (BoundedInt::valueEquals(controlType, m_controlType))
        return false;
    m_controlType = controlType;
    return true;
}

KnobData TemplateData::knob(int i) const
{
    if (i < 0 || i >= KnobCount)
        return KnobData();
    return m_knobs[size_t(i)];
}

bool TemplateData::setKnob(const KnobData &knob, int i)
{
    // Unlike the name setters, an in-range write reports true even when the knob already held the
    // same data.
    if (i < 0 || i >= KnobCount)
        return false;
    m_knobs[size_t(i)] = knob;
    return true;
}

bool TemplateData::setValue(const MemAddress &address, int v)
{
    // A CC number or display format belongs to a knob; with any other
    // element such a write is refused rather than taken as the control type.
    if (address.isCcNumber() || address.isDisplayFormat()) {
        if (!address.isKnob())
            return false;
        KnobData &k = m_knobs[size_t(address.element())];
        // The knob is changed in place through the reference, and the result is whatever that
        // field's own set reports.
        return address.isCcNumber() ? k.ccNumber().set(v) : k.displayFormat().set(v);
    }
    // Reached only for addresses that are neither a CC number nor a display format, so a knob
    // address never ends up setting the control type.
    if (address.isControlType())
        return m_controlType.set(v);
    return false;
}

bool TemplateData::setString(const MemAddress &address, const QString &text)
{
    if (address.isTemplateName())
        return setTemplateName(text);
    if (address.isVstiName())
        return setVstiName(text);
    // A knob address that names neither string field falls through and yields false.
    if (address.isKnob()) {
        KnobData &k = m_knobs[size_t(address.element())];
        if (address.isDisplayName())
            return k.setDisplayName(text);
        if (address.isRemoteNumber())
            return k.setRemoteNumber(text);
    }
    return false;
}

const BoundedInt *TemplateData::getValue(const MemAddress &address) const
{
    if (address.isKnob()) {
        const KnobData &k = m_knobs[size_t(address.element())];
        if (address.isCcNumber())
            return &k.ccNumber();
        if (address.isDisplayFormat())
            return &k.displayFormat();
        // A knob address that names neither integer field, such as a display name, yields nullptr
        // and never falls through to the control type.
        return nullptr;
    }
    if (address.isControlType())
        return &m_controlType;
    return nullptr;
}

const QString *TemplateData::getString(const MemAddress &address) const
{
    if (address.isTemplateName())
        return &m_templateName;
    if (address.isVstiName())
        return &m_vstiName;
    if (address.isKnob()) {
        const KnobData &k = m_knobs[size_t(address.element())];
        if (address.isDisplayName())
            return &k.displayName();
        if (address.isRemoteNumber())
            return &k.remoteNumber();
    }
    return nullptr;
}

bool TemplateData::operator==(const TemplateData &o) const
{
    // The control type is compared with valueEquals, as in setControlType, so equality agrees with
    // what that setter treats as a change.
    if (m_templateName != o.m_templateName || !BoundedInt::valueEquals(m_controlType, o.m_controlType)
        || m_vstiName != o.m_vstiName)
        return false;
    for (int i = 0; i < KnobCount; ++i) {
        if (m_knobs[size_t(i)] != o.m_knobs[size_t(i)])
            return false;
    }
    return true;
}
