#pragma once
// One bank: 50 templates in a fixed array, its availability flag and its
// current template number. The store holds banks by pointer, so a bank never
// moves while the store lives.

#include "remotemem/templatedata.h"

#include <array>

class BankData
{
public:
    static constexpr int TemplateCount = 50;

    explicit BankData(int bankAvailableFlag = 1);
    // Assignment copies the templates, the availability flag and the
    // current template number.

    // The template at the address's template index, none outside 0..49.
    TemplateData *templateFor(const MemAddress &address);
    const TemplateData *templateFor(const MemAddress &address) const;

    bool setValue(const MemAddress &address, int v);
    bool setString(const MemAddress &address, const QString &text);
    const BoundedInt *getValue(const MemAddress &address) const;
    const QString *getString(const MemAddress &address) const;

    // A copy; a default template for i outside 0..49.
    TemplateData getTemplate(int i) const;
    const TemplateData &templateAt(int i) const { return m_templates[size_t(i)]; }
    TemplateData &templateAt(int i) { return m_templates[size_t(i)]; }
    // False when the stored template is equal (or i is out of range).
    bool setTemplate(const TemplateData &t, int i);

    const BoundedInt &bankAvailableFlag() const { return m_bankAvailableFlag; }
    const BoundedInt &currentTemplateNumber() const { return m_currentTemplateNumber; }
    bool setBankAvailableFlag(int v);

private:
    std::array<TemplateData, TemplateCount> m_templates;
    BoundedInt m_bankAvailableFlag;
    BoundedInt m_currentTemplateNumber{0, 49, 0};
};
