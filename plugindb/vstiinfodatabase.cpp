// The plug-in database file "VSTiDatabase.xml" and the preset file
// "VSTiPreset.xml".
//
// Both are read in one pass of QXmlStreamReader: a DOM of a database of
// tens of MB costs gigabytes. The readers take what a reader on Qt's DOM
// takes, so every file reads as it always did: elements and attributes are
// matched by their local names, an attribute named twice (under two
// prefixes) by its last occurrence, and a file that is not well-formed
// anywhere, or has a document type inside it, contributes nothing.
//
// The write keeps every byte of the database but the host's element, which
// it writes anew in its place, in the file's encoding: a file that another
// program or an older editor left in its own form (another encoding,
// entities, a document type with declarations, comments) means after the
// write what it meant before, for every other host.

#include "vstiinfo.h"

#include "databasetext.h"
#include "plugindbtexts.h"

#include "platform/safefile.h"
#include "platform/xmlguard.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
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
// added: at most this, and no more than the file's size.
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

// Where the reader found the document element and the host's element, in
// characters (UTF-16 code units) of the text, its byte order mark left out:
// as QXmlStreamReader::characterOffset() counts them, which stands just past
// the token read. While the reader is inside an entity's text, it stands
// past the reference to the entity in the document.
struct DatabasePlaces {
    qint64 rootStartEnd = -1; // past the document element's start tag
    qint64 rootEnd = -1;      // past its end tag
    qint64 hostStartEnd = -1; // past the host's start tag; -1 when the host has no element
    qint64 hostEnd = -1;      // past its end tag
    QString rootName;         // as it stands, with its prefix
    QByteArray encodingName;  // as the declaration names it; empty without one
};

namespace {

// Reads a database document for the host dawName: true when all of it is
// well-formed and it has the database's frame. The host's entries go into
// tables, and where things stand into places, when they are given.
bool readDatabaseDocument(const QByteArray &bytes, const QString &dawName, VSTiTables *tables,
                          DatabasePlaces *places)
{
    DatabasePlaces found;
    QXmlStreamReader reader(bytes);
    QString type;
    bool typeSeen = false;
    bool rootSeen = false;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartDocument) {
            found.encodingName = reader.documentEncoding().toLatin1();
        } else if (token == QXmlStreamReader::DTD) {
            // One document type, before the document element.
            if (typeSeen || rootSeen)
                return false;
            typeSeen = true;
            type = reader.dtdName().toString();
        } else if (token == QXmlStreamReader::StartElement) {
            if (depth == 0) {
                if (rootSeen || type != kDatabaseDocType || reader.name() != kTagDawList)
                    return false;
                rootSeen = true;
                found.rootName = reader.qualifiedName().toString();
                found.rootStartEnd = reader.characterOffset();
            }
            ++depth;
            // The host's element is the first "daw" of its name; others of
            // that name are kept as they are.
            if (depth == 2 && found.hostStartEnd < 0 && reader.name() == kTagDaw
                && attributeValue(reader.attributes(), kAttrName) == dawName) {
                found.hostStartEnd = reader.characterOffset();
                while (tables && readChildElement(reader)) {
                    if (reader.name() == kTagVsti)
                        readDatabaseEntry(reader, *tables);
                    else
                        skipElement(reader);
                }
                if (!tables)
                    skipElement(reader);
                found.hostEnd = reader.characterOffset();
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (--depth == 0)
                found.rootEnd = reader.characterOffset();
        }
    }
    if (reader.hasError() || found.rootEnd < 0)
        return false;
    if (places)
        *places = std::move(found);
    return true;
}

