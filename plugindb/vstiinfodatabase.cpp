// The plug-in database file "VSTiDatabase.xml" and the preset file
// "VSTiPreset.xml".
//
// Both are read in one pass of QXmlStreamReader: a DOM of a database of
// tens of MB costs gigabytes. The readers take what a reader on Qt's DOM
// takes, so every file reads as it always did: elements and attributes are
// matched by their local names, an attribute named twice (under two
// prefixes) by its last occurrence, and a file that is not well-formed
// anywhere, or has a document type inside it, contributes nothing.

#include "vstiinfo.h"

#include "domstylewriter.h"
#include "plugindbtexts.h"

#include "platform/safefile.h"
#include "platform/xmlguard.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

using namespace PluginDbText;

namespace {

// Indentation level of a "vsti" element: the "dawlist" at 0, the host's
// "daw" at 1.
constexpr int kVstiLevel = 2;
// Depth of a "parameter" element with no group around it: dawlist, daw,
// vsti, parameter (the document element at depth 1).
constexpr int kParameterDepth = kVstiLevel + 2;
// Room the save makes beyond the file it read, for the entries the scan
// added.
constexpr qsizetype kRoomForNewEntries = 2 * 1024 * 1024;
// How many unreadable databases are kept beside the file at most.
constexpr int kMaxKeptUnreadable = 9999;

// False for a text holding a character that XML cannot carry (a control
// character other than tab, line feed and carriage return, U+FFFE, U+FFFF):
// written as it is, it would leave a file that no longer parses.
bool xmlCanCarry(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0xFFFE
               || c.unicode() == 0xFFFF;
    });
}

QString timeText(const QFileInfo &file) { return file.lastModified().toString(Qt::ISODate); }

// Database "size" and "version" texts; strictly decimal.
bool readDecimal(const QString &text, qint64 *value)
{
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}

// The attribute whose local name is name, the last such one when prefixes
// make several; null when there is none.
const QXmlStreamAttribute *attribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    for (qsizetype i = attributes.size() - 1; i >= 0; --i) {
        if (attributes[i].name() == name)
            return &attributes[i];
    }
    return nullptr;
}

QString attributeValue(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    const QXmlStreamAttribute *found = attribute(attributes, name);
    return found ? found->value().toString() : QString();
}

// Reads the whole file into bytes when it is a regular file within the
// database's limits: Read then, or what stands at the path. A file that
// could not be opened or read says nothing of its content; one past the
// limits cannot be read at all.
VSTiDatabaseFile::State readDatabaseBytes(const QString &path, QByteArray *bytes)
{
    switch (readRegularFile(path, kDatabaseMaxBytes, bytes)) {
    case FileReadResult::Read:
        if (!checkXmlLimits(*bytes, kDatabaseXmlLimits))
            return VSTiDatabaseFile::State::Read;
        bytes->clear();
        return VSTiDatabaseFile::State::Unreadable;
    case FileReadResult::Missing:
        return VSTiDatabaseFile::State::Missing;
    case FileReadResult::TooLarge:
        return VSTiDatabaseFile::State::Unreadable;
    case FileReadResult::NotOpened:
        break;
    }
    return VSTiDatabaseFile::State::Unopened;
}

// The next token once the document element has begun. QXmlStreamReader
// reports a document type there as it does before the element; QDom's
// builder refused such a file, and so does every reader here.
QXmlStreamReader::TokenType readInDocument(QXmlStreamReader &reader)
{
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token != QXmlStreamReader::DTD)
        return token;
    reader.raiseError(QStringLiteral("A document type inside the document."));
    return QXmlStreamReader::Invalid;
}

// Reads past the end of the element the reader stands on.
void skipElement(QXmlStreamReader &reader)
{
    for (int depth = 1; depth > 0 && !reader.atEnd();) {
        const QXmlStreamReader::TokenType token = readInDocument(reader);
        if (token == QXmlStreamReader::StartElement)
            ++depth;
        else if (token == QXmlStreamReader::EndElement)
            --depth;
    }
}

// Reads up to the next child element of the element the reader stands in:
// true on its start, false at the end of the element (or of the file).
bool readChildElement(QXmlStreamReader &reader)
{
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = readInDocument(reader);
        if (token == QXmlStreamReader::StartElement)
            return true;
        if (token == QXmlStreamReader::EndElement)
            return false;
    }
    return false;
}

