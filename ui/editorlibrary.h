#pragma once
// Stand-in for the library page: a page of the form's size and background.
// Of the page's operations it has those the main window calls at start-up,
// on a page switch and around its overlays; it keeps whether its shortcuts
// are enabled so that can be seen. It comes with its own page.

#include "widgets/cframe.h"

class EditorMainWindow;

class EditorLibrary : public CFrame
{
    Q_OBJECT

public:
    explicit EditorLibrary(EditorMainWindow *mainWindow);

    void initializeView() {}
    void updateLists() {}
    void showTemplate(int templateNumber) { m_shownTemplate = templateNumber; }
    int shownTemplate() const { return m_shownTemplate; }
    void setShortcutsEnabled(bool enabled) { m_shortcutsEnabled = enabled; }
    bool shortcutsEnabled() const { return m_shortcutsEnabled; }
    bool canCopy() const { return false; }
    bool canPaste() const { return false; }
    bool canInitialize() const { return false; }
    bool canImport() const { return false; }
    void importBank() {}
    void copyToClipboard() {}
    void pasteFromClipboard() {}
    void initializeTemplate() {}
    // templateNumber -1: the page's own current template.
    void resetStoredData(int templateNumber) { Q_UNUSED(templateNumber); }
    void restoreHWBackup(int templateNumber) { Q_UNUSED(templateNumber); }
    void resetFactorySet(int templateNumber) { Q_UNUSED(templateNumber); }

public slots:
    void updateDAW() {}

private:
    bool m_shortcutsEnabled = true;
    int m_shownTemplate = 0;
};
