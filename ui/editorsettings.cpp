#include "ui/editorsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

// The folders a system-scope settings object reads from, first to last:
// those of XDG_CONFIG_DIRS, unless QSettings::setPath named another, and a
// probe for a name no file has says which (it names only the first).
QStringList systemSettingsFolders(const QString &probeFolder)
{
    QStringList listed;
    for (const QString &folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':')))
        listed.append(QDir::cleanPath(folder + QLatin1Char('/')));
    if (listed.value(0) != QDir::cleanPath(probeFolder))
        return {probeFolder};
    listed.removeDuplicates();
    return listed;
}

// The files a QSettings object of the organisation and application reads
// as it is made: the application's file and the organisation's one it
// falls back on, in the user's folder, then in each system folder. Where
// they lie comes from settings objects made for a name no file has, so
// that making them reads nothing of ours (and the folders follow
// QSettings::setPath as the real ones do).
QStringList settingsFiles(const QString &organization, const QString &application)
{
    const QString unused = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QFileInfo user(QSettings(QSettings::NativeFormat, QSettings::UserScope, unused).fileName());
    const QFileInfo system(QSettings(QSettings::NativeFormat, QSettings::SystemScope, unused).fileName());
    const QString suffix = user.fileName().mid(user.completeBaseName().size());
    QStringList files;
    for (const QString &folder : QStringList{user.absolutePath()} + systemSettingsFolders(system.absolutePath())) {
        const QString start = folder + QLatin1Char('/') + organization;
        files << start + QLatin1Char('/') + application + suffix << start + suffix;
    }
    return files;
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
    for (const QString &file : settingsFiles(organization, application)) {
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
