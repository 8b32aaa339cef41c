// Set-up shared by every fuzz target, run by libFuzzer once before the first
// input: Qt's messages are silenced, as the editor silences them, so that
// the log shows only what libFuzzer has to say; and whatever would make a
// target take another path in another process or on another machine is
// pinned, so a run with a fixed seed is the same everywhere: Qt's hash seed
// (QHash orders and probes by it), the time zone and the locale. A target
// that needs a set-up of its own (files at fixed places) defines
// editorFuzzSetUp: code run here counts for no input's coverage, so the
// first input of a run does not depend on what an earlier run left behind.

#include <QHashFunctions>
#include <QtGlobal>

#include <cstdlib>
#include <ctime>

extern "C" __attribute__((weak)) void editorFuzzSetUp();

namespace {
void silence(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QHashSeed::setDeterministicGlobalSeed();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("LC_ALL", "C.UTF-8", 1);
    qInstallMessageHandler(silence);
    if (editorFuzzSetUp)
        editorFuzzSetUp();
    return 0;
}
