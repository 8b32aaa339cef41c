/*
 * Runs one AutoSync exchange. start() calls send() when bank 2 or bank 3 is marked available, and
 * receive() otherwise. Each of these opens an update level, sets the bulk flag, connects the
 * matching completion signal and starts the time-out timer. A completion reaches bulkReceived() or
 * bulkSended(), which close that level and then call finish(). The time-out, or a start the memory
 * rejects, leads to fail(), which undoes the exchange state and offers Retry. A nonzero
 * m_timeoutTimer marks an exchange in progress, and the destructor releases whatever an unfinished
 * exchange still holds.
 */
#include "ui/autosync.h"

#include "ui/editormainwindow.h"
#include "ui/ledstrip.h"
#include "ui/pulldownmenu.h"
#include "ui/widgettree.h"

#include "remotemem/memaddress.h"
#include "remotemem/remotememapi.h"
#include "widgets/csimplenotifier.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimerEvent>

namespace {

// Each LED-strip frame lasts 50 ms, which is 20 frames a second.
constexpr int kAnimationIntervalMs = 50;
// Where the port menu drops from, below the port field.
constexpr QPoint kPortMenuPosition(89, 167);

// These defaults are copied by each new panel's constructor, so setDefaultTimeouts affects only
// panels built afterwards.
int defaultReceiveTimeoutMs = AutoSync::DefaultReceiveTimeoutMs;
int defaultSendTimeoutMs = AutoSync::DefaultSendTimeoutMs;

const QString kReceivingText = QStringLiteral("Receiving");
const QString kSendingText = QStringLiteral("Sending");

} // namespace

AutoSync::AutoSync(EditorMainWindow *mainWindow, bool sendAfterReceive, bool editBufferOnly)
    : EditorOverlap(mainWindow)
    , m_sendAfterReceive(sendAfterReceive)
    , m_editBufferOnly(editBufferOnly)
    , m_ledImage(ledStripImage())
    , m_receiveTimeoutMs(defaultReceiveTimeoutMs)
    , m_sendTimeoutMs(defaultSendTimeoutMs)
{
    setupUi(this);
    fixFonts(this);
    installKeyFilter(mainWindow, this);

    // Set to 1 after a receive whose data belongs to no file; see bulkReceived.
    m_editFlagNotifier = new CSimpleNotifier(QStringLiteral("fileEditFlag"), this);
    attachMemProxies(mainWindow->factory(), this);

    lblAnimation->hide();
    txtMessage->hide();
    lblError->hide();
    btnRetry->hide();

    // The ports are rescanned first. A saved index that is negative or past the new list falls
    // back to entry 0: index 5 with 3 ports gives 0.
    mainWindow->scanPorts();
    m_portList = mainWindow->portNames();
    m_portIndex = mainWindow->portIndex();
    if (m_portIndex < 0 || m_portIndex >= m_portList.size())
        m_portIndex = 0;
    txtMidiPort->setText(m_portList.value(m_portIndex));
    // Entry 0 is no port, so there is nothing to exchange with and Start is not offered.
    if (m_portIndex == 0)
        btnStart->hide();

    connect(btnMidiPort, &QAbstractButton::clicked, this, &AutoSync::popupMidiPort);
    connect(btnStart, &QAbstractButton::clicked, this, &AutoSync::start);
    connect(btnRetry, &QAbstractButton::clicked, this, &AutoSync::start);
    bindKey(QStringLiteral("Return"), this, &AutoSync::emulateStartPressing);
    bindKey(QStringLiteral("Enter"), this, &AutoSync::emulateStartPressing);
    bindKey(QStringLiteral("Escape"), this, &AutoSync::emulateClosePressing);
}

AutoSync::~AutoSync()
{
    // Taken away in the middle of an exchange (the editor is ending): the
    // memory must not be left waiting for replies, holding an update level
    // or counting AutoSync as running.
    if (m_receiving || m_sending) {
        // No signal is disconnected here, because QObject's destructor drops the connections
        // anyway. endUpdate is called once, matching the beginUpdate of the running exchange.
        if (m_receiving) {
            api()->disableBulkReceive();
            api()->setBulkReceiveActive(false);
            api()->clearPendingReplies();
        }
        if (m_sending) {
            api()->setBulkTransmitActive(false);
            api()->clearPendingAcks();
        }
        api()->clearTransmitQueue();
        api()->endUpdate();
        QApplication::restoreOverrideCursor();
        api()->setAutoSyncActive(false);
    }
}

void AutoSync::setTimeouts(int receiveMs, int sendMs)
{
    m_receiveTimeoutMs = receiveMs;
    m_sendTimeoutMs = sendMs;
}

void AutoSync::setDefaultTimeouts(int receiveMs, int sendMs)
{
    defaultReceiveTimeoutMs = receiveMs;
    defaultSendTimeoutMs = sendMs;
}

