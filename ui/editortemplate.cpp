/*
 * Shows and edits one template of the edit buffer. The slider picks the template and the knob
 * radio buttons pick the current knob, and each choice is pushed as an index into the widget trees
 * that hold CSimpleNotifier objects, whose update signals redraw the LCD texts, flags and file
 * name. An event filter on the knob buttons turns double clicks, Return, drags, drops and context
 * menus into choosers and menus. A timer fades the store image, and the File commands write bank
 * files through the API.
 */
#include "ui/editortemplate.h"

#include "ui/appconstants.h"
#include "ui/appsupport.h"
#include "ui/captionlink.h"
#include "ui/editormainwindow.h"
#include "ui/knobcaption.h"
#include "ui/uidialogs.h"
#include "ui/widgettree.h"

#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"
#include "widgets/csimplenotifier.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

namespace {

const QString kStoreImage = QStringLiteral(":/images/t63k_btn_back_store.png");
// The store flash cycles through 20 steps of 100 ms, two seconds in all, and step 0 shows the full
// image.
constexpr int kFlashSteps = 20;
constexpr int kFlashIntervalMs = 100;
// Longer names the file system of the editor's first home refused; Save As
// gives up on them with the text of a failed write.
constexpr int kMaxFileNameLength = 260;

// The base image with its alpha scaled by grey / 255: one step of the
// store button's fade.
QPixmap fadedImage(const QPixmap &base, int grey)
{
    // ARGB32 is not premultiplied, so scaling the alpha alone fades a pixel without changing its
    // colour; for grey 128 an opaque pixel gets alpha 255 * 128 / 255 = 128.
    QImage image = base.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x]) * grey / 255);
    }
    return QPixmap::fromImage(image);
}

} // namespace

