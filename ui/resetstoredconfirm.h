#pragma once
// Stand-in for the question before "Reset to Stored Data": an empty panel of the form's size and
// background that Escape closes. It comes with its own panel.

#include "ui/editoroverlap.h"

class ResetStoredConfirm : public EditorOverlap
{
    Q_OBJECT

public:
    explicit ResetStoredConfirm(EditorMainWindow *mainWindow);
};
