#pragma once
// The library page: the second page of the main window's stack, where the
// user assembles a whole bank of 50 templates before handing it to the edit
// buffer. The library list shows the working bank (bank 5), a copy of the
// edit buffer made each time the page is opened; the import list shows the
// stored bank of another bank file, read into bank 4; the preview shows
// the focused list's current template. OK (Return, Enter, a double click on
// a library row) applies the working bank to the edit buffer and goes back
// to the template page; Cancel (Escape) goes back without it. The three
// resets of the Edit menu load their source bank into the working bank and
// apply it at once.
//
// Templates move into the working bank by the import button, the template
// clipboard, drag-and-drop and Initialize Template. The clipboard, the
// drags and drops, the drag auto-scroll and the context menu are in
// editorlibrary_clipboard.cpp.
//
// The page keeps no copy of the banks: the rows, the preview and the flags
// follow the memory through the page's notifiers, which the main window
// binds. Its own state is which list has the selection, whether an import
// file was read, the drag's press point and the auto-scroll timer.
//
// GUI thread only. Changes made on the MIDI thread reach the notifiers
// through their queued hop (widgets/memproxy.h).

#include "widgets/cframe.h"

#include "ui_editorlibrary.h"

#include <QPoint>
#include <QPixmap>
#include <QString>

#include <array>
#include <functional>

class CSimpleNotifier;
class EditorMainWindow;
class QAction;
class QContextMenuEvent;
class QDrag;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QMouseEvent;
class RemoteMemAPI;

// The template clipboard's MIME type and the document type of its XML.
inline const QString kTemplateMimeType = QStringLiteral("application/x-zorvik-tarv-remote-template");
inline const QString kTemplateDocType = QStringLiteral("TARV3_TARV5RemoteEditorTemplate");

// Why the working bank is applied: a plain OK, or after one of the resets.
enum class EResetMenuItems { noReset, resetStored, restoreHWBackup, resetFactorySet };

class EditorLibrary : public CFrame, public Ui::EditorLibrary
{
    Q_OBJECT

public:
    static constexpr int KnobCount = 12;
    static constexpr int TemplateCount = 50;
    // The working bank and the import bank.
    static constexpr int LibraryBank = 5;
    static constexpr int ImportBank = 4;
    // Runs a template drag and returns what became of it. The drag's parent
    // is the page; QDrag::exec deletes it when done, a runner that does not
    // run it may keep it.
    using DragRunner = std::function<Qt::DropAction(QDrag *)>;

    explicit EditorLibrary(EditorMainWindow *mainWindow);
    ~EditorLibrary() override;

    // ---- called by the main window -------------------------------------
    // Once the notifiers are bound: the rows, the preview on the library
    // list's row, the import list at its top.
    void initializeView();
    // Refills both lists; the import button and file name show while bank 4
    // holds a file.
    void updateLists();
    // The library list goes to the template and scrolls it into view.
    void showTemplate(int templateNumber);
    // The main window rests the page's Return, Enter and Escape while its
    // exit question, About or a reset question is shown.
    void setShortcutsEnabled(bool enabled);
    bool shortcutsEnabled() const { return m_shortcutsEnabled; }
    // The keys work only while no overlay is open either: an overlay binds
    // the same keys, and two live shortcuts for one key fire neither. The
    // main window calls this whenever an overlay opens or closes.
    void updateShortcuts();
    // Whether Return, Enter and Escape act on the page now.
    bool keysEnabled() const;

    bool canImport() const;
    // Copy and Initialize Template act on the library list only.
    bool canCopy() const { return m_librarySelected; }
    bool canInitialize() const { return m_librarySelected; }
    // ... and Paste also needs a template on the clipboard.
    bool canPaste() const;
    void copyToClipboard();
    void pasteFromClipboard();

    // The list that has the selection is the library list (else the
    // import list).
    bool isLibrarySelected() const { return m_librarySelected; }
    bool isImportLoaded() const { return m_importLoaded; }
    // The preview's knob texts in knob order A1, B1, C1, D1, A2, ... D3.
    CText *knobText(int knob) const { return m_knobTexts[knob]; }

