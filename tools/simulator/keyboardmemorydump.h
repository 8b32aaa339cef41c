#pragma once
// What the keyboard simulator program writes about itself on request and at
// exit: both memories, the edit buffer's current template number, the bank
// edit flag, and its account of the exchange. A text file, one item a line:
//
//   device Zorvik TARV3/TARV5
//   current_template 23
//   bank_edit_flag 1
//   received_messages 1502
//   received_bytes 48613
//   sent_messages 1600
//   sent_bytes 51200
//   problem_count 0
//   problem <text>                                  (none or more)
//   stored 0 <block 0 in hex> <block 1 in hex> ... <block 12 in hex>
//   ...                                             (templates 0 to 49)
//   edit 0 <block 0 in hex> ...                     (templates 0 to 49)
//
// The test and the benchmark read it back from another process.

#include "tools/simulator/keyboardsimulator.h"
#include "tools/simulator/portkeyboard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class KeyboardMemoryDump
{
public:
    QString device;
    int currentTemplate = 0;
    int bankEditFlag = 0;
    PortKeyboard::Account account;
    // The 13 block payloads of each of the 50 templates.
    QList<QList<QByteArray>> stored;
    QList<QList<QByteArray>> editBuffer;

    static KeyboardMemoryDump of(const KeyboardSimulator &simulator, const QString &device,
                                 const PortKeyboard::Account &account);

    QByteArray toText() const;
    // Replaces the file only once the whole text is on disk.
    bool write(const QString &path, QString *error) const;
    // False, with the line that was wrong, for anything but a whole dump.
    static bool fromText(const QByteArray &text, KeyboardMemoryDump *dump, QString *error);
    static bool read(const QString &path, KeyboardMemoryDump *dump, QString *error);

    const QList<QList<QByteArray>> &memory(KeyboardSimulator::Memory m) const
    {
        return m == KeyboardSimulator::Memory::Stored ? stored : editBuffer;
    }
};
