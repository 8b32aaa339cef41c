// Linked into every test program by editor_add_test(). Under ThreadSanitizer, Qt Test's
// own watchdog thread trips a report when the test ends: its QWaitCondition
// is woken on the watchdog thread and destroyed on the main thread, ordered
// by Qt's futex-based mutex inside the (uninstrumented) Qt library, which
// the sanitizer cannot see. The watchdog's memory is also freed by Qt Test
// after that unseen synchronisation, so calls made from inside libQt6Test
// itself are not checked. RtMidi hands its outgoing JACK messages to JACK's
// thread through JACK's lock-free ring buffer, in the (uninstrumented) JACK
// library: the ring's positions are ordered by plain stores and barriers the
// sanitizer cannot see, so the bytes copied in on our thread and out on
// JACK's look unordered; reports through that ring are silenced too (the
// simulator's own ring, ByteRing, is checked). A signal queued from another
// thread appends to the receiving thread's post-event queue under Qt's own
// futex-based mutex, and so does every event the GUI thread posts to
// itself: the queue's reallocations inside libQt6Core look unordered. Calls
// that QtCore itself makes to the allocator and the memory functions are
// therefore not checked; our own code's accesses are. QtGui's raster engine
// splits large image conversions and blends (a window's buffer drawn by
// drawPixmap, a grab) over a pool of its own threads, joined by a semaphore
// inside the library: its copies and frees on those threads are not checked
// either. On an X server, libxcb's reader thread and Qt's xcb event queue
// hand events and replies to the GUI thread through atomics and locks
// inside those libraries, and GLib's slice allocator serves Qt's threads
// from per-thread magazines: their allocations, frees and wake-ups are not
// checked. A finished plug-in scan thread: Qt's thread-exit code reads the
// thread object's meta-object after run() has returned, and QThread::wait()
// in its destructor orders that before the delete, inside QtCore. Nothing
// of ours is silenced.
#if defined(__SANITIZE_THREAD__)
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QWaitCondition::~QWaitCondition\n"
           "called_from_lib:libQt6Test.so\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6XcbQpa.so.6\n"
           "called_from_lib:libxcb.so.1\n"
           "mutex:libX11.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "race:jack_ringbuffer_*\n"
           "race:AnalyzeVSTiThread::metaObject\n";
}
#endif
