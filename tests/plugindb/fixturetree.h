#pragma once
// A folder tree built for one test in a temporary folder: files with their
// contents and modification times, folders and symbolic links, all given by
// paths relative to the tree's root. Removed with the object.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class FixtureTree
{
public:
    FixtureTree() = default;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.path() + QLatin1Char('/') + relative; }
    QByteArray path8(const QString &relative) const { return QFile::encodeName(path(relative)); }

    // Creates the file (and its folders) with the contents; sets its
    // modification time when one is given.
    bool addFile(const QString &relative, const QByteArray &contents = {}, const QDateTime &modified = {})
    {
        const QString full = path(relative);
        if (!QDir().mkpath(QFileInfo(full).absolutePath()))
            return false;
        QFile file(full);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()
            || !file.flush())
            return false;
        if (modified.isValid() && !file.setFileTime(modified, QFileDevice::FileModificationTime))
            return false;
        return true;
    }

    bool addFolder(const QString &relative) { return QDir().mkpath(path(relative)); }

    // A symbolic link at relative pointing to target (taken as given, so a
    // relative target is relative to the link's folder).
    bool addLink(const QString &relative, const QString &target)
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        return QFile::link(target, full);
    }

    bool setModified(const QString &relative, const QDateTime &modified)
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime);
    }

    bool makeExecutable(const QString &relative)
    {
        QFile file(path(relative));
        return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }

    QByteArray read(const QString &relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};
