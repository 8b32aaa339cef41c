#pragma once
// The offscreen platform says at every popup that it cannot raise it or
// grab the keyboard. Benchmarks that open popups call dropPopupMessages()
// before they make their application: those lines go, the rest reaches
// Qt's own handler.

#include <QString>
#include <QtGlobal>

namespace popupmessages {

inline QtMessageHandler &qtHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void dropPlatformLimits(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.startsWith(QLatin1String("This plugin does not support")))
        qtHandler()(type, context, message);
}

} // namespace popupmessages

inline void dropPopupMessages() { popupmessages::qtHandler() = qInstallMessageHandler(popupmessages::dropPlatformLimits); }
