/*
 * Both conversions are Qt's file-name codec, QFile::encodeName and decodeName.
 */
#include "ansistring.h"

#include <QFile>

QByteArray toAnsi(const QString &text) { return QFile::encodeName(text); }

QString fromAnsi(const QByteArray &text) { return QFile::decodeName(text); }