// Reads up to the document element; true when the document type and the
// element are the ones asked for. A second document type is an error.
bool readFrame(QXmlStreamReader &reader, QLatin1String docType, QLatin1String rootTag)
{
    QString type;
    bool typeSeen = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            if (typeSeen)
                return false;
            typeSeen = true;
            type = reader.dtdName().toString();
        } else if (token == QXmlStreamReader::StartElement) {
            return type == docType && reader.name() == rootTag;
        }
    }
    return false;
}

// Reads the rest of the document: true when all of it is well-formed.
bool readToTheEnd(QXmlStreamReader &reader)
{
    while (!reader.atEnd())
        readInDocument(reader);
    return !reader.hasError();
}

} // namespace

void VSTiInfo::readParameterTree(QXmlStreamReader &reader, QHash<QString, QHash<QString, QStringList>> &indexes,
                                 QList<ParameterEntry> &list, const QString &name, const QStringList &path)
{
    // The name path grows and shrinks with the groups being read, one name
    // a group; nothing recurses, so a file's nesting never reaches the stack.
    QStringList groupPath = path;
    int groups = 0;
    QHash<QString, QStringList> *index = nullptr;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = readInDocument(reader);
        if (token == QXmlStreamReader::EndElement) {
            if (groups == 0)
                break;
            --groups;
            groupPath.removeLast();
        } else if (token == QXmlStreamReader::StartElement) {
            const bool parameter = reader.name() == kTagParameter;
            if (!parameter && reader.name() != kTagGroup) {
                skipElement(reader);
                continue;
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            const QXmlStreamAttribute *childName = attribute(attributes, kAttrName);
            if (!parameter) {
                if (childName) {
                    groupPath.append(childName->value().toString());
                    ++groups;
                } else {
                    skipElement(reader);
                }
                continue;
            }
            const QXmlStreamAttribute *id = attribute(attributes, kAttrId);
            if (id && !id->value().isEmpty() && childName) {
                if (!index)
                    index = &indexes[name];
                // One look-up: the slot is new when the index grew.
                const qsizetype known = index->size();
                const QString remoteNumber = remoteNumberFromDecimal(id->value());
                QStringList &slot = (*index)[remoteNumber];
                if (index->size() != known) {
                    // Made to size: a database holds hundreds of thousands.
                    slot.reserve(groupPath.size() + 1);
                    slot.append(groupPath);
                    slot.append(childName->value().toString());
                    list.append({remoteNumber, slot});
                }
            }
            skipElement(reader);
        }
    }
    list.squeeze();
    // An instrument that yielded nothing keeps no (empty) index, so a later
    // entry of the same name is still read.
    if (path.isEmpty() && indexes.value(name).isEmpty())
        indexes.remove(name);
}

namespace {

// One "vsti" element of the host's "daw", the reader on its start: taken
// into the tables when its plug-in file is as the entry says.
void readDatabaseEntry(QXmlStreamReader &reader, VSTiTables &tables)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString name = attributeValue(attributes, kAttrName);
    const QString path = attributeValue(attributes, kAttrPath);
    const QString time = attributeValue(attributes, kAttrTime);
    const QString size = attributeValue(attributes, kAttrSize);
    qint64 version = 0;
    if (!readDecimal(attributeValue(attributes, kAttrVersion), &version))
        version = 0;
    bool taken = !name.isEmpty() && !path.isEmpty() && !time.isEmpty() && !size.isEmpty()
                 && !tables.parameterIndex.contains(name) && (version == 2 || version == 3);
    QFileInfo plugin;
    if (taken) {
        plugin = QFileInfo(QDir::fromNativeSeparators(path));
        qint64 expectedSize = -1;
        taken = plugin.exists() && timeText(plugin) == time && readDecimal(size, &expectedSize)
                && plugin.size() == expectedSize;
    }
    if (!taken) {
        skipElement(reader);
        return;
    }
    QList<ParameterEntry> list;
    VSTiInfo::readParameterTree(reader, tables.parameterIndex, list, name, {});
    tables.parameterLists.insert(name, list);
    tables.database.insert(name, {plugin, int(version)});
}

} // namespace

