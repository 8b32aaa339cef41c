/*
 * Holds one bank: TemplateCount templates plus the bank-available flag and the current template
 * number. Address-based calls test the two bank-level addresses first, otherwise hand the address
 * to the template it indexes; addresses naming neither give false or nullptr.
 */
#include "remotemem/bankdata.h"

BankData::BankData(int bankAvailableFlag)
{
    // The available flag is bounded to 0 to 1 and starts at the given value.
    m_bankAvailableFlag.setRange(0, 1, bankAvailableFlag);
}

TemplateData *BankData::templateFor(const MemAddress &address)
{
    return address.isTemplateIndex() ? &m_templates[size_t(address.templateIndex())] : nullptr;
}

const TemplateData *BankData::templateFor(const MemAddress &address) const
{
    return address.isTemplateIndex() ? &m_templates[size_t(address.templateIndex())] : nullptr;
}

bool BankData::setValue(const MemAddress &address, int v)
{
    if (address.isBankAvailableFlag())
        return m_bankAvailableFlag.set(v);
    if (address.isCurrentTemplateNumber())
        return m_currentTemplateNumber.set(v);
    // Any other address goes to the template it indexes; one naming no template changes nothing
    // and returns false.
    if (TemplateData *t = templateFor(address))
        return t->setValue(address, v);
    return false;
}

bool BankData::setString(const MemAddress &address, const QString &text)
{
    if (TemplateData *t = templateFor(address))
        return t->setString(address, text);
    return false;
}

const BoundedInt *BankData::getValue(const MemAddress &address) const
{
    if (address.isBankAvailableFlag())
        return &m_bankAvailableFlag;
    if (address.isCurrentTemplateNumber())
        return &m_currentTemplateNumber;
    if (const TemplateData *t = templateFor(address))
        return t->getValue(address);
    return nullptr;
}

const QString *BankData::getString(const MemAddress &address) const
{
    if (const TemplateData *t = templateFor(address))
        return t->getString(address);
    return nullptr;
}

TemplateData BankData::getTemplate(int i) const
{
    // An out-of-range index, e.g. -1 or TemplateCount, yields a default-constructed template.
    if (i < 0 || i >= TemplateCount)
        return TemplateData();
    return m_templates[size_t(i)];
}

bool BankData::setTemplate(const TemplateData &t, int i)
{
    // False both for a bad index and for an identical template, so true means the slot was
    // replaced.
    if (i < 0 || i >= TemplateCount || m_templates[size_t(i)] == t)
        return false;
    m_templates[size_t(i)] = t;
    return true;
}

bool BankData::setBankAvailableFlag(int v)
{
    // An equal value returns false before set is reached.
    if (v == m_bankAvailableFlag.value())
        return false;
    return m_bankAvailableFlag.set(v);
}
