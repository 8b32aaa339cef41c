// Linked into every test program by editor_add_test(). Under ThreadSanitizer, Qt Test's
// own watchdog thread trips a report when the test ends: its QWaitCondition
// is woken on the watchdog thread and destroyed on the main thread, ordered
// by Qt's futex-based mutex inside the (uninstrumented) Qt library, which
// the sanitizer cannot see. Only reports inside Qt Test itself are
// silenced; nothing of ours.
#if defined(__SANITIZE_THREAD__)
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "called_from_lib:libQt6Test.so.6\n";
}
#endif