VSTiDatabaseFile VSTiInfo::readDatabaseFile(const QString &path, const QString &dawName, VSTiTables *tables)
{
    VSTiDatabaseFile file;
    file.m_path = path;
    file.m_dawName = dawName;
    file.m_stamp = VSTiDatabaseFile::stampOf(path);
    QByteArray bytes;
    file.m_state = readDatabaseBytes(path, &bytes);
    if (file.m_state != VSTiDatabaseFile::State::Read)
        return file;
    file.m_state = VSTiDatabaseFile::State::Unreadable;

    // The host's entries go into a copy, which replaces the tables only when
    // the whole file has been read.
    VSTiTables read;
    if (tables)
        read = *tables;
    // Everything but the host's element, as the writer will write it.
    DomStyleWriter rest;
    QXmlStreamReader reader(bytes);
    QString type;
    bool typeSeen = false;
    bool rootSeen = false;
    bool hostSeen = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            // One document type, before the document element.
            if (typeSeen || rootSeen)
                return file;
            typeSeen = true;
            type = reader.dtdName().toString();
        } else if (token == QXmlStreamReader::StartElement) {
            rootSeen = true;
            if (rest.depth() == 0 && (type != kDatabaseDocType || reader.name() != kTagDawList))
                return file;
            // The host's element is the first "daw" of its name; others of
            // that name are kept as they are.
            if (rest.depth() == 1 && !hostSeen && reader.name() == kTagDaw
                && attributeValue(reader.attributes(), kAttrName) == dawName) {
                hostSeen = true;
                rest.addGap();
                while (tables && readChildElement(reader)) {
                    if (reader.name() == kTagVsti)
                        readDatabaseEntry(reader, read);
                    else
                        skipElement(reader);
                }
                if (!tables)
                    skipElement(reader);
                continue;
            }
        } else if (token == QXmlStreamReader::EndElement && rest.depth() == 1 && !hostSeen) {
            rest.addGap(); // a host new to the file comes last
            hostSeen = true;
        }
        rest.add(reader);
    }
    if (reader.hasError() || !rest.hasGap())
        return file;
    rest.finish();
    file.m_state = VSTiDatabaseFile::State::Read;
    file.m_readSize = bytes.size();
    file.m_before = rest.before();
    file.m_after = rest.after();
    if (tables)
        *tables = std::move(read);
    return file;
}

VSTiDatabaseLoad VSTiInfo::loadDatabase(const QString &path, const QString &dawName)
{
    VSTiDatabaseLoad load;
    load.file = readDatabaseFile(path, dawName, &load.tables);
    return load;
}

void VSTiInfo::readDatabase(QFile &file)
{
    VSTiTables tables{m_parameterLists, m_parameterIndex, m_database};
    m_databaseFile = readDatabaseFile(file.fileName(), m_dawName, &tables);
    m_parameterLists = std::move(tables.parameterLists);
    m_parameterIndex = std::move(tables.parameterIndex);
    m_database = std::move(tables.database);
}

void VSTiInfo::readPresets(QFile &file)
{
    // The preset file has the database's shape under another frame.
    QByteArray bytes;
    if (readDatabaseBytes(file.fileName(), &bytes) != VSTiDatabaseFile::State::Read)
        return;
    QXmlStreamReader reader(bytes);
    if (!readFrame(reader, kPresetDocType, kTagVstiList))
        return;
    QHash<QString, QList<ParameterEntry>> lists = m_parameterLists;
    QHash<QString, QHash<QString, QStringList>> indexes = m_parameterIndex;
    while (readChildElement(reader)) {
        const QString name = attributeValue(reader.attributes(), kAttrName);
        if (reader.name() != kTagVsti || name.isEmpty() || indexes.contains(name)) {
            skipElement(reader);
            continue;
        }
        QList<ParameterEntry> list;
        readParameterTree(reader, indexes, list, name, {});
        lists.insert(name, list);
    }
    if (!readToTheEnd(reader))
        return;
    m_parameterLists = std::move(lists);
    m_parameterIndex = std::move(indexes);
}

VSTiDatabaseSave VSTiInfo::databaseSave(const QString &path)
{
    VSTiDatabaseSave save;
    save.m_path = path;
    save.m_dawName = m_dawName;
    // Sorted, so that the file does not change from run to run.
    QStringList names = m_database.keys();
    names.sort();
    for (const QString &name : std::as_const(names)) {
        const VSTiDatabaseEntry &entry = m_database[name];
        if (entry.version == 0)
            continue; // the fixed instruments have no file
        save.m_instruments.append({name, entry.file.absoluteFilePath(), entry.version, m_parameterLists.value(name)});
    }
    if (m_databaseFile.describes(path, m_dawName))
        save.m_file = std::move(m_databaseFile);
    m_databaseFile = VSTiDatabaseFile();
    return save;
}

bool VSTiInfo::writeDatabase(QFile &file) { return databaseSave(file.fileName()).run(); }

