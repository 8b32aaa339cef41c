#pragma once
// The editor's executable folder as the plug-in analysis tests need it: a
// folder of the test's own linking the stand-in analyser (under the real
// analyser's name), the factory bank and the plug-in presets, so that the
// main window's scan runs the stand-in. The test's target defines
// EDITOR_STANDIN_ANALYSER_DIR and depends on standin_analyser and
// factorybank_install. MainWindowRig puts the real folder back.

#include "ui/appsupport.h"

#include <QDir>
#include <QFile>
#include <QString>

inline bool useStandInExecutableDir(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QDir bin(QStringLiteral(EDITOR_BIN_DIR));
    const QDir analyser(QStringLiteral(EDITOR_STANDIN_ANALYSER_DIR));
    const QString analyserName = QStringLiteral("vif_tarv3_tarv5_x64.exe");
    const bool linked =
        QFile::link(analyser.absoluteFilePath(analyserName), QDir(folder).filePath(analyserName))
        && QFile::link(bin.absoluteFilePath(QStringLiteral("BankPreset1.Q7E")),
                       QDir(folder).filePath(QStringLiteral("BankPreset1.Q7E")))
        && QFile::link(bin.absoluteFilePath(QStringLiteral("VSTiPreset.xml")),
                       QDir(folder).filePath(QStringLiteral("VSTiPreset.xml")));
    if (linked)
        setExecutableDirForTesting(folder);
    return linked;
}