// With a null main window the page still builds, but it has no API and no key filter, and the
// methods below that need either return early.
EditorTemplate::EditorTemplate(EditorMainWindow *mainWindow)
    : CFrame(nullptr)
    , m_mainWindow(mainWindow)
    , m_api(mainWindow ? mainWindow->api() : nullptr)
{
    setupUi(this);
    fixFonts(this);
    if (mainWindow)
        installKeyFilter(mainWindow, this);
    // The words beside the host's controls come and go with them.
    linkCaption(captionVSTiName, {editVSTiName});
    linkCaption(captionControlType, {btnRemote, btnCC});
    linkCaption(captionRemote, {btnRemote});
    linkCaption(captionCC, {btnCC});
    linkCaption(captionRemoteControlParameter, {txtRemoteControlParameter});

    // As the form's checked buttons have it: remote mode, knob A1.
    btnVSTiName->hide();
    txtKnobA1->setEnabled(true);
    for (CFrame *frame : {lblKnobB1, lblKnobC1, lblKnobD1, lblKnobA2, lblKnobB2, lblKnobC2, lblKnobD2, lblKnobA3,
                          lblKnobB3, lblKnobC3, lblKnobD3})
        frame->hide();
    lblCC->hide();

    m_fileEditNotifier = new CSimpleNotifier(QStringLiteral("fileEditFlag"), this);
    if (mainWindow)
        connect(m_fileEditNotifier, &CSimpleNotifier::update, mainWindow, &EditorMainWindow::updatesMenuEnabled);
    connect(m_fileEditNotifier, &CSimpleNotifier::update, this, &EditorTemplate::updateFileEditFlag);
    m_bankEditNotifier = new CSimpleNotifier(QStringLiteral("bankEditFlag"), this);
    connect(m_bankEditNotifier, &CSimpleNotifier::update, this, &EditorTemplate::updateBankEditFlag);
    m_onlineNotifier = new CSimpleNotifier(QStringLiteral("isOnline"), this);
    connect(m_onlineNotifier, &CSimpleNotifier::update, this, &EditorTemplate::updateBankEditFlag);
    m_fileNameNotifier = new CSimpleNotifier(QStringLiteral("fileName"), this);
    connect(m_fileNameNotifier, &CSimpleNotifier::update, this, &EditorTemplate::updateFileName);
    // The template chooser moves it row by row to read the names of the
    // edit buffer; as a child of the page it follows no template shown.
    m_templateNameNotifier = new CSimpleNotifier(QStringLiteral("templateName"), this);
    m_templateNameNotifier->setAddressIndex(0, 0);
    m_controlTypeNotifier = new CSimpleNotifier(QStringLiteral("controlType"), frameControllerPanel);
    connect(m_controlTypeNotifier, &CSimpleNotifier::update, this, &EditorTemplate::updateLCDDisplay);
    // It sits in frameControllerSetting, the one tree selectKnob re-indexes by knob, while the
    // per-knob notifiers below sit in frameControllerPanel.
    m_currentRemoteNotifier = new CSimpleNotifier(QStringLiteral("knobA1/remoteNumber"), frameControllerSetting);
    connect(m_currentRemoteNotifier, &CSimpleNotifier::update, this,
            &EditorTemplate::updateRemoteControlParameter);
    // Each knob gets three notifiers whose changes redraw only that knob's text, with k captured
    // by value.
    for (int k = 0; k < KnobCount; ++k) {
        const QString knob = MemAddress::knobName(k);
        m_remoteNotifiers[k] = new CSimpleNotifier(knob + QStringLiteral("/remoteNumber"), frameControllerPanel);
        m_ccNotifiers[k] = new CSimpleNotifier(knob + QStringLiteral("/ccNumber"), frameControllerPanel);
        m_displayNameNotifiers[k] = new CSimpleNotifier(knob + QStringLiteral("/displayName"), frameControllerPanel);
        for (CSimpleNotifier *notifier : {m_remoteNotifiers[k], m_ccNotifiers[k], m_displayNameNotifiers[k]}) {
            connect(notifier, &CSimpleNotifier::update, this, [this, k] { updateKnobLCD(k); });
        }
    }

    // The three arrays share one order, so index k names the same knob in each of them and in
    // knobOfButton.
    m_knobFrames = {lblKnobA1, lblKnobB1, lblKnobC1, lblKnobD1, lblKnobA2, lblKnobB2,
                    lblKnobC2, lblKnobD2, lblKnobA3, lblKnobB3, lblKnobC3, lblKnobD3};
    m_knobTexts = {txtKnobA1, txtKnobB1, txtKnobC1, txtKnobD1, txtKnobA2, txtKnobB2,
                   txtKnobC2, txtKnobD2, txtKnobA3, txtKnobB3, txtKnobC3, txtKnobD3};
    m_knobButtons = {btnKnobA1, btnKnobB1, btnKnobC1, btnKnobD1, btnKnobA2, btnKnobB2,
                     btnKnobC2, btnKnobD2, btnKnobA3, btnKnobB3, btnKnobC3, btnKnobD3};

    if (mainWindow) {
        connect(btnLibrary, &QAbstractButton::clicked, mainWindow, &EditorMainWindow::viewLibrary);
        connect(btnStore, &QAbstractButton::clicked, mainWindow, &EditorMainWindow::viewStore);
    }
    connect(btnTemplateNumber, &QAbstractSlider::valueChanged, this, &EditorTemplate::updateTemplateNumber);
    // Called once by hand so the label and the tree indexes match the slider before it first
    // changes.
    updateTemplateNumber();
    connect(editVSTiName, &QLineEdit::textChanged, this, &EditorTemplate::updateVSTiName);
    connect(btnRemote, &QAbstractButton::toggled, this, &EditorTemplate::selectRemoteCC);
    connect(btnCC, &QAbstractButton::toggled, this, &EditorTemplate::selectRemoteCC);
    for (CRadioButton *button : m_knobButtons) {
        connect(button, &QAbstractButton::toggled, this, &EditorTemplate::selectKnob);
        button->installEventFilter(this);
    }
    connect(btnTemplate, &QAbstractButton::clicked, this, &EditorTemplate::popupTemplate);
    connect(btnVSTiName, &QAbstractButton::clicked, this, &EditorTemplate::popupVSTiName);
    connect(btnRemoteControlParameter, &QAbstractButton::clicked, this,
            qOverload<>(&EditorTemplate::popupRemoteControlParameter));
    connect(btnCCNumberAndDisplayName, &QAbstractButton::clicked, this,
            qOverload<>(&EditorTemplate::popupCCNumberAndDisplayName));
    setAcceptDrops(true);

    m_storeImage = QPixmap(kStoreImage);
    // Nine fades with grey (256 * i) / 11, from 23 for i = 1 up to 209 for i = 9, so
    // m_fadeImages[0] is the faintest and m_fadeImages[8] the strongest.
    for (int i = 1; i <= 9; ++i)
        m_fadeImages[i - 1] = fadedImage(m_storeImage, (256 * i) / 11);
    m_flashTimer = startTimer(kFlashIntervalMs);
}

