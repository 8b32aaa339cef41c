#pragma once
// Whether the editor can show a window at all, found out before the
// application object is made. Made without a platform it can load, that
// object ends the process in an abort whose only advice is to reinstall;
// a start without a display says instead that no display was found.
//
// The platforms looked at are those the application object would try, in
// its order (platformChoice). One that needs a display counts as loadable
// when its display answers: the X11 platform's when an X server accepts a
// connection there, made as the platform makes it (libxcb, with the
// user's authority), Wayland's when Qt has that platform (a package of
// its own) and a compositor accepts a connection on its socket. Any other
// platform (offscreen, a frame buffer, VNC, a name Qt does not know)
// counts as loadable, and Qt judges it itself: a start that would have
// worked is never refused.
//
// An X server resets when its last client leaves, and a connection made
// during the reset fails. So the check's own connection to a server that
// answered is held for as long as the check lives: until the application
// object has made its own, where the check is the only client (a bare
// Xvfb).

#include <QByteArray>
#include <QString>

struct xcb_connection_t;

class DisplayCheck
{
public:
    // Looks as the application object made from argc and argv would.
    DisplayCheck(int argc, char **argv);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck &) = delete;
    DisplayCheck &operator=(const DisplayCheck &) = delete;

    // Whether one of the platforms may load.
    bool found() const { return m_report.isEmpty(); }
    // When none can: the text for stderr, saying that no display was found
    // and what DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM and the command
    // line said.
    QString report() const { return m_report; }

private:
    // The X11 platform's: whether an X server accepts a connection at the
    // display (a null or empty name stands for DISPLAY's); one that does
    // is kept.
    bool connectX11(const QByteArray &display);

    xcb_connection_t *m_x11 = nullptr;
    QString m_report;
};

// Whether a Wayland compositor accepts a connection where a client looks
// for one: WAYLAND_DISPLAY's socket ("wayland-0" without it), in
// XDG_RUNTIME_DIR unless the name is absolute. A connection handed down in
// WAYLAND_SOCKET counts as one.
bool waylandCompositorAnswers();
