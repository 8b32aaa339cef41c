#pragma once
// Stand-in for the Setup panel (host and MIDI port choice): an empty panel of the form's size and
// background that Escape closes. It comes with its own panel.

#include "ui/editoroverlap.h"

class Setup : public EditorOverlap
{
    Q_OBJECT

public:
    explicit Setup(EditorMainWindow *mainWindow);
};
