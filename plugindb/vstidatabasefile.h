#pragma once
// The plug-in database file "VSTiDatabase.xml" as one analysis reads and
// writes it. The analysis start reads the file once, with a stream reader:
// the current host's entries go into the tables the scan keeps, and the rest
// of the document is kept in the form the writer gives it, so the write at
// the analysis finish puts the host's new element in its place without
// reading the file again. Neither the read nor the write touches VSTiInfo:
// the analysis panel runs both on a thread of its own, since a database of
// tens of MB takes seconds to read and to write.

#include "parameterentry.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct VSTiDatabaseEntry {
    QFileInfo file;
    int version = 0; // 2 for VST2, 3 for VST3, 0 for the three fixed entries
};

// What the database and preset readers fill: the parameter lists with their
// remote-number index, and the database entries.
struct VSTiTables {
    QHash<QString, QList<ParameterEntry>> parameterLists;
    QHash<QString, QHash<QString, QStringList>> parameterIndex;
    QHash<QString, VSTiDatabaseEntry> database;
};

// One read of the database file.
class VSTiDatabaseFile
{
public:
    enum class State {
        NotRead,
        Missing,    // nothing stood at the path
        Unopened,   // a file stood there that could not be opened or read
                    // (no permission, too many files open, an I/O error):
                    // what it holds is not known
        Unreadable, // a file stood there whose content is no database this
                    // reader takes (not well-formed, another frame, past the
                    // limits)
        Read,
    };

    State state() const { return m_state; }
    // How many bytes were read; 0 unless the state is Read.
    qint64 readSize() const { return m_readSize; }
    // True when this is a read of the file at path for the host dawName and
    // the file has not changed since.
    bool describes(const QString &path, const QString &dawName) const;
    // What the new file holds before the host's element and after it: the
    // document as it was read, or a new document when it was not read. The
    // host's element goes between them with no indentation or line end of
    // its own; it takes the old element's place, or, when the host had none,
    // comes last in the root.
    QByteArray before() const;
    QByteArray after() const;

private:
    friend class VSTiInfo;

    // What tells the file at a path apart from the one read: when any of
    // these changed, the file did.
    struct Stamp {
        bool exists = false;
        qint64 device = 0;
        qint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;  // nanoseconds
        bool operator==(const Stamp &other) const;
    };
    static Stamp stampOf(const QString &path);
    // The frame of a new document, split where the host's element goes.
    static const QPair<QByteArray, QByteArray> &newDocument();

    State m_state = State::NotRead;
    qint64 m_readSize = 0;
    QString m_path;
    QString m_dawName;
    Stamp m_stamp;
    QByteArray m_before;
    QByteArray m_after;
};

// What the analysis start reads: the host's entries and the file.
struct VSTiDatabaseLoad {
    VSTiTables tables;
    VSTiDatabaseFile file;
};

// The database write that ends an analysis, made of a copy of the host's
// entries and the file as the start read it. It may run on any thread.
class VSTiDatabaseSave
{
public:
    // Writes the file (see VSTiInfo::writeDatabase); true when it was saved.
    bool run();
    QString fileName() const { return m_path; }
    // What run() writes, made without writing; it reads the file again
    // unless the analysis start's read describes it and found it read,
    // missing or unreadable. Empty when the file could not be opened: its
    // content is not known, so nothing may replace it.
    QByteArray compose();

private:
    friend class VSTiInfo;

    struct Instrument {
        QString name;
        QString filePath; // absolute
        int version = 0;
        QList<ParameterEntry> parameters;
    };
    // The host's "daw" element.
    void appendHostElement(QByteArray &bytes) const;

    QString m_path;
    QString m_dawName;
    QList<Instrument> m_instruments; // in name order
    VSTiDatabaseFile m_file;
    bool m_unreadable = false; // the file compose() read around is no database to read
};
