/*
 * Reads App Paths keys from a folder store into keys allocated on the heap. RegOpenKeyExA maps the
 * sub key to a file, parses every line of it once and hands back the key; RegQueryValueExA
 * searches the parsed values, and RegCloseKey frees the key. Edits to a file are not seen by a key
 * that is already open.
 */
#include "winregistry.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStandardPaths>

#include <cstring>
#include <new>

namespace {

constexpr DWORD kKeyMagic = 0x5245474B; // "REGK"
const char kAppPathsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

struct Value {
    QByteArray name;
    DWORD type;
    QByteArray data;
};

} // namespace

// The object behind an HKEY; access is the REGSAM given at open and is checked on each query.
struct RegistryKey {
    DWORD magic = kKeyMagic;
    REGSAM access = 0;
    QList<Value> values;
};

namespace {

RegistryKey *asKey(HKEY key)
{
    // The predefined roots are only numbers, not objects, so they are refused before magic is
    // read.
    if (!key || key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key->magic != kKeyMagic)
        return nullptr;
    return key;
}

bool parseType(const QByteArray &text, DWORD *type)
{
    const QByteArray upper = text.trimmed().toUpper();
    if (upper == "REG_SZ")
        *type = REG_SZ;
    else if (upper == "REG_EXPAND_SZ")
        *type = REG_EXPAND_SZ;
    else if (upper == "REG_DWORD")
        *type = REG_DWORD;
    else if (upper == "REG_BINARY")
        *type = REG_BINARY;
    else
        return false;
    return true;
}

// Turns one "name[:type]=value" line into a value; false for a line that
// does not parse, which is then left out.
bool parseValue(const QByteArray &line, Value *value)
{
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return false;
    QByteArray name = line.left(equals);
    const QByteArray text = line.mid(equals + 1);
    DWORD type = REG_SZ;
    // The last colon splits off the type, so "a:b:REG_SZ=x" keeps the name "a:b", while "C:x=1" is
    // dropped because "x" is no type.
    const qsizetype colon = name.lastIndexOf(':');
    if (colon >= 0) {
        if (!parseType(name.mid(colon + 1), &type))
            return false;
        name = name.left(colon);
    }
    value->name = name.trimmed();
    value->type = type;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // String text is kept untrimmed, so "Path= /x" holds " /x"; the appended NUL makes the
        // reported size include the terminator.
        value->data = text;
        value->data.append('\0');
        return true;
    case REG_DWORD: {
        bool ok = false;
        const QByteArray number = text.trimmed();
        const quint32 n = number.startsWith("0x") || number.startsWith("0X")
                              ? number.mid(2).toUInt(&ok, 16)
                              : number.toUInt(&ok, 10);
        if (!ok)
            return false;
        // Stored little-endian: 7 becomes the bytes 07 00 00 00, and 0x1A2B becomes 2B 1A 00 00. A
        // number that toUInt rejects drops the line.
        value->data = QByteArray(4, '\0');
        for (int i = 0; i < 4; ++i)
            value->data[i] = char((n >> (8 * i)) & 0xFF);
        return true;
    }
    case REG_BINARY: {
        const QByteArray hex = text.trimmed();
        value->data = QByteArray::fromHex(hex);
        // The text must survive a hex round trip, so odd lengths and any characters that fromHex
        // would skip fail; an empty value gives zero bytes.
        return hex.size() % 2 == 0 && value->data.toHex() == hex.toLower();
    }
    }
    return false;
}

// The key name below App Paths, or empty when the path names another key.
QByteArray appPathsEntryName(const QByteArray &subKey)
{
    const QByteArray prefix = QByteArray(kAppPathsKey) + '\\';
    // Needs at least one character after the prefix, and compares the prefix without regard to
    // case.
    if (subKey.size() <= prefix.size() || qstrnicmp(subKey.constData(), prefix.constData(), prefix.size()) != 0)
        return {};
    const QByteArray entry = subKey.mid(prefix.size());
    // One more level only, and nothing that could leave the store's folder.
    if (entry.contains('\\') || entry.contains('/') || entry == "." || entry == "..")
        return {};
    return entry;
}

} // namespace

QString appPathsStoreFolder()
{
    // The override is read on each call, so it can change between opens.
    const QString overridden = qEnvironmentVariable("EDITOR_APP_PATHS_DIR");
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/tarv-remote-editor/App Paths");
}

LONG RegOpenKeyExA(HKEY root, const char *subKey, DWORD, REGSAM access, HKEY *result)
{
    if (!result || !subKey)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (root != HKEY_LOCAL_MACHINE)
        return ERROR_FILE_NOT_FOUND;
    const QByteArray entry = appPathsEntryName(QByteArray(subKey));
    if (entry.isEmpty())
        return ERROR_FILE_NOT_FOUND;

    // Files are tried in name order, hidden ones included, and the first whose name matches
    // without regard to case is taken; a missing store folder yields no names and so
    // ERROR_FILE_NOT_FOUND.
    const QDir store(appPathsStoreFolder());
    const QString wanted = QFile::decodeName(entry);
    QString fileName;
    const QStringList names = store.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            fileName = name;
            break;
        }
    }
    if (fileName.isEmpty())
        return ERROR_FILE_NOT_FOUND;
    QFile file(store.absoluteFilePath(fileName));
    // A file that exists but cannot be read reports ERROR_ACCESS_DENIED rather than not found.
    if (!file.open(QIODevice::ReadOnly))
        return ERROR_ACCESS_DENIED;

    auto *key = new (std::nothrow) RegistryKey;
    if (!key)
        return ERROR_NOT_ENOUGH_MEMORY;
    key->access = access;
    // CRLF endings are accepted, and only a "#" in the first column marks a comment; lines that
    // fail to parse are dropped without an error.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        Value value;
        if (parseValue(line, &value))
            key->values.append(value);
    }
    *result = key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY handle, const char *valueName, DWORD *reserved, DWORD *type, BYTE *data,
                      DWORD *dataSize)
{
    RegistryKey *key = asKey(handle);
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (reserved || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    // A key opened without KEY_QUERY_VALUE opens fine but fails here on every query.
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    // A null value name matches a line with an empty name ("=x"); when names repeat, the first
    // line wins.
    const QByteArray name(valueName ? valueName : "");
    for (const Value &value : key->values) {
        if (value.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The type is reported even when the buffer then turns out too small.
        if (type)
            *type = value.type;
        const DWORD needed = DWORD(value.data.size());
        if (data && *dataSize < needed) {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (data)
            std::memcpy(data, value.data.constData(), needed);
        if (dataSize)
            *dataSize = needed;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG RegCloseKey(HKEY handle)
{
    RegistryKey *key = asKey(handle);
    if (!key)
        return ERROR_INVALID_HANDLE;
    key->magic = 0;
    delete key;
    return ERROR_SUCCESS;
}
