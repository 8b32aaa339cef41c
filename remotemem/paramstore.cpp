/*
 * Holds the editor's banks and global flags, and routes every read and write by the address's bank
 * field. The four flag banks go to the store's own bounded integers, the file name goes to its own
 * string, and any other bank index goes to the BankData at that index. The copy and swap
 * operations check their indices and compare before writing, so they return false when nothing
 * would change.
 */
#include "remotemem/paramstore.h"

#include <utility>

ParamStore::ParamStore()
{
    for (int i = 0; i < InitialBankCount; ++i)
        addBank();
    // Bank 0 stays available; banks 1 to 5 start unavailable.
    for (int i = 1; i < InitialBankCount; ++i)
        m_banks[size_t(i)]->setBankAvailableFlag(0);
}

ParamStore::~ParamStore() = default;

int ParamStore::addBank()
{
    m_banks.push_back(std::make_unique<BankData>(1));
    return int(m_banks.size()) - 1;
}

BankData *ParamStore::bank(int i)
{
    // An out-of-range index gives null, which setters turn into false and getters into empty
    // results.
    return i >= 0 && i < bankCount() ? m_banks[size_t(i)].get() : nullptr;
}

const BankData *ParamStore::bank(int i) const
{
    return i >= 0 && i < bankCount() ? m_banks[size_t(i)].get() : nullptr;
}

bool ParamStore::setValue(const MemAddress &address, int v)
{
    switch (address.bank()) {
    case MemAddress::OnlineFlag: return m_isOnline.set(v);
    case MemAddress::FileEditFlag: return m_fileEditFlag.set(v);
    case MemAddress::LibraryEditFlag: return m_libraryEditFlag.set(v);
    case MemAddress::BankEditFlag: return m_bankEditFlag.set(v);
    // Any other negative bank falls through to bank(), which rejects it.
    default: break;
    }
    if (BankData *b = bank(address.bank()))
        return b->setValue(address, v);
    return false;
}

bool ParamStore::setString(const MemAddress &address, const QString &text)
{
    if (address.isFileName()) {
        // Reported as a change even for the same text, so its observers hear
        // of every open and save.
        m_fileName = QString(text); // see KnobData's copy-assignment
        return true;
    }
    if (BankData *b = bank(address.bank()))
        return b->setString(address, text);
    return false;
}

const BoundedInt *ParamStore::getValue(const MemAddress &address) const
{
    switch (address.bank()) {
    case MemAddress::OnlineFlag: return &m_isOnline;
    case MemAddress::FileEditFlag: return &m_fileEditFlag;
    case MemAddress::LibraryEditFlag: return &m_libraryEditFlag;
    case MemAddress::BankEditFlag: return &m_bankEditFlag;
    default: break;
    }
    if (const BankData *b = bank(address.bank()))
        return b->getValue(address);
    return nullptr;
}

QString ParamStore::getString(const MemAddress &address) const
{
    if (address.isFileName())
        return m_fileName;
    if (const BankData *b = bank(address.bank())) {
        // A bank with no string at the address also gives an empty string.
        if (const QString *s = b->getString(address))
            return *s;
    }
    return QString();
}

TemplateData ParamStore::getTemplate(int bankIndex, int templateIndex) const
{
    if (const BankData *b = bank(bankIndex))
        return b->getTemplate(templateIndex);
    return TemplateData();
}

TemplateData ParamStore::referenceTemplate() const
{
    // Bank 8 exists only after at least three banks are added to the initial six; until then this
    // is a default template with the same clearing applied.
    TemplateData t = getTemplate(FactoryBank, InitialTemplateSource);
    t.setTemplateName(QString());
    t.setVstiName(QString());
    t.setControlType(BoundedInt(0, 1, 0));
    return t;
}

void ParamStore::loadInitialTemplate()
{
    // A snapshot: initializeTemplate copies what was captured at the last call, not the factory
    // bank's current contents.
    m_initialTemplate = referenceTemplate();
}

bool ParamStore::initializeTemplate(int bankIndex, int templateIndex)
{
    if (BankData *b = bank(bankIndex))
        return b->setTemplate(m_initialTemplate, templateIndex);
    return false;
}

void ParamStore::copyBank(int source, int target)
{
    BankData *s = bank(source);
    BankData *t = bank(target);
    if (!s || !t)
        return;
    // Copying a bank onto itself skips the assignment but still marks the bank available.
    if (s != t)
        *t = *s;
    t->setBankAvailableFlag(1);
}

static bool validTemplate(int t)
{
    return t >= 0 && t < BankData::TemplateCount;
}

bool ParamStore::copyTemplate(int sourceBank, int sourceTemplate, int targetBank, int targetTemplate)
{
    BankData *s = bank(sourceBank);
    BankData *t = bank(targetBank);
    if (!s || !t || !validTemplate(sourceTemplate) || !validTemplate(targetTemplate))
        return false;
    const TemplateData &from = s->templateAt(sourceTemplate);
    TemplateData &to = t->templateAt(targetTemplate);
    // An identical target counts as no change and is left untouched.
    if (from == to)
        return false;
    to = from;
    return true;
}

bool ParamStore::swapTemplates(int bankA, int templateA, int bankB, int templateB)
{
    BankData *a = bank(bankA);
    BankData *b = bank(bankB);
    if (!a || !b || !validTemplate(templateA) || !validTemplate(templateB))
        return false;
    TemplateData &ta = a->templateAt(templateA);
    TemplateData &tb = b->templateAt(templateB);
    if (ta == tb)
        return false;
    // Works across banks or within one; naming the same slot twice compares equal and returns
    // false above.
    std::swap(ta, tb);
    return true;
}

bool ParamStore::swapKnobs(int bankA, int templateA, int knobA, int bankB, int templateB, int knobB)
{
    BankData *a = bank(bankA);
    BankData *b = bank(bankB);
    if (!a || !b || !validTemplate(templateA) || !validTemplate(templateB) || knobA < 0
        || knobA >= TemplateData::KnobCount || knobB < 0 || knobB >= TemplateData::KnobCount)
        return false;
    TemplateData &ta = a->templateAt(templateA);
    TemplateData &tb = b->templateAt(templateB);
    // Copies, not references: with both knobs in one template, the first setKnob would otherwise
    // change what the second one reads.
    const KnobData ka = ta.knob(knobA);
    const KnobData kb = tb.knob(knobB);
    if (ka == kb)
        return false;
    ta.setKnob(kb, knobA);
    tb.setKnob(ka, knobB);
    return true;
}
