#pragma once
// The question before "Reset to Stored Data" (the question is in the picture).
// OK (or Return, Enter) runs it; Cancel (or Escape) only closes the panel.
// The keys press the button, which shows its click first.

#include "ui/editoroverlap.h"

#include "ui_resetstoredconfirm.h"

class ResetStoredConfirm : public EditorOverlap, public Ui::ResetStoredConfirm
{
    Q_OBJECT

public:
    explicit ResetStoredConfirm(EditorMainWindow *mainWindow);

public slots:
    void selectOk();
    void emulateOKPressing();
    void emulateCancelPressing();
};
