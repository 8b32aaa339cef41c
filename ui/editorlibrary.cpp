/*
 * Builds the library page's two lists and its preview from memory notifiers, and turns OK, Cancel,
 * import, Initialize and the three resets into RemoteMemAPI calls. Each notifier is given a memory
 * name and address indices; its update signal renews one row or one preview knob, so the page
 * redraws only what changed. Which list has the selection (m_librarySelected) decides which list's
 * row and bank the preview reads. Applying goes through one decide overload: it copies the working
 * bank to the edit buffer only while the library edit flag is 1; otherwise it just moves the
 * current template number. Every path that leaves the page ends in the main window's viewTemplate.
 */
#include "ui/editorlibrary.h"

#include "ui/appconstants.h"
#include "ui/appsupport.h"
#include "ui/captionlink.h"
#include "ui/editormainwindow.h"
#include "ui/knobcaption.h"
#include "ui/uidialogs.h"
#include "ui/widgettree.h"

#include "remotemem/memaddress.h"
#include "remotemem/paramstore.h"
#include "remotemem/remotememapi.h"
#include "widgets/csimplenotifier.h"
#include "widgets/flashframe.h"

#include <QAction>
#include <QFile>
#include <QScrollBar>

namespace {

// The stored bank as the keyboard received it, and its edit buffer.
constexpr int kReceivedStoredBank = 2;
// kReceivedEditBuffer is restoreHWBackup's source bank; kReceivedStoredBank is copied into bank 1
// when that reset is applied.
constexpr int kReceivedEditBuffer = 3;

} // namespace

