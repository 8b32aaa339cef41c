#pragma once
// The one pair of conversions between Qt's strings and the 8-bit strings that
// the plug-in code keeps paths and names in. On Linux file names are bytes in
// the locale's encoding, so this is the file-name codec. It round-trips every
// path that is valid in that encoding; a name that is not (stray bytes in a
// UTF-8 locale) comes back changed, which Qt's file-name codec cannot avoid.

#include <QByteArray>
#include <QString>

QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &text);
