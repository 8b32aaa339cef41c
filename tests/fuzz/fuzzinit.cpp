// Set-up shared by every fuzz target, run by libFuzzer once before the first
// input: Qt's messages are silenced, as the editor silences them, so that
// the log shows only what libFuzzer has to say.

#include <QtGlobal>

namespace {
void silence(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(silence);
    return 0;
}
