#pragma once
// Helpers for the bank file tests: fill a bank with distinct values in every
// field, and describe a bank as text so two banks compare in one line.

#include "remotemem/remotememapi.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Every field of every template gets a value derived from the seed: names
// with non-ASCII letters, both control types and formats, CC numbers over
// the whole range and remote numbers of both cases.
inline void fillBank(RemoteMemAPI &api, int bank, int seed)
{
    api.beginUpdate();
    for (int t = 0; t < 50; ++t) {
        const int v = seed * 131 + t * 7;
        api.setString(MemAddress(bank, t, 13), QStringLiteral("T%1 Größe %2").arg(t).arg(seed).left(13));
        api.setString(MemAddress(bank, t, 15), QStringLiteral("Plug%1é").arg(v % 1000));
        api.setValue(MemAddress(bank, t, 14), v % 2);
        for (int k = 0; k < 12; ++k) {
            api.setString(MemAddress(bank, t, k, 0), QStringLiteral("K%1-%2 <&>").arg(k).arg(v % 97));
            api.setValue(MemAddress(bank, t, k, 1), (v + k * 11) % 128);
            api.setValue(MemAddress(bank, t, k, 2), (v + k) % 2);
            api.setString(MemAddress(bank, t, k, 3),
                          QStringLiteral("%1%2").arg(1 + k % 3).arg(uint(v * 2654435761u + k), 8, 16, QLatin1Char('0')));
        }
    }
    api.setValue(MemAddress(bank, 52), seed % 50);
    api.endUpdate();
}

// The templates of a bank (not its flags) as text.
inline QString dumpTemplates(const RemoteMemAPI &api, int bank)
{
    QStringList out;
    for (int t = 0; t < 50; ++t) {
        out << api.getString(MemAddress(bank, t, 13)) << api.getString(MemAddress(bank, t, 15))
            << QString::number(api.getValue(MemAddress(bank, t, 14))->value());
        for (int k = 0; k < 12; ++k) {
            out << api.getString(MemAddress(bank, t, k, 0))
                << QString::number(api.getValue(MemAddress(bank, t, k, 1))->value())
                << QString::number(api.getValue(MemAddress(bank, t, k, 2))->value())
                << api.getString(MemAddress(bank, t, k, 3));
        }
    }
    return out.join(QLatin1Char('|'));
}

inline QString dumpBank(const RemoteMemAPI &api, int bank)
{
    return dumpTemplates(api, bank) + QStringLiteral("|#")
           + QString::number(api.getValue(MemAddress(bank, 52))->value());
}

// The bank's first template named name, with control type 1 (CC) and knob
// B1 (knob 1) holding the display name, the CC number, format 1 and the
// remote number.
inline void setKnobB1Template(RemoteMemAPI &memory, int bank, const QString &name, const QString &displayName,
                              int ccNumber, const QString &remoteNumber)
{
    memory.setString(MemAddress(bank, 0, MemAddress::TemplateName), name);
    memory.setValue(MemAddress(bank, 0, MemAddress::ControlType), 1);
    memory.setString(MemAddress(bank, 0, 1, 0), displayName);
    memory.setValue(MemAddress(bank, 0, 1, 1), ccNumber);
    memory.setValue(MemAddress(bank, 0, 1, 2), 1);
    memory.setString(MemAddress(bank, 0, 1, 3), remoteNumber);
}

// A bank file whose first template, in the stored bank and in the edit
// buffer alike, is set by setKnobB1Template; everything else is as a new
// memory holds it.
inline QByteArray knobB1BankFile(const QString &name, const QString &displayName, int ccNumber,
                                 const QString &remoteNumber)
{
    RemoteMemAPI memory;
    for (int bank : {0, 1})
        setKnobB1Template(memory, bank, name, displayName, ccNumber, remoteNumber);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("knob.Q7E")));
    if (!memory.writeEditorFile(1, file, nullptr) || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
