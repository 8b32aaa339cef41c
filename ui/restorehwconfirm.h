#pragma once
// Stand-in for the question before "Reset to Original Data at Startup": an empty panel of the form's size and
// background that Escape closes. It comes with its own panel.

#include "ui/editoroverlap.h"

class RestoreHWConfirm : public EditorOverlap
{
    Q_OBJECT

public:
    explicit RestoreHWConfirm(EditorMainWindow *mainWindow);
};