void AutoSync::startUnlessFailed()
{
    if (!m_failed)
        start();
}

void AutoSync::start()
{
    // A second Start or Retry, such as Return pressed twice, is ignored while an exchange runs.
    // Only exchanges actually begun are counted.
    if (m_timeoutTimer != 0)
        return;
    ++m_startCount;
    // The owner opens the port chosen in this panel before any data moves.
    owner()->selectPort(m_portIndex);

    // The old frame is cleared and every button is hidden, including the main window's close
    // button. fail() shows them again, and finish() closes the panel.
    lblAnimation->setPixmap(QPixmap());
    lblAnimation->show();
    txtMessage->setText(QString());
    txtMessage->show();
    lblError->hide();
    btnClose->hide();
    btnMidiPort->hide();
    btnStart->hide();
    btnRetry->hide();
    btnCancel->hide();
    hideMainCloseButton();

    m_animationStep = 0;
    // Killing any leftover timer first keeps a single animation timer per panel.
    if (m_animationTimer != 0)
        killTimer(m_animationTimer);
    m_animationTimer = startTimer(kAnimationIntervalMs);
    // The cursor is restored once by finish(), by fail(), or by the destructor if the panel goes
    // away mid-exchange.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    // Banks 2 and 3 are marked once a receive completed in this run: the
    // keyboard's memory is known, so only the editor's side is sent.
    const auto stored = api()->bankAvailableFlag(2);
    // A missing flag counts as unmarked. With no bank 2 flag and bank 3 at 0, the panel receives.
    const auto editBuffer = api()->bankAvailableFlag(3);
    if ((stored && stored->value() != 0) || (editBuffer && editBuffer->value() != 0))
        send();
    else
        receive();
}

void AutoSync::receive()
{
    api()->beginUpdate();
    m_receiving = true;
    api()->setBulkReceiveActive(true);
    txtMessage->setText(kReceivingText);
    connect(api(), &RemoteMemAPI::completeBulkReceive, this, &AutoSync::bulkReceived);
    m_timeoutTimer = startTimer(m_receiveTimeoutMs);
    // The edit buffer is requested only when no send follows. The flag is kept so that
    // bulkReceived marks bank 3 only in that case.
    m_editBufferRequested = !m_sendAfterReceive;
    // The signal is connected and the timer started before the request. A rejection can then go
    // straight to fail(), which undoes both.
    if (!api()->startBulkReceive(m_editBufferRequested))
        fail();
}

void AutoSync::send()
{
    api()->beginUpdate();
    m_sending = true;
    api()->setBulkTransmitActive(true);
    txtMessage->setText(kSendingText);
    connect(api(), &RemoteMemAPI::completeBulkTransmit, this, &AutoSync::bulkSended);
    m_timeoutTimer = startTimer(m_sendTimeoutMs);
    // These are noted before startBulkTransmit, because the memory clears them once it has queued
    // them; fail() puts them back for a retry.
    m_storeAfterTransmit = api()->isStoreAfterTransmit();
    m_endMarkerAfterTransmit = api()->isEndMarkerAfterTransmit();
    if (!api()->startBulkTransmit(m_editBufferOnly))
        fail();
}

void AutoSync::bulkReceived()
{
    // A queued completion that arrives after fail() or after an earlier completion is ignored.
    if (!m_receiving)
        return;
    m_receiving = false;
    disconnect(api(), &RemoteMemAPI::completeBulkReceive, this, &AutoSync::bulkReceived);
    killTimer(m_timeoutTimer);
    m_timeoutTimer = 0;
    api()->endUpdate();

    // Bank 3 holds the keyboard's edit buffer only when it was asked for;
    // marked otherwise, "Reset to Original Data at Startup" would send a
    // bank that was never filled.
    api()->setBankAvailableFlag(1, 2);
    if (m_editBufferRequested)
        api()->setBankAvailableFlag(1, 3);

    // In receive-then-send, this level is already closed and send() opens its own; nothing is
    // copied into banks 0 and 1.
    if (m_sendAfterReceive) {
        send();
        return;
    }

    api()->beginUpdate();
    // The template number in bank 0 is read before the copies and written back afterwards, so it
    // survives copyBank(3, 0). If it could not be read, bank 0 keeps whatever the copy wrote
    // there.
    const auto current = api()->getValue(MemAddress(0, MemAddress::CurrentTemplateNumber));
    api()->copyBank(2, 1);
    api()->copyBank(3, 0);
    if (current)
        api()->setValue(MemAddress(0, MemAddress::CurrentTemplateNumber), current->value());
    api()->endUpdate();

    // Only a completed exchange sets the editor online; fail() never does.
    api()->setOnline(true);
    if (api()->isFileOpenPending()) {
        // The file waiting for AutoSync replaces the banks anyway.
        api()->setFileOpenPending(false);
    } else {
        // What came from the keyboard is in no file.
        m_editFlagNotifier->setValue(1);
    }
    finish();
}