EditorTemplate::~EditorTemplate() = default;

// ---- the shown template and knob ------------------------------------------------

int EditorTemplate::currentTemplateNumber() const { return btnTemplateNumber->value(); }

void EditorTemplate::updateTemplateNumber()
{
    // A chooser showing the old template's values would write into the new one.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    const int n = btnTemplateNumber->value();
    // The slider counts from 0 and the label from 1, so value 0 shows Template No:01.
    txtTemplateNumber->setText(QString::asprintf("Template No:%02d", n + 1));
    for (QObject *root : {static_cast<QObject *>(editTemplateName), static_cast<QObject *>(editVSTiName),
                          static_cast<QObject *>(frameControllerPanel),
                          static_cast<QObject *>(frameControllerSetting)})
        setTemplateIndexInTree(root, n);
}

void EditorTemplate::selectKnob()
{
    // The first checked button names the current knob; with none checked, m_currentKnob keeps its
    // previous value.
    for (int k = 0; k < KnobCount; ++k) {
        if (m_knobButtons[k]->isChecked()) {
            m_currentKnob = k;
            break;
        }
    }
    for (int k = 0; k < KnobCount; ++k) {
        const bool current = k == m_currentKnob;
        m_knobFrames[k]->setVisible(current);
        m_knobTexts[k]->setEnabled(current);
        // The buttons are the click and drop targets: they stay on top.
        m_knobButtons[k]->raise();
    }
    // Only frameControllerSetting follows the knob, because frameControllerPanel holds one
    // notifier per knob instead.
    setKnobIndexInTree(frameControllerSetting, m_currentKnob);
}

void EditorTemplate::focusKnob()
{
    if (m_currentKnob >= 0 && m_currentKnob < KnobCount)
        m_knobButtons[m_currentKnob]->setFocus(Qt::OtherFocusReason);
}

int EditorTemplate::knobOfButton(const QObject *object) const
{
    for (int k = 0; k < KnobCount; ++k) {
        if (m_knobButtons[k] == object)
            return k;
    }
    // -1 tells eventFilter that the object is not a knob button, so its events go to the base
    // class.
    return -1;
}

// ---- host and control type ------------------------------------------------------

bool EditorTemplate::isOtherHost() const { return m_mainWindow && m_mainWindow->dawName() == kOtherDaw; }

void EditorTemplate::selectRemoteCC()
{
    // A host of the other kind has no remote mode: its controls hide and only the CC label shows,
    // whichever button is checked.
    if (isOtherHost()) {
        for (QWidget *widget : {static_cast<QWidget *>(btnRemote), static_cast<QWidget *>(btnCC),
                                static_cast<QWidget *>(lblRemote), static_cast<QWidget *>(btnRemotePanel),
                                static_cast<QWidget *>(btnCCPanel)})
            widget->hide();
        lblCC->show();
    } else {
        lblRemote->setVisible(btnRemote->isChecked());
        lblCC->setVisible(btnCC->isChecked());
    }
    // repaint draws at once rather than waiting for the event loop.
    btnRemotePanel->repaint();
    btnCCPanel->repaint();
}

