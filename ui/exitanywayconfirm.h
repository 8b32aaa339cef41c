#pragma once
// "Unsaved changes. Exit anyway?", asked instead of the save question when
// the window is closed on the library page with changes unsaved. Yes (or
// Y, Return, Enter) forgets the changes and closes the window; No (or N),
// the close button and Escape keep the editor open. The keys press the
// button, which shows its click first.

#include "ui/editoroverlap.h"

#include "ui_exitanywayconfirm.h"

class CSimpleNotifier;

class ExitAnywayConfirm : public EditorOverlap, public Ui::ExitAnywayConfirm
{
    Q_OBJECT

public:
    explicit ExitAnywayConfirm(EditorMainWindow *mainWindow);

public slots:
    void selectOk();
    void cancelClose();
    void emulateYesPressing();
    void emulateNoPressing();
    void emulateClosePressing();

private:
    CSimpleNotifier *m_fileEditNotifier;
    CSimpleNotifier *m_libraryEditNotifier;
};