void VSTiInfo::resetDatabaseForFullScan()
{
    QFile::remove(m_dataDir.absoluteFilePath(kDatabaseFile));
    QFile::remove(m_dataDir.absoluteFilePath(kNotSynthListFile));
}

void VSTiInfo::resetDatabaseForUpdate() { QFile::remove(m_dataDir.absoluteFilePath(kNotSynthListFile)); }

// ---- the file as read, and the write -----------------------------------------

bool VSTiDatabaseFile::Stamp::operator==(const Stamp &other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
           && modified == other.modified && changed == other.changed;
}

VSTiDatabaseFile::Stamp VSTiDatabaseFile::stampOf(const QString &path)
{
    Stamp stamp;
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || ::stat(name.constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = qint64(info.st_dev);
    stamp.inode = qint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

bool VSTiDatabaseFile::describes(const QString &path, const QString &dawName) const
{
    return m_state != State::NotRead && m_path == path && m_dawName == dawName && stampOf(path) == m_stamp;
}

const QPair<QByteArray, QByteArray> &VSTiDatabaseFile::newDocument()
{
    static const QPair<QByteArray, QByteArray> frame = [] {
        DomStyleWriter writer;
        writer.addDocumentType(kDatabaseDocType);
        writer.addStartElement(kTagDawList);
        writer.addGap();
        writer.addEndElement();
        writer.finish();
        return qMakePair(writer.before(), writer.after());
    }();
    return frame;
}

QByteArray VSTiDatabaseFile::before() const { return m_state == State::Read ? m_before : newDocument().first; }

QByteArray VSTiDatabaseFile::after() const { return m_state == State::Read ? m_after : newDocument().second; }

namespace {

// A parameter tree as the writer builds it: groups are shared by every
// parameter whose path begins with the same names, in the order the groups
// are first needed, and parameters keep their list order within a group.
struct TreeNode {
    QString name;
    QString id;        // database form; empty for a group
    QList<int> children;
};

void writeTree(DomText &out, QByteArray &bytes, const QList<TreeNode> &nodes, int node, int level)
{
    const TreeNode &n = nodes[node];
    QString &text = out.text();
    out.indent(level);
    if (n.id.isNull()) {
        text.append(QLatin1Char('<') + kTagGroup);
        out.attribute(kAttrName, n.name);
        text.append(QLatin1String(">\n"));
        for (const int child : n.children)
            writeTree(out, bytes, nodes, child, level + 1);
        out.indent(level);
        text.append(QLatin1String("</") + kTagGroup + QLatin1String(">\n"));
    } else {
        text.append(QLatin1Char('<') + kTagParameter);
        out.attribute(kAttrId, n.id);
        out.attribute(kAttrName, n.name);
        text.append(QLatin1String("/>\n"));
    }
    out.flushInto(bytes, false);
}

} // namespace

void VSTiDatabaseSave::appendHostElement(QByteArray &bytes) const
{
    DomText out;
    QString &text = out.text();
    text.append(QLatin1Char('<') + kTagDaw);
    out.attribute(kAttrName, m_dawName);
    bool hasChildren = false;
    for (const Instrument &instrument : m_instruments) {
        const QFileInfo plugin(instrument.filePath);
        // A plug-in file whose name the file cannot carry is left out (and
        // analysed again at the next scan) rather than make the whole file,
        // with every host's entries, unreadable.
        const QString path = QDir::toNativeSeparators(plugin.absoluteFilePath());
        if (!xmlCanCarry(path) || !xmlCanCarry(instrument.name))
            continue;
        if (!hasChildren)
            text.append(QLatin1String(">\n"));
        hasChildren = true;

        QList<TreeNode> nodes{{}}; // node 0 stands for the "vsti" element
        QHash<QPair<int, QString>, int> groups;
        for (const ParameterEntry &parameter : instrument.parameters) {
            // A parameter nested deeper than the reader takes is left out,
            // or the next read would refuse the whole file.
            if (parameter.namePath.isEmpty()
                || parameter.namePath.size() - 1 > kDatabaseXmlLimits.maxDepth - kParameterDepth)
                continue;
            int node = 0;
            for (qsizetype i = 0; i + 1 < parameter.namePath.size(); ++i) {
                const QPair<int, QString> key(node, parameter.namePath[i]);
                int group = groups.value(key, -1);
                if (group < 0) {
                    group = int(nodes.size());
                    nodes.append({parameter.namePath[i], QString(), {}});
                    nodes[node].children.append(group);
                    groups.insert(key, group);
                }
                node = group;
            }
            nodes[node].children.append(int(nodes.size()));
            nodes.append({parameter.namePath.last(), remoteNumberToDecimal(parameter.remoteNumber), {}});
        }

        out.indent(kVstiLevel);
        text.append(QLatin1Char('<') + kTagVsti);
        out.attribute(kAttrName, instrument.name);
        out.attribute(kAttrPath, path);
        out.attribute(kAttrTime, timeText(plugin));
        out.attribute(kAttrSize, QString::number(plugin.size()));
        out.attribute(kAttrVersion, QString::number(instrument.version));
        if (nodes.first().children.isEmpty()) {
            text.append(QLatin1String("/>\n"));
            continue;
        }
        text.append(QLatin1String(">\n"));
        for (const int child : std::as_const(nodes.first().children))
            writeTree(out, bytes, nodes, child, kVstiLevel + 1);
        out.indent(kVstiLevel);
        text.append(QLatin1String("</") + kTagVsti + QLatin1String(">\n"));
        out.flushInto(bytes, false);
    }
    if (hasChildren) {
        out.indent(kVstiLevel - 1);
        text.append(QLatin1String("</") + kTagDaw + QLatin1Char('>'));
    } else {
        text.append(QLatin1String("/>"));
    }
    out.flushInto(bytes, true);
}

namespace {

// Keeps an unreadable database under a name of its own beside it
// ("VSTiDatabase.xml.unreadable1", 2, ...), as a second name of the same
// file: the database stays at its place until the new one replaces it, so
// no failure later can leave the path empty. The name, or an empty text
// when none could be made.
QString keepAside(const QString &path)
{
    if (path.isEmpty())
        return QString();
    for (int number = 1; number <= kMaxKeptUnreadable; ++number) {
        const QString aside = path + kUnreadableSuffix + QString::number(number);
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        if (addFileName(path, aside))
            return aside;
        if (!QFileInfo::exists(aside))
            return QString();
    }
    return QString();
}

} // namespace

QByteArray VSTiDatabaseSave::compose()
{
    // A verdict of the start's read stands while the file is unchanged,
    // except that a file could not be opened: that may have passed (too
    // many files open, an I/O error), and says nothing of its content.
    if (!m_file.describes(m_path, m_dawName) || m_file.state() == VSTiDatabaseFile::State::Unopened)
        m_file = VSTiInfo::readDatabaseFile(m_path, m_dawName, nullptr);
    // A save uses its read once.
    const VSTiDatabaseFile file = std::exchange(m_file, VSTiDatabaseFile());
    m_unreadable = file.state() == VSTiDatabaseFile::State::Unreadable;
    if (file.state() == VSTiDatabaseFile::State::Unopened)
        return QByteArray();
    QByteArray bytes;
    const QByteArray before = file.before();
    const QByteArray after = file.after();
    // Room for a host's element as large as the whole file read, most often
    // more than enough; never the size of a file that was not read, which
    // can be any size.
    bytes.reserve(qMax(file.readSize(), before.size() + after.size()) + kRoomForNewEntries);
    bytes.append(before);
    appendHostElement(bytes);
    bytes.append(after);
    return bytes;
}

bool VSTiDatabaseSave::run()
{
    // A save renames its new file over whatever stands at the path: a device
    // node or a FIFO there would silently become a regular file.
    if (existsAsNonRegularFile(m_path))
        return false;
    const QByteArray bytes = compose();
    // A file whose content could not be looked at is not replaced; one the
    // reader would refuse (more elements than it takes) is not written: the
    // next start would find no database, and the save after it would keep
    // this host's entries only.
    if (bytes.isEmpty() || bytes.size() > kDatabaseMaxBytes || checkXmlLimits(bytes, kDatabaseXmlLimits))
        return false;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // A database that could not be read may still hold other hosts' entries
    // that a repair would bring back: it is kept beside the new one, never
    // replaced. Where the path is a link, it is the file the link leads to
    // that is kept, beside itself, and the new file is written through the
    // link, which stays.
    QString aside;
    if (m_unreadable) {
        const QFileInfo database(m_path);
        aside = keepAside(database.isSymLink() ? database.canonicalFilePath() : m_path);
        if (aside.isEmpty())
            return false;
    }
    // Written through a temporary file that replaces the old one only when
    // every byte is on the disk, so a failed save keeps every host's entries.
    if (replaceFile(m_path, bytes))
        return true;
    // The old file is still at its place: its second name goes.
    if (!aside.isEmpty())
        QFile::remove(aside);
    return false;
}