// The length of the byte order mark the bytes begin with; 0 without one.
qsizetype byteOrderMarkLength(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return 3;
    if (bytes.startsWith(QByteArray("\xFF\xFE\0\0", 4)) || bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
        return 4;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return 2;
    return 0;
}

// The encoding the reader read the bytes in: the declared one; without a
// declaration, UTF-16 or UTF-32 where a byte order mark or the first
// character says so, else UTF-8.
QByteArray readEncodingName(const QByteArray &bytes, const DatabasePlaces &places)
{
    if (!places.encodingName.isEmpty())
        return places.encodingName;
    const std::optional<QStringConverter::Encoding> detected = QStringConverter::encodingForData(bytes, u'<');
    return detected ? QByteArray(QStringConverter::nameForEncoding(*detected)) : QByteArray("UTF-8");
}

char16_t unitAt(const QByteArray &text, qsizetype i) { return uchar(text[i]); }
char16_t unitAt(const QString &text, qsizetype i) { return text[i].unicode(); }

// The place of the host's element in the text (UTF-8 bytes, or the text
// read), with the places the reader gave in the text's own units. Its lead
// and trail are the text that goes before and after the new element.
struct TextPlace {
    qsizetype from = 0;
    qsizetype to = 0;
    QString lead;
    QString trail;
};

template <typename Text>
std::optional<TextPlace> placeInText(const Text &text, qsizetype rootStartEnd, qsizetype rootEnd,
                                     qsizetype hostStartEnd, qsizetype hostEnd, const QString &rootName)
{
    auto is = [&](qsizetype i, char16_t c) { return i >= 0 && i < text.size() && unitAt(text, i) == c; };
    // The last c before the position, after the document element's start.
    auto lastBefore = [&](char16_t c, qsizetype position) {
        for (qsizetype i = position - 1; i >= rootStartEnd; --i) {
            if (unitAt(text, i) == c)
                return i;
        }
        return qsizetype(-1);
    };
    TextPlace place;
    if (hostStartEnd >= 0) {
        if (is(hostStartEnd - 1, u'>')) {
            // No attribute value holds a "<", so the last one is the tag's.
            place.from = lastBefore(u'<', hostStartEnd);
            place.to = hostEnd;
            if (place.from < 0 || place.to < hostStartEnd || !is(place.to - 1, u'>'))
                return std::nullopt;
            return place;
        }
        // The element comes out of an entity: its reference ends there.
        if (!is(hostStartEnd - 1, u';'))
            return std::nullopt;
        place.from = place.to = lastBefore(u'&', hostStartEnd);
        if (place.from < 0)
            return std::nullopt;
        return place;
    }
    if (rootEnd == rootStartEnd) {
        // An empty document element: "<dawlist/>" becomes "<dawlist>", the
        // host's element on a line of its own, and "</dawlist>".
        if (!is(rootEnd - 1, u'>') || !is(rootEnd - 2, u'/'))
            return std::nullopt;
        place.from = rootEnd - 2;
        place.to = rootEnd;
        place.lead = QStringLiteral(">\n    ");
        place.trail = QStringLiteral("\n</") + rootName + QLatin1Char('>');
        return place;
    }
    // Last in the document element, on a line of its own.
    place.from = place.to = lastBefore(u'<', rootEnd);
    if (place.from < 0)
        return std::nullopt;
    place.lead = is(place.from - 1, u'\n') ? QStringLiteral("    ") : QStringLiteral("\n    ");
    place.trail = QStringLiteral("\n");
    return place;
}

// Walks UTF-8 bytes (valid ones: the reader refuses any other) from a byte
// order mark of bom bytes on, counting UTF-16 code units as the reader does.
class Utf8Walk
{
public:
    Utf8Walk(const QByteArray &bytes, qsizetype bom) : m_bytes(bytes), m_at(bom) {}
    // The byte at which the text reaches units code units; positions asked
    // for must not decrease. -1 for none (and for -1).
    qsizetype byteAt(qint64 units)
    {
        if (units < 0)
            return -1;
        const qsizetype size = m_bytes.size();
        const char *data = m_bytes.constData();
        while (m_units < units && m_at < size) {
            const uchar lead = uchar(data[m_at]);
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            m_at += length;
            m_units += length == 4 ? 2 : 1;
        }
        return m_units == units && m_at <= size ? m_at : -1;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
    qint64 m_units = 0;
};

// The byte at which the text's n-th character c (0 for the first) stands, in
// bytes where c is the one byte of its ASCII code; -1 when there are fewer.
qsizetype nthByte(const QByteArray &bytes, qsizetype from, char c, qsizetype n)
{
    for (qsizetype i = bytes.indexOf(c, from); i >= 0; i = bytes.indexOf(c, i + 1)) {
        if (n-- == 0)
            return i;
    }
    return -1;
}

// A position in the text read as a byte of bytes in an encoding that is
// neither UTF-8 nor UTF-16 or UTF-32: found by the markup beside it, "<",
// "&" or ">", whose ASCII byte stands for it in every encoding that the
// reader can take in a declaration; -1 when the text shows no such markup.
// The caller checks what it found by the text on each side.
qsizetype byteInAsciiMarkup(const QString &text, const QByteArray &bytes, qsizetype bom, qsizetype position)
{
    auto is = [&](qsizetype i, char16_t c) { return i >= 0 && i < text.size() && text[i] == c; };
    qsizetype anchor = -1;
    int shift = 0;
    if (is(position, u'<') || is(position, u'&')) {
        anchor = position;
    } else if (is(position - 1, u'>')) {
        anchor = position - 1;
        shift = 1;
    } else if (is(position + 1, u'>')) {
        anchor = position + 1;
        shift = -1;
    }
    if (anchor < 0)
        return -1;
    const QChar c = text[anchor];
    const qsizetype before = QStringView(text).left(anchor).count(c);
    const qsizetype at = nthByte(bytes, bom, char(c.unicode()), before);
    return at < 0 ? -1 : at + shift;
}

// The text as it reads in UTF-8, its declaration saying so: for a file in
// an encoding whose bytes cannot be cut where its characters are.
QByteArray declaredUtf8(QString text)
{
    static const QRegularExpression encoding(
        QStringLiteral("^(<\\?xml[^?]*?\\sencoding\\s*=\\s*)([\"'])[^\"']*\\2"));
    text.replace(encoding, QStringLiteral("\\1\\2UTF-8\\2"));
    return text.toUtf8();
}

bool readsAsAlone(const DatabaseEncoding &encoding, const QByteArray &before, const QByteArray &after,
                  const TextPlace &place, const QString &text)
{
    // An element between the bytes kept reads as it does alone, and the bytes
    // after it as they did: the bytes before it leave the reader in the state
    // a file begins in (not, say, in JIS-Roman, where "\\" reads as a yen
    // sign), and the element leaves it where the old one did. Tried with an
    // element of the characters whose bytes such states change.
    const QString element = place.lead + QStringLiteral("<daw name=\"\\~$@[]^`{|}\"/>") + place.trail;
    QByteArray alone;
    encoding.append(alone, element);
    const QString elementText = encoding.read(alone, false);
    const QString whole = encoding.read(before + alone + after, true);
    return whole.size() == text.size() - (place.to - place.from) + elementText.size()
           && QStringView(whole).left(place.from) == QStringView(text).left(place.from)
           && QStringView(whole).sliced(place.from, elementText.size()) == elementText
           && QStringView(whole).sliced(place.from + elementText.size()) == QStringView(text).mid(place.to);
}

} // namespace

bool VSTiDatabaseFile::cut(const QByteArray &bytes, const DatabasePlaces &places)
{
    const qsizetype bom = byteOrderMarkLength(bytes);
    m_encoding = DatabaseEncoding::named(readEncodingName(bytes, places), bytes.left(bom));
    if (!m_encoding.isValid())
        return false;
    auto take = [this](QByteArray before, QByteArray after, const TextPlace &place) {
        m_before = std::move(before);
        m_after = std::move(after);
        m_lead.clear();
        m_trail.clear();
        m_encoding.append(m_lead, place.lead);
        m_encoding.append(m_trail, place.trail);
        m_placed = true;
        return true;
    };
    if (m_encoding.isUtf8()) {
        // The usual case, and the editor's own files: the bytes are cut
        // where the reader's places fall, counted through the UTF-8.
        Utf8Walk walk(bytes, bom);
        const qsizetype rootStartEnd = walk.byteAt(places.rootStartEnd);
        const qsizetype hostStartEnd = walk.byteAt(places.hostStartEnd);
        const qsizetype hostEnd = walk.byteAt(places.hostEnd);
        const qsizetype rootEnd = walk.byteAt(places.rootEnd);
        if (rootStartEnd < 0 || rootEnd < 0 || (places.hostStartEnd >= 0 && (hostStartEnd < 0 || hostEnd < 0)))
            return false;
        const std::optional<TextPlace> place =
            placeInText(bytes, rootStartEnd, rootEnd, hostStartEnd, hostEnd, places.rootName);
        return place && take(bytes.left(place->from), bytes.mid(place->to), *place);
    }

    // Another encoding: the place is found in the text read, then in the
    // bytes, and the bytes on each side must read as that text does.
    const QString text = m_encoding.read(bytes, true);
    const std::optional<TextPlace> place = placeInText(text, places.rootStartEnd, places.rootEnd,
                                                       places.hostStartEnd, places.hostEnd, places.rootName);
    if (!place)
        return false;
    if (m_encoding.keepsBytes()) {
        auto byteOf = [&](qsizetype position) {
            const int unitBytes = m_encoding.unitBytes();
            if (unitBytes == 2)
                return bom + 2 * position;
            if (unitBytes == 4) {
                // A character of two UTF-16 code units is one of UTF-32.
                const QStringView head = QStringView(text).left(position);
                const auto pairs = std::count_if(head.begin(), head.end(), [](QChar c) { return c.isHighSurrogate(); });
                return bom + 4 * (position - pairs);
            }
            return byteInAsciiMarkup(text, bytes, bom, position);
        };
        const qsizetype from = byteOf(place->from);
        const qsizetype to = place->from == place->to ? from : byteOf(place->to);
        if (from >= bom && to >= from && to <= bytes.size()
            && m_encoding.read(QByteArrayView(bytes).first(from), true) == QStringView(text).left(place->from)
            && m_encoding.read(QByteArrayView(bytes).sliced(to), false) == QStringView(text).mid(place->to)
            && (m_encoding.unitBytes() != 0
                || readsAsAlone(m_encoding, bytes.left(from), bytes.mid(to), *place, text)))
            return take(bytes.left(from), bytes.mid(to), *place);
    }

    // The bytes cannot be cut where the characters are (an encoding that
    // shifts between states, or whose markup is not ASCII): the file keeps
    // its text, in UTF-8 from now on, and its declaration says so.
    m_encoding = DatabaseEncoding();
    return take(declaredUtf8(text.left(place->from)), QStringView(text).mid(place->to).toUtf8(), *place);
}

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
    DatabasePlaces places;
    if (!readDatabaseDocument(bytes, dawName, tables ? &read : nullptr, &places))
        return file;
    file.m_state = VSTiDatabaseFile::State::Read;
    file.m_readSize = bytes.size();
    file.cut(bytes, places);
    if (tables)
        *tables = std::move(read);
    return file;
}

