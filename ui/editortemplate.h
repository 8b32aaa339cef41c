#pragma once
// The template page: the first page of the main window's stack. It shows
// and edits one template of the edit buffer (bank 0): its number, name and
// plug-in, the control type and the twelve knobs, with an LCD-like preview
// of all twelve and the settings of the selected knob. It carries out the
// main window's Save, Save As, New, Initialize Template, Copy and Paste
// while it is the page shown.
//
// Everything it shows comes from the parameter memory: the bound controls
// of its form write their values there, and every change (from the user, a
// chooser, the keyboard) comes back through the controls' refresh and the
// page's notifiers, which redraw the derived displays. The page's own state
// is the selected knob, the store flash's step and the drag start point.
//
// The four choosers are in editortemplate_popups.cpp, the knob clipboard and
// drag-and-drop in editortemplate_knobclipboard.cpp.
//
// GUI thread only. Changes made on the MIDI thread reach the controls and
// notifiers through their queued hop (widgets/memproxy.h).

#include "widgets/cframe.h"

#include "ui_editortemplate.h"

#include <QPixmap>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>

class CSimpleNotifier;
class EditorMainWindow;
class QDrag;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class RemoteMemAPI;

// The knob clipboard's MIME type and the document type of its XML.
inline const QString kKnobMimeType = QStringLiteral("application/x-zorvik-tarv-remote-knob");
inline const QString kKnobDocType = QStringLiteral("TARV3_TARV5RemoteEditorKnob");

class EditorTemplate : public CFrame, public Ui::EditorTemplate
{
    Q_OBJECT

public:
    static constexpr int KnobCount = 12;
    // Runs a knob drag and returns what became of it. The drag's parent is
    // the page; QDrag::exec deletes it when done, a runner that does not
    // run it may keep it.
    using DragRunner = std::function<Qt::DropAction(QDrag *)>;

    explicit EditorTemplate(EditorMainWindow *mainWindow);
    ~EditorTemplate() override;

    // The template shown, 0 to 49.
    int currentTemplateNumber() const;
    // The selected knob, 0 to 11 in the order A1, B1, C1, D1, A2, ... D3.
    int currentKnob() const { return m_currentKnob; }

    // New: bank 0's 50 templates initialised and no file name, inside an
    // update so the file does not count as edited.
    void clearAllTemplates();
    // The shown template back to the initial template; sent while online.
    void initializeTemplate();
    // Save: the current file when it is a bank file, else Save As.
    bool fileSaveBank();
    bool fileSaveBankAs();
    bool canSaveAs() const;

    // ---- knob clipboard (editortemplate_knobclipboard.cpp) ---------------
    // A new knob document of knob k of the shown template; the caller owns it.
    QMimeData *knobMimeData(int knob) const;
    // Reads a knob document into knob k of the shown template. Data without
    // a knob document changes nothing.
    void pasteKnobMimeData(const QMimeData *data, int knob);
    // The knob a document was copied from, or -1 when it names none.
    static int knobNumberOfMimeData(const QMimeData *data);
    bool canPaste() const;
    void copyKnob();
    void pasteKnob();

    // The knob buttons, LCD frames and LCD texts in knob order.
    CRadioButton *knobButton(int knob) const { return m_knobButtons[knob]; }
    CFrame *knobFrame(int knob) const { return m_knobFrames[knob]; }
    CText *knobText(int knob) const { return m_knobTexts[knob]; }

    void setDragRunner(DragRunner runner);
    // The picture a knob's drag shows: the LCD panel with the knob's text.
    QPixmap knobDragImage(int knob) const;

public slots:
    void updateDAW();
    void updateTemplateNumber();
    void focusKnob();

private slots:
    void selectRemoteCC();
    void selectKnob();
    void popupTemplate();
    void popupVSTiName();
    void popupRemoteControlParameter(QWidget *anchor, QPoint offset);
    void popupRemoteControlParameter(QWidget *anchor);
    void popupRemoteControlParameter();
    void popupCCNumberAndDisplayName(QWidget *anchor, QPoint offset);
    void popupCCNumberAndDisplayName(QWidget *anchor);
    void popupCCNumberAndDisplayName();
    void updateFileName();
    void updateVSTiName();
    void updateLCDDisplay();
    void updateRemoteControlParameter();
    void updateFileEditFlag();
    void updateBankEditFlag();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool isOtherHost() const;
    // The plug-in whose parameter names a remote template's knobs show.
    QString shownPlugin() const;
    // Shows one knob's LCD text and tool tip as the host and the control
    // type have them. A change of one knob's number or name redraws that
    // knob alone: the keyboard's edits come one knob at a time.
    void updateKnobLCD(int knob);
    // The index of a knob button, or -1.
    int knobOfButton(const QObject *object) const;
    // Asks before an existing file is replaced: true to go on and write.
    // Sets *askAgain when the user said No (the dialog is shown again).
    bool confirmOverwrite(const QString &fileName, bool *askAgain);
    bool writeBankFile(const QString &fileName);
    void showMenu(int knob, const QPoint &globalPos);
    void flashKnob(int knob);
    // Drag and drop on knob button `knob` (editortemplate_knobclipboard.cpp).
    bool startKnobDrag(int knob, const QPoint &pos);
    // The knob a drag over knob t brings, when it may be dropped there.
    int acceptableDropSource(const QMimeData *data, int target) const;
    bool knobDragMove(int knob, QDragMoveEvent *event);
    bool knobDrop(int knob, QDropEvent *event);

    EditorMainWindow *m_mainWindow;
    RemoteMemAPI *m_api;
    int m_currentKnob = 0;
    QPoint m_dragStartPoint;
    std::array<CFrame *, KnobCount> m_knobFrames{};
    std::array<CText *, KnobCount> m_knobTexts{};
    std::array<CRadioButton *, KnobCount> m_knobButtons{};

    int m_flashTimer = 0;
    int m_flashStep = 0;
    QPixmap m_storeImage;
    std::array<QPixmap, 9> m_fadeImages;

    CSimpleNotifier *m_fileEditNotifier = nullptr;
    CSimpleNotifier *m_bankEditNotifier = nullptr;
    CSimpleNotifier *m_onlineNotifier = nullptr;
    CSimpleNotifier *m_fileNameNotifier = nullptr;
    CSimpleNotifier *m_templateNameNotifier = nullptr;
    CSimpleNotifier *m_controlTypeNotifier = nullptr;
    CSimpleNotifier *m_currentRemoteNotifier = nullptr;
    std::array<CSimpleNotifier *, KnobCount> m_remoteNotifiers{};
    std::array<CSimpleNotifier *, KnobCount> m_ccNotifiers{};
    std::array<CSimpleNotifier *, KnobCount> m_displayNameNotifiers{};

    DragRunner m_dragRunner;
};
