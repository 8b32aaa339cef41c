#pragma once
// Stand-in for the About panel: an empty panel of the form's size and
// background that Escape closes. It comes with its own panel.

#include "ui/editoroverlap.h"

class About : public EditorOverlap
{
    Q_OBJECT

public:
    explicit About(EditorMainWindow *mainWindow);
};
