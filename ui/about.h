#pragma once
// The About panel: the editor's name with its version, the copyright line
// and the rights line over the About picture. Its close button and Escape
// close it (Escape after the button's click has shown).

#include "ui/editoroverlap.h"

#include "ui_about.h"

class About : public EditorOverlap, public Ui::About
{
    Q_OBJECT

public:
    explicit About(EditorMainWindow *mainWindow);

private slots:
    void emulateClosePressing();
};