// mainWindow may be null, and m_api is then null too; the methods that check either pointer return
// without acting.
EditorLibrary::EditorLibrary(EditorMainWindow *mainWindow)
    : CFrame(nullptr)
    , m_mainWindow(mainWindow)
    , m_api(mainWindow ? mainWindow->api() : nullptr)
{
    setupUi(this);
    fixFonts(this);
    if (mainWindow)
        installKeyFilter(mainWindow, this);
    linkCaption(captionVSTi, {txtVSTi});
    // The main window gives the page the focus when it opens it: the
    // library list is the one to have it.
    setFocusProxy(listTemplate);

    listImport->setScrollBar(scrollImport);
    listTemplate->setScrollBar(scrollTemplate);
    // Both lists get all 50 empty rows here, so fillRow only replaces rows that already exist.
    for (int i = 0; i < TemplateCount; ++i) {
        listImport->appendRow(QStringList());
        listTemplate->appendRow(QStringList());
    }

    m_libraryEditNotifier = new CSimpleNotifier(QStringLiteral("libraryEditFlag"), this);
    m_fileEditNotifier = new CSimpleNotifier(QStringLiteral("fileEditFlag"), this);
    m_currentTemplateNotifier = new CSimpleNotifier(QStringLiteral("currentTemplateNumber"), this);
    m_currentTemplateNotifier->setAddressIndex(0, 0);
    for (int i = 0; i < TemplateCount; ++i) {
        // Slot 0 of the address holds the bank and slot 1 the row: library row 7 reads
        // templateName of bank 5, row 7, and its update renews that row only, through the captured
        // i.
        auto *name = new CSimpleNotifier(QStringLiteral("templateName"), this);
        name->setAddressIndex(LibraryBank, 0);
        name->setAddressIndex(i, 1);
        connect(name, &CSimpleNotifier::update, this, [this, i] { updateRow(listTemplate, LibraryBank, i); });
        m_libraryNameNotifiers[i] = name;
    }
    for (int i = 0; i < TemplateCount; ++i) {
        auto *name = new CSimpleNotifier(QStringLiteral("templateName"), this);
        name->setAddressIndex(ImportBank, 0);
        name->setAddressIndex(i, 1);
        connect(name, &CSimpleNotifier::update, this, [this, i] { updateRow(listImport, ImportBank, i); });
        m_importNameNotifiers[i] = name;
    }
    // The preview notifiers are children of framePreview, the widget whose bank and template index
    // setBankIndexInTree and setTemplateIndexInTree set, not of the page.
    m_vstiNameNotifier = new CSimpleNotifier(QStringLiteral("vstiName"), framePreview);
    m_controlTypeNotifier = new CSimpleNotifier(QStringLiteral("controlType"), framePreview);
    for (int k = 0; k < KnobCount; ++k) {
        const QString knob = MemAddress::knobName(k);
        m_remoteNotifiers[k] = new CSimpleNotifier(knob + QStringLiteral("/remoteNumber"), framePreview);
        m_ccNotifiers[k] = new CSimpleNotifier(knob + QStringLiteral("/ccNumber"), framePreview);
        m_displayNameNotifiers[k] = new CSimpleNotifier(knob + QStringLiteral("/displayName"), framePreview);
    }
    // The preview starts on the working bank, matching m_librarySelected's initial true.
    setBankIndexInTree(framePreview, LibraryBank);
    connect(m_vstiNameNotifier, &CSimpleNotifier::update, this, &EditorLibrary::updatePreview);
    connect(m_controlTypeNotifier, &CSimpleNotifier::update, this, &EditorLibrary::updatePreview);
    for (int k = 0; k < KnobCount; ++k) {
        for (CSimpleNotifier *notifier : {m_remoteNotifiers[k], m_ccNotifiers[k], m_displayNameNotifiers[k]})
            connect(notifier, &CSimpleNotifier::update, this, [this, k] { updatePreviewKnob(k); });
    }

    // Indexed by the same k as the knob notifiers and MemAddress::knobName(k), so knob k's values
    // land in m_knobTexts[k].
    m_knobTexts = {txtKnobA1, txtKnobB1, txtKnobC1, txtKnobD1, txtKnobA2, txtKnobB2,
                   txtKnobC2, txtKnobD2, txtKnobA3, txtKnobB3, txtKnobC3, txtKnobD3};

    connect(listImport, &QAbstractSlider::valueChanged, this, &EditorLibrary::updateImportTemplateNumber);
    connect(listImport, &CListView::listSelected, this, &EditorLibrary::setSelectedBank);
    connect(listTemplate, &CListView::listSelected, this, &EditorLibrary::setSelectedBank);
    connect(listTemplate, &QAbstractSlider::valueChanged, this, &EditorLibrary::updateTemplateNumber);
    connect(listTemplate, &CListView::itemDoubleClick, this, [this](int row, int) { decide(row); });
    connect(btnOK, &QAbstractButton::clicked, this, qOverload<>(&EditorLibrary::decide));
    connect(btnCancel, &QAbstractButton::clicked, this, &EditorLibrary::revoke);
    connect(btnFileOpen, &QAbstractButton::clicked, this, &EditorLibrary::importBank);
    connect(btnImport, &QAbstractButton::clicked, this, &EditorLibrary::importTemplate);

    // The first two keys press OK and the third Cancel; all three actions are kept so
    // updateShortcuts can switch them together.
    const char *const keys[] = {"Enter", "Return", "Esc"};
    for (int i = 0; i < 3; ++i) {
        auto *action = new QAction(this);
        action->setShortcut(QKeySequence(QLatin1String(keys[i])));
        addAction(action);
        if (i < 2)
            connect(action, &QAction::triggered, this, &EditorLibrary::emulateOKPressing);
        else
            connect(action, &QAction::triggered, this, &EditorLibrary::emulateCancelPressing);
        m_keyActions[i] = action;
    }
    // Mouse presses, drags, drops and context menus on the lists are handled in eventFilter.
    listImport->installEventFilter(this);
    listTemplate->installEventFilter(this);
}

EditorLibrary::~EditorLibrary() = default;

// ---- what the main window calls ------------------------------------------------

void EditorLibrary::initializeView()
{
    // The preview follows the library list's row, since selection starts there; the import list
    // and its scroll bar both go back to the top.
    updateLists();
    setTemplateIndexInTree(framePreview, listTemplate->value());
    scrollImport->setValue(0);
    listImport->setValue(0);
}

