#pragma once
// Stand-in for the AutoSync panel: an empty panel of the form's size and
// background, built with its two settings. It exchanges nothing: a start
// is only counted. Closing it ends AutoSync (the memory's AutoSync-active
// mark is cleared), as closing the real panel does. It comes with its own
// panel.

#include "ui/editoroverlap.h"

class AutoSync : public EditorOverlap
{
    Q_OBJECT

public:
    AutoSync(EditorMainWindow *mainWindow, bool sendAfterReceive, bool editBufferOnly);

    bool sendAfterReceive() const { return m_sendAfterReceive; }
    bool editBufferOnly() const { return m_editBufferOnly; }
    // How often the panel was asked to start.
    int startCount() const { return m_startCount; }

    void startUnlessFailed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_sendAfterReceive;
    bool m_editBufferOnly;
    int m_startCount = 0;
};