void EditorTemplate::updateDAW()
{
    const bool other = isOtherHost();
    // The VSTi chooser button shows only with a main window, a non-empty VSTi name list and a host
    // not of the other kind.
    btnVSTiName->setVisible(m_mainWindow && !m_mainWindow->info().vstiNames().isEmpty() && !other);
    // The knob texts and the parameter path depend on the host, so both are redrawn.
    updateLCDDisplay();
    updateRemoteControlParameter();
    const QList<QWidget *> hostOnly{btnRemote,    btnCC,
                                    lblRemote,    btnRemotePanel,
                                    btnCCPanel,   txtRemoteControlParameter,
                                    btnRemoteControlParameter, editVSTiName};
    for (QWidget *widget : hostOnly)
        widget->setVisible(!other);
    if (other) {
        lblCC->show();
    } else {
        lblRemote->setVisible(btnRemote->isChecked());
        lblCC->setVisible(btnCC->isChecked());
    }
}

void EditorTemplate::updateVSTiName()
{
    updateLCDDisplay();
    updateRemoteControlParameter();
}

// ---- derived displays ---------------------------------------------------------

void EditorTemplate::updateRemoteControlParameter()
{
    if (!m_mainWindow)
        return;
    // The current knob's remote number is looked up among the shown plugin's parameters, and the
    // parts are joined, so Synth and Cutoff read Synth - Cutoff.
    const QStringList path = m_mainWindow->info().parameterPath(shownPlugin(), m_currentRemoteNotifier->getString());
    txtRemoteControlParameter->setText(path.join(QStringLiteral(" - ")));
}

QString EditorTemplate::shownPlugin() const
{
    // Uses m_mainWindow unchecked: both callers return early without a main window.
    return m_mainWindow->info().fullName(editVSTiName->text());
}

void EditorTemplate::updateKnobLCD(int k)
{
    if (!m_mainWindow)
        return;
    // The parameter path is passed as a function, built from the knob's remote number only when
    // knobCaption calls it; no caption leaves text and tooltip as they were.
    const std::optional<KnobCaption> caption = knobCaption(
        isOtherHost(), m_controlTypeNotifier->getValue(), m_ccNotifiers[k]->getValue(),
        m_displayNameNotifiers[k]->getString(),
        [this, k] { return m_mainWindow->info().parameterPath(shownPlugin(), m_remoteNotifiers[k]->getString()); },
        m_knobTexts[k]);
    if (!caption)
        return;
    m_knobTexts[k]->setText(caption->text);
    m_knobButtons[k]->setToolTip(caption->toolTip);
}

void EditorTemplate::updateLCDDisplay()
{
    for (int k = 0; k < KnobCount; ++k)
        updateKnobLCD(k);
}

void EditorTemplate::updateFileName()
{
    const QString name = m_fileNameNotifier->getString();
    // Keeps what follows the last slash, so /a/b/bank.ext shows bank.ext; with no slash,
    // lastIndexOf gives -1 and the whole name shows.
    txtFileName->setText(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
}

void EditorTemplate::updateFileEditFlag() { lblFileEditFlag->setVisible(m_fileEditNotifier->getValue() != 0); }

void EditorTemplate::updateBankEditFlag()
{
    if (!m_mainWindow)
        return;
    // Online, the edited flag, the flash and the Store button show only while the bank is edited;
    // offline, the button and flash always show and the flag never does.
    if (m_mainWindow->onlineValue() != 0) {
        const bool edited = m_bankEditNotifier->getValue() != 0;
        lblBankEditFlag->setVisible(edited);
        lblStoreFlash->setVisible(edited);
        btnStore->setVisible(edited);
    } else {
        lblBankEditFlag->hide();
        lblStoreFlash->show();
        btnStore->show();
    }
}

void EditorTemplate::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_flashTimer)
        return;
    // Step 0 shows the full image, steps 1 to 9 use m_fadeImages[8] down to [0], step 10 is blank,
    // and steps 11 to 19 use [0] up to [8], so step 1 shows grey 209.
    if (++m_flashStep == kFlashSteps)
        m_flashStep = 0;
    // Strong to faint over the first second, faint to strong over the next.
    if (m_flashStep == 0)
        lblStoreFlash->setPixmap(m_storeImage);
    else if (m_flashStep <= 9)
        lblStoreFlash->setPixmap(m_fadeImages[9 - m_flashStep]);
    else if (m_flashStep == 10)
        lblStoreFlash->setPixmap(QPixmap());
    else
        lblStoreFlash->setPixmap(m_fadeImages[m_flashStep - 11]);
}

