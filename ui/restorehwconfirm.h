#pragma once
// The question before "Reset to Original Data at Startup", the data the
// keyboard sent when the editor started (the question is in the picture).
// OK (or Return, Enter) runs it; Cancel (or Escape) only closes the panel.
// The keys press the button, which shows its click first.

#include "ui/editoroverlap.h"

#include "ui_restorehwconfirm.h"

class RestoreHWConfirm : public EditorOverlap, public Ui::RestoreHWConfirm
{
    Q_OBJECT

public:
    explicit RestoreHWConfirm(EditorMainWindow *mainWindow);

public slots:
    void selectOk();
    void emulateOKPressing();
    void emulateCancelPressing();
};
