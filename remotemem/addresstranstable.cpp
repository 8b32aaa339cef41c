/*
 * Builds the fixed name-to-value table once per instance from a static list of name and number
 * pairs; value() and names() only read it afterwards.
 */
#include "remotemem/addresstranstable.h"

AddressTransTable::AddressTransTable()
{
    // Which component a value lands in is decided by MemAddress, not here.
    static const struct {
        const char *name;
        int value;
    } entries[] = {
        {"bankName", 50},          {"knobA1", 0},
        {"knobB1", 1},             {"knobC1", 2},
        {"knobD1", 3},             {"knobA2", 4},
        {"knobB2", 5},             {"knobC2", 6},
        {"knobD2", 7},             {"knobA3", 8},
        {"knobB3", 9},             {"knobC3", 10},
        {"knobD3", 11},            {"templateName", 13},
        {"displayName", 0},        {"ccNumber", 1},
        {"displayFormat", 2},      {"remoteNumber", 3},
        {"vstiName", 15},          {"none", -1},
        {"isOnline", -2},          {"fileName", -4},
        {"bankEditFlag", -6},      {"fileEditFlag", -3},
        {"libraryEditFlag", -5},   {"bankAvailableFlag", 51},
        {"currentTemplateNumber", 52}, {"controlType", 14},
    };
    // Reserving for the row count lets every insert go without a rehash; all names differ, so the
    // table ends with one entry per row, and value() gives -1 both for "none" and for unknown
    // names.
    m_names.reserve(int(sizeof entries / sizeof entries[0]));
    for (const auto &e : entries)
        m_names.insert(QString::fromLatin1(e.name), e.value);
}

AddressTransTable::~AddressTransTable() = default;
