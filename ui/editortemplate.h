#pragma once
// Stand-in for the template page: a page of the form's size and
// background. Of the page's operations it has those the main window calls
// at start-up and on a page switch; clearAllTemplates() already does what
// the page's New does to the memory. It comes with its own page.

#include "widgets/cframe.h"

class EditorMainWindow;

class EditorTemplate : public CFrame
{
    Q_OBJECT

public:
    explicit EditorTemplate(EditorMainWindow *mainWindow);

    // Bank 0's 50 templates initialised and no file name, inside an update
    // so the file does not count as edited.
    void clearAllTemplates();
    int currentTemplateNumber() const;
    bool canSaveAs() const { return false; }
    bool canPaste() const { return false; }

public slots:
    void updateDAW() {}
    void focusKnob() {}

private:
    EditorMainWindow *m_mainWindow;
};
