/*
 * Holds the four address components and fills them directly, from a single name, or from a slash
 * path, resolving names through the optional AddressTransTable. Named resolution first applies the
 * levels given as other than -1. It then places the looked-up value at the level the name belongs
 * to and clears the levels below. The classification queries test each component on its own.
 */
#include "remotemem/memaddress.h"

#include "remotemem/addresstranstable.h"

#include <QStringList>

MemAddress::MemAddress(const AddressTransTable *table) : m_table(table) {}

MemAddress::MemAddress(int bank, int templateIndex, int element, int attribute)
    : m_bank(bank), m_templateIndex(templateIndex), m_element(element), m_attribute(attribute)
{
}

int MemAddress::component(int i) const
{
    switch (i) {
    case 0: return m_bank;
    case 1: return m_templateIndex;
    case 2: return m_element;
    case 3: return m_attribute;
    default: return -1;
    }
}

void MemAddress::update(int bank, int templateIndex, int element, int attribute)
{
    if (bank != -1)
        m_bank = bank;
    if (templateIndex != -1)
        m_templateIndex = templateIndex;
    if (element != -1)
        m_element = element;
    if (attribute != -1)
        m_attribute = attribute;
}

int MemAddress::lookup(const QString &name) const
{
    if (!m_table || name.isEmpty())
        return -1;
    return m_table->value(name);
}

void MemAddress::setByName(int bank, int templateIndex, int element, const QString &name)
{
    // The attribute is passed as -1 so that the old one survives when name is empty.
    update(bank, templateIndex, element, -1);
    if (name.isEmpty())
        return;
    // An unknown name gives -1, which then unsets whichever component it lands in.
    const int v = lookup(name);
    if (name == QLatin1String("fileName") || name == QLatin1String("isOnline")
        || name == QLatin1String("bankEditFlag") || name == QLatin1String("fileEditFlag")
        || name == QLatin1String("libraryEditFlag")) {
        // Global items live in the bank component. For example, "isOnline" sets bank to the
        // table's value and unsets the three lower levels.
        m_bank = v;
        m_templateIndex = -1;
        m_element = -1;
        m_attribute = -1;
    } else if (name == QLatin1String("templateName") || name == QLatin1String("controlType")
               || name == QLatin1String("vstiName")) {
        m_element = v;
        m_attribute = -1;
    } else if (name == QLatin1String("bankAvailableFlag")
               || name == QLatin1String("currentTemplateNumber")) {
        m_templateIndex = v;
        m_element = -1;
        m_attribute = -1;
    } else {
        m_attribute = v;
    }
}

void MemAddress::setByPath(int bank, int templateIndex, const QString &path, int attribute)
{
    update(bank, templateIndex, -1, attribute);
    if (path.isEmpty())
        return;
    // Empty parts are skipped, so "/knobA1//displayName/" gives the same two parts as
    // "knobA1/displayName". A path made only of slashes leaves the given attribute in place.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return;
    m_element = lookup(parts.first());
    // With one part, first and last are the same name, so element and attribute both come from it
    // and the attribute argument is replaced.
    m_attribute = lookup(parts.last());
}

bool MemAddress::isText() const
{
    return m_element == TemplateName || m_element == VstiName || m_attribute == DisplayName
           || m_attribute == RemoteNumber;
}

bool MemAddress::isInteger() const
{
    return m_attribute == CcNumber || m_attribute == DisplayFormat || m_element == ControlType
           || m_templateIndex == BankAvailableFlag || m_templateIndex == CurrentTemplateNumber
           || m_bank == BankEditFlag || m_bank == FileEditFlag || m_bank == OnlineFlag;
}

bool MemAddress::isStateItem() const
{
    return m_bank == BankEditFlag || m_bank == FileName || m_bank == FileEditFlag
           || m_bank == OnlineFlag || m_templateIndex == BankAvailableFlag;
}

QString MemAddress::knobName(int knob)
{
    // Columns A to D vary fastest, so index 5 is knobB2 and index 8 is knobA3.
    static const char *const names[KnobCount] = {"knobA1", "knobB1", "knobC1", "knobD1",
                                                 "knobA2", "knobB2", "knobC2", "knobD2",
                                                 "knobA3", "knobB3", "knobC3", "knobD3"};
    if (knob < 0 || knob >= KnobCount)
        return QString();
    return QString::fromLatin1(names[knob]);
}