// ---- the Edit and File commands -------------------------------------------------

void EditorTemplate::initializeTemplate()
{
    if (!m_api)
        return;
    const int t = currentTemplateNumber();
    m_api->initializeTemplate(0, t);
    // Marks the file as edited; the template goes to the keyboard only when the online value is
    // exactly 1.
    m_fileEditNotifier->setValue(1);
    if (m_mainWindow && m_mainWindow->onlineValue() == 1)
        m_api->sendTemplate(0, t);
}

void EditorTemplate::clearAllTemplates()
{
    if (!m_api)
        return;
    // The empty file name set between the brackets makes the next Save go through Save As.
    m_api->beginUpdate();
    for (int t = 0; t < MemAddress::TemplateCount; ++t)
        m_api->initializeTemplate(0, t);
    m_fileNameNotifier->setString(QString());
    m_api->endUpdate();
}

// Save As is offered only while the API holds fewer than kMaxBanks banks.
bool EditorTemplate::canSaveAs() const { return m_api && m_api->bankCount() < kMaxBanks; }

bool EditorTemplate::writeBankFile(const QString &fileName)
{
    QFile file(fileName);
    QString error;
    // On failure the writer's error text is shown when there is a main window, and false is
    // returned either way.
    if (m_api->writeEditorFile(1, file, &error))
        return true;
    if (m_mainWindow)
        m_mainWindow->criticalBox(error, kAppTitle, QMessageBox::Ok);
    return false;
}

bool EditorTemplate::fileSaveBank()
{
    const QString name = m_fileNameNotifier->getString();
    // A bank never saved, or loaded from a file without the bank suffix, goes through Save As
    // instead of being written over its old name.
    if (name.isEmpty() || !name.endsWith(kBankFileSuffix, Qt::CaseInsensitive))
        return fileSaveBankAs();
    if (!writeBankFile(name))
        return false;
    m_fileEditNotifier->setValue(0);
    return true;
}

