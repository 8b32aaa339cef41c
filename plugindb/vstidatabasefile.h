#pragma once
// The plug-in database file "VSTiDatabase.xml" as one analysis reads and
// writes it. The analysis start reads the file once, with a stream reader:
// the current host's entries go into the tables the scan keeps, and the
// file's bytes are kept with the place of the host's element in them, so
// the write at the analysis finish puts the host's new element there
// without reading the file again. Every other byte of the file stays as it
// was: other hosts' entries, the declaration and the encoding, the document
// type with its entities, comments and instructions. Neither the read nor
// the write touches VSTiInfo: the analysis panel runs both on a thread of
// its own, since a database of tens of MB takes seconds to read and to
// write.

#include "databasetext.h"
#include "parameterentry.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QList>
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

struct DatabasePlaces;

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
    // The encoding the host's element is written in: the file's, or UTF-8
    // for a new document.
    DatabaseEncoding encoding() const;
    // False when the file was read but the place of the host's element
    // could not be found in its bytes: nothing may replace it then.
    bool hasPlace() const { return m_state != State::Read || m_placed; }
    // The new file around the host's element: the file as it was read, or a
    // new document when it was not read. The element takes the old
    // element's place. When the file's first element of the host comes out
    // of an entity, the new one goes just before the entity's reference,
    // where a reader meets it first; when the host had none, it comes last
    // in the root, on a line of its own.
    void appendBefore(QByteArray &bytes) const;
    void appendAfter(QByteArray &bytes) const;
    qsizetype frameSize() const;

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
    // A new document: the document type and the root, the host's element
    // on a line of its own in it.
    static const VSTiDatabaseFile &newDocument();
    // Takes the bytes read, cut where the host's element goes (see the
    // reader); false when the places the reader gave are not found in them.
    bool cut(const QByteArray &bytes, const DatabasePlaces &places);

    State m_state = State::NotRead;
    qint64 m_readSize = 0;
    QString m_path;
    QString m_dawName;
    Stamp m_stamp;
    // The file as it was read up to the host's element and after it (or,
    // for a file in an encoding whose bytes cannot be cut where its
    // characters are, the same text in UTF-8); the bytes that go between
    // them and the element, in the file's encoding.
    QByteArray m_before;
    QByteArray m_after;
    QByteArray m_lead;
    QByteArray m_trail;
    DatabaseEncoding m_encoding;
    bool m_placed = false;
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
    // missing or unreadable. Empty when the file could not be opened, or the
    // place of the host's element could not be found in it: nothing may
    // replace it then.
    QByteArray compose();

private:
    friend class VSTiInfo;

    struct Instrument {
        QString name;
        QString filePath; // absolute
        int version = 0;
        QList<ParameterEntry> parameters;
    };
    // The host's "daw" element, in the encoding given.
    void appendHostElement(QByteArray &bytes, const DatabaseEncoding &encoding) const;

    QString m_path;
    QString m_dawName;
    QList<Instrument> m_instruments; // in name order
    VSTiDatabaseFile m_file;
    bool m_unreadable = false; // the file compose() read around is no database to read
};