void AutoSync::bulkSended()
{
    if (!m_sending)
        return;
    // Nothing is marked or copied after a send, so the bank flags stay as they were.
    api()->endUpdate();
    m_sending = false;
    disconnect(api(), &RemoteMemAPI::completeBulkTransmit, this, &AutoSync::bulkSended);
    api()->setOnline(true);
    finish();
}

void AutoSync::finish()
{
    // A timer may already be gone, because bulkReceived kills the time-out itself. Each timer is
    // therefore checked before killTimer.
    if (m_timeoutTimer != 0) {
        killTimer(m_timeoutTimer);
        m_timeoutTimer = 0;
    }
    if (m_animationTimer != 0) {
        killTimer(m_animationTimer);
        m_animationTimer = 0;
    }
    QApplication::restoreOverrideCursor();
    showMainCloseButton();
    // The flag is cleared here as well as in closeEvent, so it is cleared even if the close is
    // refused.
    api()->setAutoSyncActive(false);
    close();
}

void AutoSync::fail()
{
    if (m_timeoutTimer != 0) {
        killTimer(m_timeoutTimer);
        m_timeoutTimer = 0;
    }
    if (m_animationTimer != 0) {
        killTimer(m_animationTimer);
        m_animationTimer = 0;
    }
    // m_failed makes startUnlessFailed() wait for the user, and turns Return into Retry.
    m_failed = true;
    if (m_receiving) {
        m_receiving = false;
        api()->disableBulkReceive();
        // No completion may be reported for an exchange given up.
        api()->setBulkReceiveActive(false);
        disconnect(api(), &RemoteMemAPI::completeBulkReceive, this, &AutoSync::bulkReceived);
        api()->clearPendingReplies();
    }
    if (m_sending) {
        m_sending = false;
        api()->setBulkTransmitActive(false);
        disconnect(api(), &RemoteMemAPI::completeBulkTransmit, this, &AutoSync::bulkSended);
        api()->clearPendingAcks();
        // The memory forgot the store command and the end marker once it
        // queued them; the retry must send them again.
        api()->setStoreAfterTransmit(m_storeAfterTransmit);
        api()->setEndMarkerAfterTransmit(m_endMarkerAfterTransmit);
    }
    // Whatever is still queued for the keyboard is dropped, so a retry starts with an empty queue.
    api()->clearTransmitQueue();

    lblAnimation->hide();
    txtMessage->hide();
    btnStart->hide();
    lblError->show();
    btnClose->show();
    btnMidiPort->show();
    btnRetry->show();
    btnCancel->show();

    // Restores the cursor set in start() and closes the update level opened by receive() or
    // send(). If a receive-then-send fails while sending, only send()'s level is closed here,
    // because bulkReceived already closed its own.
    QApplication::restoreOverrideCursor();
    showMainCloseButton();
    api()->endUpdate();
}

// Each tick draws one frame and keeps the step drawLedStrip returns for the next tick.
void AutoSync::animate() { m_animationStep = drawLedStrip(lblAnimation, m_ledImage, m_animationStep, txtMessage); }

void AutoSync::timerEvent(QTimerEvent *event)
{
    // The nonzero checks stop a cleared timer field from matching an event. Any other timer goes
    // to the base class.
    if (event->timerId() == m_animationTimer && m_animationTimer != 0)
        animate();
    else if (event->timerId() == m_timeoutTimer && m_timeoutTimer != 0)
        fail();
    else
        EditorOverlap::timerEvent(event);
}

void AutoSync::popupMidiPort()
{
    const int index = execPulldownMenu(this, owner()->font(), m_portList, kPortMenuPosition);
    // A negative index means the menu was dismissed, so the chosen port stays.
    if (index < 0)
        return;
    m_portIndex = index;
    showChosenPort();
}

void AutoSync::showChosenPort()
{
    txtMidiPort->setText(m_portList.value(m_portIndex));
    // For a real port, Start or Retry shows depending on whether an exchange failed; entry 0 shows
    // neither. The port itself is selected only when start() runs.
    btnStart->setVisible(m_portIndex > 0 && !m_failed);
    btnRetry->setVisible(m_portIndex > 0 && m_failed);
}

// The return value says whether closeEvent accepted the close.
bool AutoSync::close() { return QWidget::close(); }

void AutoSync::closeEvent(QCloseEvent *event)
{
    EditorOverlap::closeEvent(event);
    // Refused while an exchange runs: AutoSync goes on, and file opens keep
    // waiting for it.
    if (event->isAccepted())
        api()->setAutoSyncActive(false);
}

// Return and Enter press whichever of Start or Retry is currently offered, as a mouse click would.
void AutoSync::emulateStartPressing() { emulateClick(m_failed ? btnRetry : btnStart); }

void AutoSync::emulateClosePressing() { emulateClick(btnClose); }
