#pragma once
// "Are you sure?" before the edit buffer is stored into the keyboard's
// stored memory. Yes (or Y, Return, Enter) stores it and sends the store
// command; No (or N), the close button and Escape only close the panel.
// The keys press the button, which shows its click first.

#include "ui/editoroverlap.h"

#include "ui_storeconfirm.h"

class StoreConfirm : public EditorOverlap, public Ui::StoreConfirm
{
    Q_OBJECT

public:
    explicit StoreConfirm(EditorMainWindow *mainWindow);

public slots:
    void selectOk();
    void emulateYesPressing();
    void emulateNoPressing();
    void emulateClosePressing();
};
