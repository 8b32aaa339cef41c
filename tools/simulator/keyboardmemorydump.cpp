/*
 * Turns a simulator's memories and its account of the exchange into the one-item-a-line text dump,
 * and back. of() copies both memories template by template through templatePayloads(). toText()
 * writes each item as a key, a space and a value, with each template's blocks in hex, and write()
 * saves that text through QSaveFile. fromText() parses the text, needs every number key and every
 * template of both memories, and only then fills the caller's dump. read() runs fromText() on a
 * file's contents and puts the path in front of any error.
 */
#include "tools/simulator/keyboardmemorydump.h"

#include <QFile>
#include <QSaveFile>

using Sim = KeyboardSimulator;

namespace {

// Block 0 holds the template's own fields and every later block is a knob block, so two lengths
// cover all of a template's blocks.
int blockLength(int block)
{
    return block == 0 ? SysExMessage::TemplateBlockLength : SysExMessage::KnobBlockLength;
}

// Accepts only a whole number that is not negative: "-3" fails the sign check, and "12x" fails
// because toLongLong reports failure for text it can't read as a whole.
bool readNumber(const QByteArray &text, qint64 *value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value >= 0;
}

} // namespace

KeyboardMemoryDump KeyboardMemoryDump::of(const KeyboardSimulator &simulator, const QString &device,
                                          const PortKeyboard::Account &account)
{
    KeyboardMemoryDump dump;
    dump.device = device;
    dump.currentTemplate = simulator.currentTemplateNumber();
    dump.bankEditFlag = simulator.bankEditFlag();
    dump.account = account;
    // Templates are appended in order, so list index t is template t; toText() relies on this when
    // it writes the index as the first field of a line.
    for (int t = 0; t < Sim::TemplateCount; ++t) {
        dump.stored.append(simulator.templatePayloads(Sim::Memory::Stored, t));
        dump.editBuffer.append(simulator.templatePayloads(Sim::Memory::EditBuffer, t));
    }
    return dump;
}

QByteArray KeyboardMemoryDump::toText() const
{
    QByteArray text;
    auto line = [&](const char *key, const QByteArray &value) {
        text += key;
        text += ' ';
        text += value;
        text += '\n';
    };
    line("device", device.toUtf8());
    line("current_template", QByteArray::number(currentTemplate));
    line("bank_edit_flag", QByteArray::number(bankEditFlag));
    line("received_messages", QByteArray::number(account.receivedMessages));
    line("received_bytes", QByteArray::number(account.receivedBytes));
    line("sent_messages", QByteArray::number(account.sentMessages));
    line("sent_bytes", QByteArray::number(account.sentBytes));
    line("problem_count", QByteArray::number(account.problemCount));
    for (const QString &problem : account.problems) {
        QString oneLine = problem;
        // A newline would split one problem over two lines and break the format, so it becomes a
        // space; fromText() reads it back with that space.
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        line("problem", oneLine.toUtf8());
    }
    // Each template becomes one line: its index, then its blocks in lowercase hex, as in "stored 3
    // <hex of block 0> <hex of block 1> ...".
    auto memoryLines = [&](const char *key, const QList<QList<QByteArray>> &memory) {
        for (int t = 0; t < memory.size(); ++t) {
            QByteArray value = QByteArray::number(t);
            for (const QByteArray &block : memory.at(t))
                value += ' ' + block.toHex();
            line(key, value);
        }
    };
    memoryLines("stored", stored);
    memoryLines("edit", editBuffer);
    return text;
}

