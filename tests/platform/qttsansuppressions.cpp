// Debian's Qt is built without ThreadSanitizer, so the sanitizer cannot see
// the synchronisation inside QWaitCondition, which QtTest's watchdog thread
// uses; what it reports there is not ours. Other builds never call the hook.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "called_from_lib:libQt6Test.so.6\n";
}
