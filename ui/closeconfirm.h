#pragma once
// The save question (" Save changes?"), asked on the template page before
// the window closes (mode 0), before File New (1) and before File Open (2)
// while the edit buffer has unsaved changes. Yes saves first and goes on
// when the save succeeded, No goes on without saving, Cancel, the close
// button and Escape leave everything as it was. Y, Return and Enter press
// Yes, N presses No.
//
// While it is asked the window's close button is hidden and the panel
// refuses to close except through its own answers.

#include "ui/editoroverlap.h"

#include "ui_closeconfirm.h"

class CSimpleNotifier;

class CloseConfirm : public EditorOverlap, public Ui::CloseConfirm
{
    Q_OBJECT

public:
    CloseConfirm(EditorMainWindow *mainWindow, int mode);

    int mode() const { return m_mode; }

private slots:
    void decideCloseWithSave();
    void decideCloseWithoutSave();
    void cancelClose();
    void emulateYesPressing();
    void emulateNoPressing();
    void emulateClosePressing();

private:
    int m_mode;
    CSimpleNotifier *m_fileEditNotifier;
};
