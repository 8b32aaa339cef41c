#pragma once
// Stand-in for the question before "Reset to Factory Settings": an empty panel of the form's size and
// background that Escape closes. It comes with its own panel.

#include "ui/editoroverlap.h"

class FactorysetConfirm : public EditorOverlap
{
    Q_OBJECT

public:
    explicit FactorysetConfirm(EditorMainWindow *mainWindow);
};