void EditorLibrary::updateLists()
{
    updateImportTemplateList();
    updateTemplateList();
    // No API or no flag counts as unavailable, which hides the import button and the file name.
    const auto available = m_api ? m_api->bankAvailableFlag(ImportBank) : std::nullopt;
    const bool shown = available && available->value() != 0;
    btnImport->setVisible(shown);
    txtFileName->setVisible(shown);
}

void EditorLibrary::showTemplate(int templateNumber)
{
    scrollTemplate->setValue(templateNumber);
    listTemplate->setValue(templateNumber);
    // Setting the scroll bar and the list moves the current row; adjustScroll then brings it into
    // view.
    listTemplate->adjustScroll();
}

void EditorLibrary::setShortcutsEnabled(bool enabled)
{
    m_shortcutsEnabled = enabled;
    updateShortcuts();
}

void EditorLibrary::updateShortcuts()
{
    // Both conditions must hold: enabled by the main window and no overlay open. With one overlay
    // open the keys are off even while m_shortcutsEnabled is true.
    const bool enabled = m_shortcutsEnabled && !(m_mainWindow && m_mainWindow->overlayCount() > 0);
    for (QAction *action : m_keyActions)
        action->setEnabled(enabled);
}

// updateShortcuts always sets all three actions alike, so the first stands for them all.
bool EditorLibrary::keysEnabled() const { return m_keyActions[0]->isEnabled(); }

// Import is possible only while fewer than kMaxBanks banks are held.
bool EditorLibrary::canImport() const { return m_api && m_api->bankCount() < kMaxBanks; }

// ---- the two lists ----------------------------------------------------------

void EditorLibrary::fillRow(CListView *list, int bank, int row)
{
    // Any bank other than LibraryBank reads the import names. Row 0 named "Piano" becomes "01
    // Piano", the name cut by visiblePart to fit the list width.
    const auto &names = bank == LibraryBank ? m_libraryNameNotifiers : m_importNameNotifiers;
    // Rows of long names are not copied whole at every renewal.
    const QString name = visiblePart(names[row]->getString(), list, list->width());
    list->setRow(row, {QString::asprintf("%02d  ", row + 1) + name});
}

void EditorLibrary::updateTemplateList()
{
    // The library list is filled directly; the import list goes through updateRow, which keeps it
    // hidden until a file is read.
    for (int i = 0; i < TemplateCount; ++i)
        fillRow(listTemplate, LibraryBank, i);
}

void EditorLibrary::updateImportTemplateList()
{
    for (int i = 0; i < TemplateCount; ++i)
        updateRow(listImport, ImportBank, i);
}

// A whole bank read or copied tells all 50 name notifiers: each renews its
// own row, not the whole list (which would be 50 lists' worth).
void EditorLibrary::updateRow(CListView *list, int bank, int row)
{
    // The import list and its scroll bar show or hide at every row renewal; while no file is
    // loaded no row is filled.
    if (list == listImport) {
        listImport->setVisible(m_importLoaded);
        scrollImport->setVisible(m_importLoaded);
        if (!m_importLoaded)
            return;
    }
    fillRow(list, bank, row);
}

// Choosing a row in one list clears the other list's selection and moves the preview to that
// list's bank and row, before the main window re-reads canCopy, canPaste and the rest for its
// menus.
void EditorLibrary::setSelectedBank(CListView *list)
{
    int bank = LibraryBank;
    if (list == listTemplate) {
        m_librarySelected = true;
        listImport->clearListSelected();
    } else if (list == listImport) {
        m_librarySelected = false;
        listTemplate->clearListSelected();
        bank = ImportBank;
    } else {
        // A list other than the two only refreshes the menus.
        if (m_mainWindow)
            m_mainWindow->updatesMenuEnabled();
        return;
    }
    setBankIndexInTree(framePreview, bank);
    setTemplateIndexInTree(framePreview, list->value());
    if (m_mainWindow)
        m_mainWindow->updatesMenuEnabled();
}

// The preview follows the current row of the list that has the selection:
// a row moved in the other list (the import list going back to its top on
// Apply, the library list taking a reset's template) does not change it.
void EditorLibrary::updateTemplateNumber()
{
    if (m_librarySelected)
        setTemplateIndexInTree(framePreview, listTemplate->value());
}

