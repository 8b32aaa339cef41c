#pragma once
// The question before "Reset to Factory Settings" (the question is in the picture).
// OK (or Return, Enter) runs it; Cancel (or Escape) only closes the panel.
// The keys press the button, which shows its click first.

#include "ui/editoroverlap.h"

#include "ui_factorysetconfirm.h"

class FactorysetConfirm : public EditorOverlap, public Ui::FactorysetConfirm
{
    Q_OBJECT

public:
    explicit FactorysetConfirm(EditorMainWindow *mainWindow);

public slots:
    void selectOk();
    void emulateOKPressing();
    void emulateCancelPressing();
};