bool KeyboardMemoryDump::write(const QString &path, QString *error) const
{
    QSaveFile file(path);
    // QSaveFile only replaces path on commit(), so a failure at any of the three steps leaves any
    // earlier file as it was; because the checks stop at the first failure, errorString()
    // describes the step that failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(toText()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool KeyboardMemoryDump::fromText(const QByteArray &text, KeyboardMemoryDump *dump, QString *error)
{
    KeyboardMemoryDump d;
    // Both memories start as TemplateCount empty lists. A template that stays empty never
    // appeared; one already filled when its line comes is a duplicate.
    QList<QList<QByteArray>> *memories[2] = {&d.stored, &d.editBuffer};
    for (QList<QList<QByteArray>> *m : memories) {
        for (int t = 0; t < Sim::TemplateCount; ++t)
            m->append(QList<QByteArray>());
    }
    const QList<QByteArray> numberKeys{"current_template", "bank_edit_flag", "received_messages", "received_bytes",
                                       "sent_messages", "sent_bytes", "problem_count"};
    QList<QByteArray> seenKeys;
    // Empty lines are skipped, and this includes the empty piece that split() leaves after the
    // final newline.
    const QList<QByteArray> lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray &l = lines.at(n);
        if (l.isEmpty())
            continue;
        // Errors give line numbers counted from 1.
        auto fail = [&](const QString &why) {
            *error = QStringLiteral("line %1: %2").arg(n + 1).arg(why);
            return false;
        };
        // Only the first space splits key from value, so device names and problem texts may
        // contain spaces. A line with no space has an empty value.
        const int blank = int(l.indexOf(' '));
        const QByteArray key = blank < 0 ? l : l.left(blank);
        const QByteArray value = blank < 0 ? QByteArray() : l.mid(blank + 1);
        qint64 number = 0;
        if (key == "device") {
            d.device = QString::fromUtf8(value);
        } else if (key == "problem") {
            d.account.problems.append(QString::fromUtf8(value));
        } else if (key == "stored" || key == "edit") {
            const QList<QByteArray> fields = value.split(' ');
            // The line must hold the index plus exactly BlockCount hex fields, and the index must
            // be below TemplateCount; readNumber() has already ruled out negatives.
            if (fields.size() != 1 + Sim::BlockCount || !readNumber(fields.at(0), &number)
                || number >= Sim::TemplateCount)
                return fail(QStringLiteral("not a template with its %1 blocks").arg(Sim::BlockCount));
            QList<QByteArray> &blocks = (key == "stored" ? d.stored : d.editBuffer)[int(number)];
            if (!blocks.isEmpty())
                return fail(QStringLiteral("template %1 a second time").arg(number));
            for (int b = 0; b < Sim::BlockCount; ++b) {
                const QByteArray &hex = fields.at(b + 1);
                const QByteArray block = QByteArray::fromHex(hex);
                // fromHex() skips characters it can't read, so the block must also encode back to
                // the same text, case aside; this rejects stray characters and odd digit counts.
                // Its length must match the block's as well.
                if (block.size() != blockLength(b) || block.toHex() != hex.toLower())
                    return fail(QStringLiteral("block %1 is not %2 bytes in hex").arg(b).arg(blockLength(b)));
                blocks.append(block);
            }
        } else {
            if (!numberKeys.contains(key))
                return fail(QStringLiteral("unknown item \"%1\"").arg(QString::fromUtf8(key)));
            if (!readNumber(value, &number))
                return fail(QStringLiteral("\"%1\" needs a number").arg(QString::fromUtf8(key)));
            if (key == "current_template")
                d.currentTemplate = int(number);
            else if (key == "bank_edit_flag")
                d.bankEditFlag = int(number);
            else if (key == "received_messages")
                d.account.receivedMessages = int(number);
            else if (key == "received_bytes")
                d.account.receivedBytes = number;
            else if (key == "sent_messages")
                d.account.sentMessages = int(number);
            else if (key == "sent_bytes")
                d.account.sentBytes = number;
            else
                d.account.problemCount = int(number);
            // A number key may appear twice, and the later value wins; seenKeys only has to show
            // that each key came at least once.
            seenKeys.append(key);
        }
    }
    // Every number key is required, while device and problem lines are optional.
    for (const QByteArray &needed : numberKeys) {
        if (!seenKeys.contains(needed)) {
            *error = QStringLiteral("no \"%1\"").arg(QString::fromLatin1(needed));
            return false;
        }
    }
    // *dump is written only after this last check passes, so a failed parse leaves the caller's
    // dump as it was.
    for (QList<QList<QByteArray>> *m : memories) {
        for (int t = 0; t < Sim::TemplateCount; ++t) {
            if (m->at(t).isEmpty()) {
                *error = QStringLiteral("template %1 of the %2 is missing")
                             .arg(t)
                             .arg(m == &d.stored ? QStringLiteral("stored memory")
                                                 : QStringLiteral("edit buffer"));
                return false;
            }
        }
    }
    *dump = d;
    return true;
}

bool KeyboardMemoryDump::read(const QString &path, KeyboardMemoryDump *dump, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!fromText(file.readAll(), dump, error)) {
        *error = QStringLiteral("%1: %2").arg(path, *error);
        return false;
    }
    return true;
}