void EditorLibrary::updateImportTemplateNumber()
{
    if (!m_librarySelected)
        setTemplateIndexInTree(framePreview, listImport->value());
}

// ---- preview -------------------------------------------------------------------

bool EditorLibrary::isOtherHost() const { return m_mainWindow && m_mainWindow->dawName() == kOtherDaw; }

// A host change can change every caption, so the whole preview is redone.
void EditorLibrary::updateDAW() { updatePreview(); }

void EditorLibrary::updatePreview()
{
    if (!m_mainWindow)
        return;
    if (isOtherHost()) {
        lblRemote->hide();
        txtVSTi->hide();
    } else {
        txtVSTi->setText(m_vstiNameNotifier->getString());
        txtVSTi->show();
        const int controlType = m_controlTypeNotifier->getValue();
        // Only control types 0 and 1 touch the label (0 shows it, 1 hides it); any other value
        // leaves it as it was.
        if (controlType == 0 || controlType == 1)
            lblRemote->setVisible(controlType == 0);
    }
    // Every knob is redrawn because each caption depends on the host and the control type read
    // above.
    for (int k = 0; k < KnobCount; ++k)
        updatePreviewKnob(k);
}

void EditorLibrary::updatePreviewKnob(int k)
{
    if (!m_mainWindow)
        return;
    const VSTiInfo &info = m_mainWindow->info();
    // The parameter path is passed as a function, so it is built only if knobCaption calls it.
    const std::optional<KnobCaption> caption = knobCaption(
        isOtherHost(), m_controlTypeNotifier->getValue(), m_ccNotifiers[k]->getValue(),
        m_displayNameNotifiers[k]->getString(),
        [&] { return info.parameterPath(info.fullName(m_vstiNameNotifier->getString()), m_remoteNotifiers[k]->getString()); },
        m_knobTexts[k]);
    // Without a caption the knob keeps its previous text and tooltip.
    if (!caption)
        return;
    m_knobTexts[k]->setText(caption->text);
    m_knobTexts[k]->setToolTip(caption->toolTip);
}

// ---- import -------------------------------------------------------------------

void EditorLibrary::importBank()
{
    if (!m_api || !m_mainWindow)
        return;
    const QString fileName = UiDialogs::instance()->getOpenFileName(this, QStringLiteral("File Select"),
                                                                    m_mainWindow->workingFolder(), kOpenFileFilter);
    // An empty name means the dialog was cancelled: nothing changes, not even the working folder.
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    QString error;
    // On success the file name after the last '/' is shown, elided to the field, and bank 4 is
    // marked available so updateLists shows the list and button. On failure the error is shown and
    // the import bank is marked unavailable.
    if (m_api->readEditorFile(ImportBank, file, false, &error)) {
        const QString shortName = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
        txtFileName->setText(elideText(shortName, txtFileName, txtFileName->width()));
        txtFileName->show();
        m_api->setBankAvailableFlag(1, ImportBank);
        m_importLoaded = true;
        updateLists();
    } else {
        m_mainWindow->criticalBox(error, kAppTitle, QMessageBox::Ok);
        m_importLoaded = false;
        m_api->setBankAvailableFlag(0, ImportBank);
    }
    // Reached after success and failure alike.
    m_mainWindow->setWorkingFolder(fileName);
}

void EditorLibrary::importTemplate()
{
    // The import list's current template overwrites the library list's current row; the row
    // flashes before the copy.
    const int target = listTemplate->value();
    flashRow(target);
    m_api->copyTemplate(ImportBank, listImport->value(), LibraryBank, target);
}

void EditorLibrary::initializeTemplate()
{
    m_api->initializeTemplate(LibraryBank, listTemplate->value());
    // Marks the working bank edited, so the next OK applies it to the edit buffer.
    m_libraryEditNotifier->setValue(1);
}

void EditorLibrary::flashRow(int row)
{
    // A row scrolled out of view has no rectangle, and an invalid one
    // would flash the whole page.
    const QRect rect = listTemplate->rowRect(row);
    if (rect.isNull())
        return;
    flashWidgetArea(this, rect.translated(listTemplate->pos()).adjusted(-1, -1, 1, 1));
}

