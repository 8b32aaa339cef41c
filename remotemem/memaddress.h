#pragma once
// The address of one value of the parameter memory: bank, template, element
// and attribute, -1 meaning unset, plus the (not owned) table through which
// names resolve.
//
//   bank          >= 0 a bank of the store; -2 isOnline, -3 fileEditFlag,
//                 -4 fileName, -5 libraryEditFlag, -6 bankEditFlag
//   templateIndex 0..49 a template; 50 bankName, 51 bankAvailableFlag,
//                 52 currentTemplateNumber
//   element       0..11 a knob (A1 B1 C1 D1 A2 ... D3); 13 templateName,
//                 14 controlType, 15 vstiName, 16 the device's reserved byte
//   attribute     0 displayName, 1 ccNumber, 2 displayFormat, 3 remoteNumber

#include <QString>

class AddressTransTable;

class MemAddress
{
public:
    enum GlobalItem {
        Unset = -1,
        OnlineFlag = -2,
        FileEditFlag = -3,
        FileName = -4,
        LibraryEditFlag = -5,
        BankEditFlag = -6,
    };
    enum BankItem {
        TemplateCount = 50,
        BankName = 50,
        BankAvailableFlag = 51,
        CurrentTemplateNumber = 52,
    };
    enum TemplateItem {
        KnobCount = 12,
        TemplateName = 13,
        ControlType = 14,
        VstiName = 15,
        ReservedByte = 16,
    };
    enum KnobItem {
        DisplayName = 0,
        CcNumber = 1,
        DisplayFormat = 2,
        RemoteNumber = 3,
    };

    explicit MemAddress(const AddressTransTable *table);
    MemAddress(int bank = -1, int templateIndex = -1, int element = -1, int attribute = -1);

    int bank() const { return m_bank; }
    int templateIndex() const { return m_templateIndex; }
    int element() const { return m_element; }
    int attribute() const { return m_attribute; }
    // 0 bank, 1 templateIndex, 2 element, 3 attribute; -1 for any other i.
    int component(int i) const;

    // Every argument that is not -1 replaces its component; an update can
    // never unset a component.
    void update(int bank, int templateIndex, int element, int attribute);

    const AddressTransTable *table() const { return m_table; }
    void setTable(const AddressTransTable *table) { m_table = table; }

    // The table's value for a name; -1 for an unknown or empty name, for
    // "none", and always without a table. Case-sensitive.
    int lookup(const QString &name) const;

    // Resolution of a named address without "/": the levels that are not -1
    // are set, then the name goes into the attribute, except that global
    // items, template fields and bank items move into their own component.
    void setByName(int bank, int templateIndex, int element, const QString &name);
    // Resolution of a path "knob/attribute": the first part gives the
    // element, the last the attribute (both from a single part).
    void setByPath(int bank, int templateIndex, const QString &path, int attribute);

    // Components only; the table is not compared.
    bool operator==(const MemAddress &o) const
    {
        return m_bank == o.m_bank && m_templateIndex == o.m_templateIndex
               && m_element == o.m_element && m_attribute == o.m_attribute;
    }
    bool operator!=(const MemAddress &o) const { return !(*this == o); }

    bool isBank(int b) const { return m_bank == b; }
    bool isTemplate(int t) const { return m_templateIndex == t; }
    bool isElement(int e) const { return m_element == e; }
    bool hasBank() const { return m_bank >= 0; }
    bool isEditBuffer() const { return m_bank == 0; }
    bool isEditBufferOrStoredBank() const { return isEditBufferOrStoredBank(m_bank); }
    static bool isEditBufferOrStoredBank(int bank) { return bank == 0 || bank == 1; }

    bool isOnlineFlag() const { return m_bank == OnlineFlag; }
    bool isFileEditFlag() const { return m_bank == FileEditFlag; }
    bool isFileName() const { return m_bank == FileName; }
    bool isLibraryEditFlag() const { return m_bank == LibraryEditFlag; }
    bool isBankEditFlag() const { return m_bank == BankEditFlag; }

    bool isBankAvailableFlag() const { return m_templateIndex == BankAvailableFlag; }
    bool isCurrentTemplateNumber() const { return m_templateIndex == CurrentTemplateNumber; }
    bool isTemplateIndex() const { return m_templateIndex >= 0 && m_templateIndex < TemplateCount; }

    bool isTemplateName() const { return m_element == TemplateName; }
    bool isControlType() const { return m_element == ControlType; }
    bool isVstiName() const { return m_element == VstiName; }
    bool isKnob() const { return m_element >= 0 && m_element < KnobCount; }

    bool isDisplayName() const { return m_attribute == DisplayName; }
    bool isCcNumber() const { return m_attribute == CcNumber; }
    bool isDisplayFormat() const { return m_attribute == DisplayFormat; }
    bool isRemoteNumber() const { return m_attribute == RemoteNumber; }

    // These three serve the code that decides what goes to or comes from the
    // keyboard, which never handles libraryEditFlag or fileName.
    bool isText() const;
    bool isInteger() const;
    bool isStateItem() const;

    // Matching levels of change notification.
    bool matchesBank(int b) const { return m_bank == b; }
    bool matchesTemplate(int b, int t) const { return m_bank == b && m_templateIndex == t; }
    bool matchesElement(int b, int t, int e) const
    {
        return m_bank == b && m_templateIndex == t && m_element == e;
    }

    // "knobA1" .. "knobD3" for 0..11, empty otherwise.
    static QString knobName(int knob);

private:
    int m_bank = -1;
    int m_templateIndex = -1;
    int m_element = -1;
    int m_attribute = -1;
    const AddressTransTable *m_table = nullptr;
};