    // ---- template clipboard (editorlibrary_clipboard.cpp) -----------------
    // A new template document of a row of the selected list's bank; the
    // caller owns it.
    QMimeData *createTemplateMimeData(int row) const;
    // The "number" and "banknumber" of the template document in data, or -1
    // when there is none or it is not a plain decimal number.
    static int clipboardTemplateNumber(const QMimeData *data);
    static int clipboardBankNumber(const QMimeData *data);

    void setDragRunner(DragRunner runner);
    // The picture a drag of a row of the list shows.
    QPixmap rowDragImage(const CListView *list, int row) const;
    bool isAutoScrolling() const { return m_autoScrollTimer != 0; }

public slots:
    void updateDAW();
    void importBank();
    void resetStoredData(int templateNumber);
    void restoreHWBackup(int templateNumber);
    void resetFactorySet(int templateNumber);
    void initializeTemplate();

private slots:
    void setSelectedBank(CListView *list);
    void importTemplate();
    // The page shows no bank number and edits no bank name: these two do
    // nothing.
    void updateBankNumber();
    void abortEditBankName();
    void updateTemplateNumber();
    void updateImportTemplateNumber();
    void updateTemplateList();
    void updateImportTemplateList();
    void updatePreview();
    // One knob of the preview: a change of one knob's values redraws that
    // knob alone.
    void updatePreviewKnob(int knob);
    // While the library list has the selection: the edit buffer's current
    // template becomes the number (the library list's row when negative or
    // none), and the template page is shown; nothing is applied.
    void editTemplate(int templateNumber);
    void editTemplate();
    void decide(int templateNumber, EResetMenuItems item);
    void decide(int templateNumber);
    void decide(EResetMenuItems item);
    void decide();
    void revoke();
    void emulateOKPressing();
    void emulateCancelPressing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool isOtherHost() const;
    void fillRow(CListView *list, int bank, int row);
    void updateRow(CListView *list, int bank, int row);
    // Loads a reset's source bank into the working bank and applies it.
    void reset(int sourceBank, int templateNumber, EResetMenuItems item);
    // A green outline around a row of the library list, when it is in view.
    void flashRow(int row);

    // ---- template clipboard (editorlibrary_clipboard.cpp) -----------------
    // The template a paste or drop names, or false when the data names none
    // the page may copy (a number outside 0..49, a bank other than 4 or 5).
    static bool templateSource(const QMimeData *data, int *number, int *bank);
    void startRowDrag(CListView *list, const QPoint &pos);
    bool templateDragMove(QDragMoveEvent *event);
    bool templateDrop(QDropEvent *event);
    bool templateContextMenu(QContextMenuEvent *event);
    void startAutoScroll(int direction);
    void stopAutoScroll();

    EditorMainWindow *m_mainWindow;
    RemoteMemAPI *m_api;
    bool m_importLoaded = false;
    bool m_librarySelected = true;
    bool m_shortcutsEnabled = true;
    QPoint m_pressPosition;
    int m_autoScrollTimer = 0;
    // 0 up, 1 down.
    int m_autoScrollDirection = 0;

    CSimpleNotifier *m_libraryEditNotifier = nullptr;
    CSimpleNotifier *m_fileEditNotifier = nullptr;
    CSimpleNotifier *m_currentTemplateNotifier = nullptr;
    std::array<CSimpleNotifier *, TemplateCount> m_libraryNameNotifiers{};
    std::array<CSimpleNotifier *, TemplateCount> m_importNameNotifiers{};
    CSimpleNotifier *m_vstiNameNotifier = nullptr;
    CSimpleNotifier *m_controlTypeNotifier = nullptr;
    std::array<CSimpleNotifier *, KnobCount> m_remoteNotifiers{};
    std::array<CSimpleNotifier *, KnobCount> m_ccNotifiers{};
    std::array<CSimpleNotifier *, KnobCount> m_displayNameNotifiers{};
    std::array<CText *, KnobCount> m_knobTexts{};
    std::array<QAction *, 3> m_keyActions{};

    DragRunner m_dragRunner;
};