bool VSTiInfo::isReadableDatabase(const QByteArray &bytes, const QString &dawName)
{
    return bytes.size() <= kDatabaseMaxBytes && !checkXmlLimits(bytes, kDatabaseXmlLimits)
           && readDatabaseDocument(bytes, dawName, nullptr, nullptr);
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

const VSTiDatabaseFile &VSTiDatabaseFile::newDocument()
{
    static const VSTiDatabaseFile frame = [] {
        VSTiDatabaseFile document;
        document.m_state = State::Read;
        document.m_placed = true;
        document.m_before = QByteArray("<!DOCTYPE ") + QByteArray(kDatabaseDocType.data(), kDatabaseDocType.size())
                            + ">\n<" + QByteArray(kTagDawList.data(), kTagDawList.size()) + ">\n";
        document.m_lead = "    ";
        document.m_trail = "\n";
        document.m_after = "</" + QByteArray(kTagDawList.data(), kTagDawList.size()) + ">\n";
        return document;
    }();
    return frame;
}

DatabaseEncoding VSTiDatabaseFile::encoding() const { return m_state == State::Read ? m_encoding : DatabaseEncoding(); }

void VSTiDatabaseFile::appendBefore(QByteArray &bytes) const
{
    const VSTiDatabaseFile &frame = m_state == State::Read ? *this : newDocument();
    bytes.append(frame.m_before);
    bytes.append(frame.m_lead);
}

void VSTiDatabaseFile::appendAfter(QByteArray &bytes) const
{
    const VSTiDatabaseFile &frame = m_state == State::Read ? *this : newDocument();
    bytes.append(frame.m_trail);
    bytes.append(frame.m_after);
}

qsizetype VSTiDatabaseFile::frameSize() const
{
    const VSTiDatabaseFile &frame = m_state == State::Read ? *this : newDocument();
    return frame.m_before.size() + frame.m_lead.size() + frame.m_trail.size() + frame.m_after.size();
}

namespace {

// A parameter tree as the writer builds it: groups are shared by every
// parameter whose path begins with the same names, in the order the groups
// are first needed, and parameters keep their list order within a group.
struct TreeNode {
    QString name;
    QString id;        // database form; empty for a group
    QList<int> children;
};

void writeTree(DatabaseText &out, QByteArray &bytes, const QList<TreeNode> &nodes, int node, int level)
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

void VSTiDatabaseSave::appendHostElement(QByteArray &bytes, const DatabaseEncoding &encoding) const
{
    DatabaseText out(encoding);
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
    if (file.state() == VSTiDatabaseFile::State::Unopened || !file.hasPlace())
        return QByteArray();
    QByteArray bytes;
    // Room for a host's element as large as the whole file read, and for
    // the entries the scan added, most often more than enough; never the
    // size of a file that was not read, which can be any size.
    const qsizetype known = qMax(file.readSize(), file.frameSize());
    bytes.reserve(known + qMin(known, kRoomForNewEntries));
    file.appendBefore(bytes);
    appendHostElement(bytes, file.encoding());
    file.appendAfter(bytes);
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
    // reader would refuse is not written: the next start would find no
    // database, and the save after it would keep this host's entries only.
    // So the new bytes are read back first, within the reader's limits (more
    // elements than it takes) and all through (a character or a name that
    // XML cannot carry).
    if (bytes.isEmpty() || !VSTiInfo::isReadableDatabase(bytes, m_dawName))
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
