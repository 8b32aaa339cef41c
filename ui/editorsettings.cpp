#include "ui/editorsettings.h"

#include <QFileInfo>
#include <QUuid>

namespace {

// The user-scope files a QSettings object of the organisation and
// application reads as it is made: the application's file and the
// organisation's one it falls back on. Where they lie comes from a settings
// object made for a name no file has, so that making it reads nothing of
// ours (and the folder follows QSettings::setPath as the real one does).
QStringList userSettingsFiles(const QString &organization, const QString &application)
{
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope,
                          QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QFileInfo probeFile(probe.fileName());
    const QString folder = probeFile.absolutePath() + QLatin1Char('/');
    const QString suffix = probeFile.fileName().mid(probeFile.completeBaseName().size());
    return {folder + organization + QLatin1Char('/') + application + suffix, folder + organization + suffix};
}

// A file that is there and is not a regular one (links followed).
bool isSpecialFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.exists() && !info.isFile();
}

} // namespace

EditorSettings::EditorSettings(const QString &organization, const QString &application)
{
    for (const QString &file : userSettingsFiles(organization, application)) {
        if (isSpecialFile(file))
            return;
    }
    m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organization,
                                             application);
}

EditorSettings::~EditorSettings() = default;

QVariant EditorSettings::value(const QString &key) const
{
    return m_settings ? m_settings->value(key) : m_memory.value(key);
}

void EditorSettings::setValue(const QString &key, const QVariant &value)
{
    if (m_settings)
        m_settings->setValue(key, value);
    else
        m_memory.insert(key, value);
}

bool EditorSettings::contains(const QString &key) const
{
    return m_settings ? m_settings->contains(key) : m_memory.contains(key);
}
