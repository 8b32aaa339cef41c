#pragma once
// Stand-in for the question before the editor closes with library changes unsaved: an empty panel of the form's size and
// background that Escape closes. It comes with its own panel.

#include "ui/editoroverlap.h"

class ExitAnywayConfirm : public EditorOverlap
{
    Q_OBJECT

public:
    explicit ExitAnywayConfirm(EditorMainWindow *mainWindow);
};
