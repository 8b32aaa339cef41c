#pragma once
// Stand-in for the question before the edit buffer is stored in the keyboard: an empty panel of the form's size and
// background that Escape closes. It comes with its own panel.

#include "ui/editoroverlap.h"

class StoreConfirm : public EditorOverlap
{
    Q_OBJECT

public:
    explicit StoreConfirm(EditorMainWindow *mainWindow);
};
