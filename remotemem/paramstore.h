#pragma once
// The editor's whole memory of templates: banks of 50 templates of 12 knobs,
// the global flags and the name of the open file. A plain single-owner
// structure with neither locks nor notification: RemoteMemAPI owns the only
// instance in the editor and adds both.
//
// Banks are held by pointer and only ever appended, so a bank index and the
// bank object behind it stay valid for the life of the store.

#include "remotemem/bankdata.h"

#include <memory>
#include <vector>

class ParamStore
{
public:
    static constexpr int InitialBankCount = 6;

    ParamStore();
    ~ParamStore();
    ParamStore(const ParamStore &) = delete;
    ParamStore &operator=(const ParamStore &) = delete;

    // Appends a bank (available) and returns its index.
    int addBank();
    int bankCount() const { return int(m_banks.size()); }
    BankData *bank(int i);
    const BankData *bank(int i) const;

    // Writes report whether they changed anything.
    bool setValue(const MemAddress &address, int v);
    bool setString(const MemAddress &address, const QString &text);
    // The stored value of an integer address, none for any other address.
    const BoundedInt *getValue(const MemAddress &address) const;
    // A copy of the stored text; empty when the address names none.
    QString getString(const MemAddress &address) const;

    bool isOnline() const { return m_isOnline.value() == 1; }
    bool setOnline(int v) { return m_isOnline.set(v); }
    bool isTransmitEnabled() const { return m_transmitEnabled; }
    void setTransmitEnabled(bool flag) { m_transmitEnabled = flag; }

    // A copy; a default template when the bank or template does not exist.
    TemplateData getTemplate(int bank, int templateIndex) const;

    // Template 49 of the factory bank (bank 8) without its names and with
    // control type 0: what "initialise template" puts in place.
    void loadInitialTemplate();
    const TemplateData &initialTemplate() const { return m_initialTemplate; }
    // The factory bank's template 49 cleaned as for the initial template;
    // the reference the edit buffer is compared with when it is stored.
    TemplateData referenceTemplate() const;
    bool initializeTemplate(int bank, int templateIndex);
    // The target becomes a copy of the source and is marked available.
    void copyBank(int source, int target);
    bool copyTemplate(int sourceBank, int sourceTemplate, int targetBank, int targetTemplate);
    bool swapTemplates(int bankA, int templateA, int bankB, int templateB);
    bool swapKnobs(int bankA, int templateA, int knobA, int bankB, int templateB, int knobB);

    enum { FactoryBank = 8, InitialTemplateSource = 49 };

private:
    BoundedInt m_fileEditFlag{0, 1, 0};
    BoundedInt m_libraryEditFlag{0, 1, 0};
    BoundedInt m_bankEditFlag{0, 1, 0};
    TemplateData m_initialTemplate;
    std::vector<std::unique_ptr<BankData>> m_banks;
    QString m_fileName;
    BoundedInt m_isOnline{0, 1, 0};
    bool m_transmitEnabled = true;
};
