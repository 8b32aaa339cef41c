// libFuzzer target: the bank file reader on files that no editor wrote.
// Any crash, undefined behaviour, leak or hang is a finding, and so is a
// refused read that leaves bank 0, bank 1 or the bank it read into changed.
//
// Input: a first byte choosing the run, then the file's bytes.
//   bit 0: splice: the rest replaces a stretch of a file the editor wrote;
//          the next four bytes give where (modulo the file's size) and how
//          many bytes the stretch holds (0 to 1023); otherwise the rest is
//          the file. The written file is cut to its first two templates of
//          each kind and the bank information: a whole bank file costs some
//          70 ms a run under the sanitizers, and reading the other 96
//          templates goes through the same code as these four.
//   bit 1: read in the backup form (into banks 1 and 0), else the plain form
//   bit 2: the plain form reads into bank 4, else into bank 1

#include "remotemem/bankfixture.h"
#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Every value of a bank folded into one number: the text dump of the tests
// would take most of each run's time.
quint64 fingerprint(const RemoteMemAPI &api, int bank)
{
    quint64 h = 1469598103934665603ull;
    auto mix = [&h](quint64 v) { h = (h ^ v) * 1099511628211ull; };
    auto text = [&](const MemAddress &a) { mix(qHash(api.getString(a))); };
    auto number = [&](const MemAddress &a) { mix(quint64(api.getValue(a)->value())); };
    for (int t = 0; t < 50; ++t) {
        text(MemAddress(bank, t, 13));
        text(MemAddress(bank, t, 15));
        number(MemAddress(bank, t, 14));
        for (int k = 0; k < 12; ++k) {
            text(MemAddress(bank, t, k, 0));
            number(MemAddress(bank, t, k, 1));
            number(MemAddress(bank, t, k, 2));
            text(MemAddress(bank, t, k, 3));
        }
    }
    number(MemAddress(bank, 52));
    return h;
}

// Banks 9 to 11 keep what banks 0, 1 and 4 hold before every run, so a read
// that succeeds is undone and each run starts from the same memory.
constexpr int kBanks[] = {0, 1, 4};
constexpr int kPristine = 9;

struct Fixture {
    QTemporaryDir dir;
    QString path;
    RemoteMemAPI memory;
    QByteArray validFile;
    quint64 before[3];

    Fixture()
    {
        while (memory.bankCount() < kPristine + 3)
            memory.addBank();
        fillBank(memory, 0, 1);
        fillBank(memory, 1, 2);
        fillBank(memory, 4, 3);
        for (int i = 0; i < 3; ++i) {
            memory.copyBank(kBanks[i], kPristine + i);
            before[i] = fingerprint(memory, kBanks[i]);
        }
        path = dir.filePath(QStringLiteral("fuzz.Q7E"));
        QFile file(path);
        if (!memory.writeEditorFile(1, file, nullptr))
            std::abort();
        QFile written(path);
        QDomDocument document;
        if (!written.open(QIODevice::ReadOnly) || !document.setContent(&written))
            std::abort();
        QDomElement root = document.documentElement();
        for (int t = 3; t <= 50; ++t) {
            for (const char *tag : {"template%1", "editBuffTemplate%1"})
                root.removeChild(root.firstChildElement(QString::fromLatin1(tag).arg(t)));
        }
        validFile = document.toByteArray(4);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    QByteArray bytes;
    if (mode & 1) {
        if (size < 4)
            return 0;
        const qsizetype at = qsizetype((uint32_t(data[0]) << 8 | data[1]) * 7919u % uint32_t(fixture.validFile.size()));
        const qsizetype stretch = qsizetype((uint32_t(data[2]) << 8 | data[3]) % 1024u);
        bytes = fixture.validFile;
        bytes.replace(at, stretch, QByteArray(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4)));
    } else {
        bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    {
        QFile out(fixture.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            std::abort();
    }

    const bool backupForm = mode & 2;
    const int bank = backupForm ? 1 : (mode & 4) ? 4 : 1;
    QFile file(fixture.path);
    QString error;
    if (fixture.memory.readEditorFile(bank, file, backupForm, &error)) {
        for (int i = 0; i < 3; ++i)
            fixture.memory.copyBank(kPristine + i, kBanks[i]);
    } else {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        for (int i = 0; i < 3; ++i) {
            if (fingerprint(fixture.memory, kBanks[i]) != fixture.before[i])
                std::abort(); // a refused read changed a bank
        }
    }
    return 0;
}