// ---- apply, cancel and the resets ---------------------------------------------------

void EditorLibrary::decide(int templateNumber, EResetMenuItems item)
{
    const bool online = m_api->isOnline();
    // Any apply returns the import list to its top row.
    listImport->setValue(0);
    listImport->adjustScroll();
    // Flag 1 means the working bank differs from the edit buffer; only then is anything copied or
    // transmitted.
    if (m_libraryEditNotifier->getValue() == 1) {
        m_api->copyLibraryBankToEditBuffer();
        if (item == EResetMenuItems::restoreHWBackup) {
            // For the hardware-backup restore, kReceivedStoredBank is also copied into bank 1,
            // between beginUpdate and endUpdate.
            m_api->beginUpdate();
            m_api->copyBank(kReceivedStoredBank, 1);
            m_api->endUpdate();
        }
        // The banks go to the keyboard as a whole, not change by change.
        if (online)
            m_api->setOnline(false);
        // Counts as a change even when the number is the same, so the
        // template page and the file follow the new edit buffer.
        m_api->writeForcedTemplateNumber(templateNumber);
        if (online)
            m_mainWindow->openAutoSync(true, item != EResetMenuItems::restoreHWBackup);
        // The file now has unsaved changes, and the working bank counts as applied.
        m_fileEditNotifier->setValue(1);
        m_libraryEditNotifier->setValue(0);
        // resetStored and resetFactorySet ask for a store after transmission, restoreHWBackup for
        // an end marker, and a plain OK for neither.
        if (item == EResetMenuItems::resetStored || item == EResetMenuItems::resetFactorySet)
            m_api->setStoreAfterTransmit(true);
        else if (item == EResetMenuItems::restoreHWBackup)
            m_api->setEndMarkerAfterTransmit(true);
    } else {
        // Nothing was edited: only the current template number changes, and no banks move.
        m_currentTemplateNotifier->setValue(templateNumber);
    }
    m_mainWindow->viewTemplate();
}

void EditorLibrary::decide(int templateNumber) { decide(templateNumber, EResetMenuItems::noReset); }

void EditorLibrary::decide(EResetMenuItems item) { decide(listTemplate->value(), item); }

// With no arguments: the library list's current row and no reset.
void EditorLibrary::decide() { decide(EResetMenuItems::noReset); }

void EditorLibrary::editTemplate(int templateNumber)
{
    if (!m_librarySelected)
        return;
    // A negative number, such as the -1 from editTemplate(), means the library list's current row.
    m_currentTemplateNotifier->setValue(templateNumber < 0 ? listTemplate->value() : templateNumber);
    m_mainWindow->viewTemplate();
}

void EditorLibrary::editTemplate() { editTemplate(-1); }

void EditorLibrary::updateBankNumber() {}

void EditorLibrary::abortEditBankName() {}

void EditorLibrary::revoke()
{
    // Clearing the flag drops the working bank's edits: the next apply sees 0 and copies nothing.
    m_libraryEditNotifier->setValue(0);
    m_mainWindow->viewTemplate();
}

// animateClick shows the press and emits clicked, so the keys take the same path as the mouse.
void EditorLibrary::emulateOKPressing() { btnOK->animateClick(); }

void EditorLibrary::emulateCancelPressing() { btnCancel->animateClick(); }

void EditorLibrary::reset(int sourceBank, int templateNumber, EResetMenuItems item)
{
    // The whole working bank is overwritten by the source bank; decide then applies it only if the
    // library edit flag reads 1.
    m_api->copyBank(sourceBank, LibraryBank);
    decide(templateNumber < 0 ? listTemplate->value() : templateNumber, item);
}

void EditorLibrary::resetStoredData(int templateNumber) { reset(1, templateNumber, EResetMenuItems::resetStored); }

void EditorLibrary::restoreHWBackup(int templateNumber)
{
    reset(kReceivedEditBuffer, templateNumber, EResetMenuItems::restoreHWBackup);
}

void EditorLibrary::resetFactorySet(int templateNumber)
{
    reset(ParamStore::FactoryBank, templateNumber, EResetMenuItems::resetFactorySet);
}
