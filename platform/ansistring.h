#pragma once
// The one pair of conversions between Qt's strings and the 8-bit strings that
// the plug-in code keeps paths and names in. On Linux file names are bytes in
// the locale's encoding, so this is the file-name codec; it round-trips every
// path the file system hands us.

#include <QByteArray>
#include <QString>

QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &text);
