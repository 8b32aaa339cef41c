#pragma once
// The editor's own settings: the user's settings file of the editor's
// organisation and application, in the native format (QSettings, user
// scope).
//
// QSettings reads its files as it is made, the user's and the system's
// ($XDG_CONFIG_DIRS), and a file that is not a regular file (a fifo, a
// device) can keep that read waiting for ever. When one of the files it
// would read is of that kind, the store keeps the values in memory for this
// run: the editor starts from its defaults, and no file is read or written.
//
// GUI thread only, like the QSettings object it holds.

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class EditorSettings
{
public:
    EditorSettings(const QString &organization, const QString &application);
    ~EditorSettings();
    EditorSettings(const EditorSettings &) = delete;
    EditorSettings &operator=(const EditorSettings &) = delete;

    QVariant value(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    bool contains(const QString &key) const;

private:
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_memory;
};
