#pragma once
// The overlay that tells the user no keyboard was found among the MIDI
// ports. OK, Escape, Return and Enter close it (the keys after the button's
// click has shown).

#include "ui/editoroverlap.h"

#include "ui_portnotfound.h"

class PortNotFound : public EditorOverlap, public Ui::PortNotFound
{
    Q_OBJECT

public:
    explicit PortNotFound(EditorMainWindow *mainWindow);

private slots:
    void emulateOKPressing();
};
