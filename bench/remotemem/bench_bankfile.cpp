// Reading and writing a full bank file (50 + 50 templates, every field set)
// through readEditorFile / writeEditorFile, against a bare QDomDocument
// parse and save of the same file.
//
// Prints ms per read and per write for both and the two ratios, the ratios
// last.

#include "remotemem/remotememapi.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

// Fills 50 templates, each with two strings, one value and 12 knobs of four attributes. v spreads
// the values: with seed 1 and t 2, v = 131 + 14 = 145, giving "Synth 145" and, for k 0, the value
// 1 + 145 % 127 = 19. That value always lies in 1..127.
void fillBank(RemoteMemAPI &api, int bank, int seed)
{
    for (int t = 0; t < 50; ++t) {
        const int v = seed * 131 + t * 7;
        api.setString(MemAddress(bank, t, 13), QStringLiteral("Template %1").arg(t));
        api.setString(MemAddress(bank, t, 15), QStringLiteral("Synth %1").arg(v % 1000));
        api.setValue(MemAddress(bank, t, 14), 1);
        for (int k = 0; k < 12; ++k) {
            api.setString(MemAddress(bank, t, k, 0), QStringLiteral("Param %1-%2").arg(k).arg(v % 97));
            api.setValue(MemAddress(bank, t, k, 1), 1 + (v + k * 11) % 127);
            api.setValue(MemAddress(bank, t, k, 2), 1);
            // The uint product wraps modulo 2^32 and is printed as 8 zero-padded hex digits after
            // "3", 9 characters in all.
            api.setString(MemAddress(bank, t, k, 3), QStringLiteral("3%1").arg(uint(v * 2654435761u + k), 8, 16,
                                                                               QLatin1Char('0')));
        }
    }
    api.setValue(MemAddress(bank, 52), 17);
}

// Takes the best of 9 rounds. Any failing round ends the process with status 1, so no time from a
// failed run is reported.
double bestMs(const std::function<bool()> &run)
{
    double best = 1e300;
    for (int round = 0; round < 9; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!run()) {
            std::fprintf(stderr, "a run failed\n");
            std::exit(1);
        }
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString editorPath = dir.filePath(QStringLiteral("editor.Q7E"));
    const QString domPath = dir.filePath(QStringLiteral("dom.Q7E"));

    RemoteMemAPI api;
    // Different seeds make the two banks' contents differ.
    fillBank(api, 1, 1);
    fillBank(api, 0, 2);
    // This untimed first write makes sure the file exists and is valid before any timed read, and
    // ends with 1 if it cannot be written.
    QFile first(editorPath);
    if (!api.writeEditorFile(1, first, nullptr))
        return 1;

    const double editorWrite = bestMs([&] {
        QFile file(editorPath);
        return api.writeEditorFile(1, file, nullptr);
    });
    const double editorRead = bestMs([&] {
        QFile file(editorPath);
        return api.readEditorFile(1, file, true, nullptr);
    });

    // Declared outside the lambdas so domWrite saves the document from the last read round.
    QDomDocument parsed;
    const double domRead = bestMs([&] {
        QFile file(editorPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Reset so each round parses into an empty document.
        parsed = QDomDocument();
        // true turns on namespace processing for the parse.
        return bool(parsed.setContent(&file, true));
    });
    const double domWrite = bestMs([&] {
        QFile file(domPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QTextStream stream(&file);
        parsed.save(stream, 4);
        stream.flush();
        // Checked after flush, so a failed write counts as a failed run.
        return stream.status() == QTextStream::Ok;
    });

    // The size of the file as written by the last editorWrite round.
    std::printf("file_bytes: %lld\n", QFile(editorPath).size());
    std::printf("editor_read_ms: %.2f\n", editorRead);
    std::printf("dom_read_ms: %.2f\n", domRead);
    std::printf("editor_write_ms: %.2f\n", editorWrite);
    std::printf("dom_write_ms: %.2f\n", domWrite);
    // For example, 6.00 ms against 3.00 ms prints 2.00.
    std::printf("read_vs_dom_ratio: %.2f\n", editorRead / domRead);
    std::printf("write_vs_dom_ratio: %.2f\n", editorWrite / domWrite);
    return 0;
}
