#pragma once
// The editor's application object. Besides being the QApplication, it is
// the one place where messages sent to the editor's windows by other
// processes arrive: the single-instance layer hands every such message to
// winEventFilter on the GUI thread (the filter is installed for as long as
// the object lives).
//
// A second start of the editor sends the registered hand-over message to
// every window of class "QWidget", with the address of a HandOverBlock in
// its own memory as wParam and its process id as lParam. The block is
// 8 bytes of count n (UTF-16 units that follow, the terminating zero
// included), then the n units. Only the main window acts on it: it is
// restored and brought to the front and, when the block names a file,
// asked to open it.
//
// The hand-over message number and the main-window pointer are
// process-wide, set by the program entry; while either is unset the filter
// takes nothing.

#include "platform/wininstance.h"

#include <QApplication>

#include <cstdint>

class EditorMainWindow;

// The most UTF-16 units (the terminating zero included) a hand-over block
// can carry: the block travels with the message, in at most
// kMaxMessageBlockBytes, after its 8-byte count.
inline constexpr std::uint64_t kMaxHandOverUnits = (kMaxMessageBlockBytes - sizeof(std::uint64_t)) / 2;

class CApplication : public QApplication
{
    Q_OBJECT

public:
    CApplication(int &argc, char **argv);
    ~CApplication() override;

    // True consumes the message (its answer stays 0).
    virtual bool winEventFilter(MSG *message, long *result);

    static UINT handOverMessage();
    static void setHandOverMessage(UINT message);
    // The editor's main window once it is shown (the hand-over goes to
    // it), else null.
    static void setMainWindow(EditorMainWindow *window);
};
