#pragma once
// Stand-in for the save question ("Save changes?"): an empty panel of the
// form's size and background that Escape closes; it keeps the mode it was
// asked with (0 closing the window, 1 a new bank, 2 opening a file). It
// comes with its own panel.

#include "ui/editoroverlap.h"

class CloseConfirm : public EditorOverlap
{
    Q_OBJECT

public:
    CloseConfirm(EditorMainWindow *mainWindow, int mode);

    int mode() const { return m_mode; }

private:
    int m_mode;
};