// True means go ahead. False with askAgain set means the user said No and the dialog opens again.
// False otherwise means give up.
bool EditorTemplate::confirmOverwrite(const QString &fileName, bool *askAgain)
{
    *askAgain = false;
    const QFileInfo info(fileName);
    if (!info.exists())
        return true;
    const QString question = QStringLiteral("A file called %1 already exists.\r\nDo you want to overwrite it?");
    const QMessageBox::StandardButton answer = UiDialogs::instance()->question(
        this, kAppTitle, question.arg(fileName), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
        *askAgain = true;
        return false;
    }
    // The old file stays until the new one is complete (the writer replaces
    // it in one step), so nothing is deleted here. What cannot be replaced
    // at all is refused before the write: a folder of that name, or a
    // folder the user may not write into.
    const QFileInfo folder(info.absolutePath());
    if (info.isDir() || !folder.isWritable()) {
        UiDialogs::instance()->critical(this, kAppTitle,
                                        QStringLiteral("Document \"%1\" not saved.").arg(fileName),
                                        QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    return true;
}

bool EditorTemplate::fileSaveBankAs()
{
    if (!m_api)
        return false;
    QString name = m_fileNameNotifier->getString();
    // The dialog starts at the current file when it exists, otherwise at the working folder, or at
    // home without a main window.
    if (!QFileInfo::exists(name))
        name = m_mainWindow ? m_mainWindow->workingFolder() : QDir::homePath();
    // A name ending in .Q5E, in any letter case, loses those four characters before the dialog
    // shows it.
    if (name.endsWith(QStringLiteral(".Q5E"), Qt::CaseInsensitive))
        name.chop(4);
    for (;;) {
        // DontConfirmOverwrite because confirmOverwrite asks instead, and it can also refuse a
        // folder of that name.
        name = UiDialogs::instance()->getSaveFileName(this, QStringLiteral("Save As"), name, kSaveFileFilter,
                                                      QFileDialog::DontConfirmOverwrite);
        if (name.isEmpty())
            return false;
        // The suffix is added when missing in any case, so a typed song becomes song plus
        // kBankFileSuffix.
        if (!name.endsWith(kBankFileSuffix, Qt::CaseInsensitive))
            name += kBankFileSuffix;
        // The length counted is the whole path, suffix included.
        if (name.size() > kMaxFileNameLength) {
            // Nothing is written under such a name: said as a write that
            // failed is, never passed over in silence.
            if (m_mainWindow)
                m_mainWindow->criticalBox(RemoteMemAPI::writeFailedText(), kAppTitle, QMessageBox::Ok);
            return false;
        }
        bool askAgain = false;
        if (confirmOverwrite(name, &askAgain))
            break;
        // A No answer loops back to the dialog with the name just chosen.
        if (!askAgain)
            return false;
    }
    if (!writeBankFile(name))
        return false;
    // The new name, the cleared flag and the working folder are recorded only after the file is
    // written.
    m_fileNameNotifier->setString(name);
    m_fileEditNotifier->setValue(0);
    if (m_mainWindow)
        m_mainWindow->setWorkingFolder(name);
    return true;
}

// ---- events on the knob buttons ---------------------------------------------------

bool EditorTemplate::eventFilter(QObject *watched, QEvent *event)
{
    const int knob = knobOfButton(watched);
    // The page handles knob events only while it is shown, and only for objects knobOfButton
    // finds.
    if (!isVisible() || knob < 0)
        return CFrame::eventFilter(watched, event);
    CRadioButton *button = m_knobButtons[knob];
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Returning false lets the button handle the press as usual; only a left press's point is
        // kept as the drag start.
        if (mouse->button() == Qt::LeftButton)
            m_dragStartPoint = mouse->position().toPoint();
        return false;
    }
    // Control type 0 with a host not of the other kind opens the remote parameter chooser;
    // anything else opens the CC number and name chooser.
    case QEvent::MouseButtonDblClick:
        // The first press has made this knob the current one.
        if (m_controlTypeNotifier->getValue() == 0 && !isOtherHost())
            popupRemoteControlParameter(button, QPoint(0, 0));
        else
            popupCCNumberAndDisplayName(button, QPoint(0, 0));
        return true;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Moves without the left button held start no drag.
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        return startKnobDrag(knob, mouse->position().toPoint());
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter open the remote chooser only in control type 0, with a host not of the
        // other kind and no overlay panel open; otherwise the key goes on to the button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_controlTypeNotifier->getValue() == 0
            && !isOtherHost() && m_mainWindow && m_mainWindow->overlayCount() <= 0) {
            popupRemoteControlParameter(button, QPoint(0, 0));
            return true;
        }
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return knobDragMove(knob, static_cast<QDragMoveEvent *>(event));
    case QEvent::Drop:
        return knobDrop(knob, static_cast<QDropEvent *>(event));
    case QEvent::ContextMenu:
        // Clicking first makes this knob the current one, as a left click would, before the menu
        // acts on it.
        button->click();
        showMenu(knob, static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    default:
        return false;
    }
}

void EditorTemplate::showMenu(int, const QPoint &globalPos)
{
    // The menu is owned by the page and deleted as soon as exec returns.
    auto *menu = new QMenu(this);
    menu->setFont(font());
    // The main window's own commands, so the menu does what Edit does.
    QAction *copy = menu->addAction(kActionCopy);
    copy->setShortcut(QKeySequence(kKeyCopy));
    // The main window's slots are called by name, so they must stay invokable as editCopy and
    // editPaste.
    connect(copy, &QAction::triggered, this, [this] {
        if (m_mainWindow)
            QMetaObject::invokeMethod(m_mainWindow, "editCopy");
    });
    QAction *paste = menu->addAction(kActionPaste);
    paste->setShortcut(QKeySequence(kKeyPaste));
    paste->setEnabled(canPaste());
    connect(paste, &QAction::triggered, this, [this] {
        if (m_mainWindow)
            QMetaObject::invokeMethod(m_mainWindow, "editPaste");
    });
    menu->exec(globalPos);
    delete menu;
}
