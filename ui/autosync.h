#pragma once
// The AutoSync panel: brings the editor's memory and the keyboard into step
// by whole-bank exchanges. It receives the keyboard's stored memory (and,
// when no send follows, its edit buffer and current template number), or
// sends the edit buffer (and, unless told otherwise, the stored bank), or
// receives and then sends. A completed exchange is the only thing that puts
// the editor online. While it works it shows a running LED strip, hides the
// main window's close button, holds the waiting cursor and one level of the
// memory's update counter, and refuses to close; after its time-out it
// shows the failure picture with Retry and Cancel.
//
// It talks to the keyboard only through RemoteMemAPI. The two completion
// signals come from the MIDI push thread (or the GUI thread when the send
// queue runs empty there) and reach the panel queued; everything else runs
// on the GUI thread. The panel deletes itself when it closes.

#include "ui/editoroverlap.h"

#include "ui_autosync.h"

#include <QPixmap>
#include <QStringList>

class CSimpleNotifier;

class AutoSync : public EditorOverlap, public Ui::AutoSync
{
    Q_OBJECT

public:
    static constexpr int DefaultReceiveTimeoutMs = 60000;
    static constexpr int DefaultSendTimeoutMs = 100000;

    AutoSync(EditorMainWindow *mainWindow, bool sendAfterReceive, bool editBufferOnly);
    ~AutoSync() override;

    bool sendAfterReceive() const { return m_sendAfterReceive; }
    bool editBufferOnly() const { return m_editBufferOnly; }
    bool isFailed() const { return m_failed; }
    bool isReceiving() const { return m_receiving; }
    bool isSending() const { return m_sending; }
    // An exchange is under way (its time-out runs).
    bool isExchanging() const { return m_timeoutTimer != 0; }
    int portIndex() const { return m_portIndex; }
    const QStringList &portList() const { return m_portList; }
    // How many exchanges start() began (a start while one runs not counted).
    int startCount() const { return m_startCount; }
    int animationStep() const { return m_animationStep; }

    // The whole exchange's time-out, taken at each receive or send; tests
    // make them short. The defaults are what a new panel starts with (for
    // the panels the keyboard's Active Sensing builds and starts at once).
    void setTimeouts(int receiveMs, int sendMs);
    int receiveTimeout() const { return m_receiveTimeoutMs; }
    int sendTimeout() const { return m_sendTimeoutMs; }
    static void setDefaultTimeouts(int receiveMs, int sendMs);

    // Starts unless an exchange has failed before in this panel (then only
    // the user's Retry starts it again).
    void startUnlessFailed();

public slots:
    // Closes unless an exchange runs; a panel that may close ends AutoSync.
    bool close();

private slots:
    void start();
    void bulkReceived();
    void bulkSended();
    void popupMidiPort();
    void emulateStartPressing();
    void emulateClosePressing();

protected:
    void closeEvent(QCloseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void receive();
    void send();
    void finish();
    void fail();
    void animate();
    void showChosenPort();

    bool m_sendAfterReceive;
    bool m_editBufferOnly;
    int m_portIndex = 0;
    QStringList m_portList;
    bool m_failed = false;
    bool m_receiving = false;
    bool m_sending = false;
    // What the send was asked to do after its data; the memory clears both
    // once it has queued them, so a retry needs them noted.
    bool m_storeAfterTransmit = false;
    bool m_endMarkerAfterTransmit = false;
    // The receive asked for the edit buffer too (no send follows).
    bool m_editBufferRequested = false;
    QPixmap m_ledImage;
    int m_animationStep = 0;
    int m_animationTimer = 0;
    int m_timeoutTimer = 0;
    int m_receiveTimeoutMs;
    int m_sendTimeoutMs;
    int m_startCount = 0;
    CSimpleNotifier *m_editFlagNotifier = nullptr;
};
