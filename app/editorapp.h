#pragma once
// The editor's program entry as a library, so that the executable, test
// probes and benchmarks all start the very same editor.
//
// editorMain makes sure one editor runs per user: a start while one runs
// hands its file argument (made absolute in its own working folder) to the
// running editor, which opens it, and ends with 0. A first start creates the
// application, the memory, the style and the main window, runs the event
// loop and takes them down in the reverse order.

#include <functional>

class CApplication;
class EditorMainWindow;

struct EditorHooks {
    // Called once the main window is shown and known to the hand-over
    // filter, just before the event loop starts.
    std::function<void(CApplication &app, EditorMainWindow &window)> windowShown;
};

// Returns the process's exit code: 0 after a normal run or a hand-over, 1
// when the event loop failed, the single-instance checks could not be made
// or a first start finds no display to show its window on (stderr says
// which).
int editorMain(int argc, char **argv, const EditorHooks &hooks = {});
