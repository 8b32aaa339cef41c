// RemoteMemAPI: the editor bank file and the template and knob elements.

#include "remotemem/remotememapi.h"

#include "remotemem/editorfiletags.h"
#include "remotemem/paramstore.h"
#include "remotemem/templatedata.h"

#include "platform/safefile.h"
#include "platform/xmlguard.h"

#include <QDomDocumentType>
#include <QDomImplementation>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <limits>

namespace T = EditorFileTags;

namespace {

using Lock = std::lock_guard<RemoteMemAPI::DataLock>;
constexpr int TemplateCount = 50;
constexpr int KnobCount = 12;

const QString kFileNotFound = QStringLiteral("File was not found.");
const QString kCannotOpen = QStringLiteral("File could not be opened.");
const QString kParseError = QStringLiteral("Parse error at line %1. (");
const QString kNotEditorFile = QStringLiteral("File is not an editor file.");
const QString kWrongRoot = QStringLiteral("Root tag ID name is different.");
const QString kWrongVersion = QStringLiteral("It doesn't correspond to this version.");
const QString kMissingParameter = QStringLiteral("Parameter is not found.");
const QString kWriteFailed = QStringLiteral("Failed in the file writing.");
const QString kFileTooLarge = QStringLiteral("The file is larger than %1 MB.");

// A bank file is about 280 KB: 100 templates of 63 elements, four levels
// deep, one attribute. Files far beyond that were not written by an editor.
constexpr qint64 kMaxBankFileSize = 16 * 1024 * 1024;
constexpr XmlLimits kBankFileLimits{32, 100000, 16};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A text as it may stand in the file. Characters XML 1.0 cannot carry (NUL
// and other control characters, which incoming SysEx can bring; stray
// surrogates) become blanks, the keyboard's own padding, so the file always
// reads back. Tab and line breaks go the same way: the keyboard's one-line
// display fields have no use for them and a reader would fold them.
QString fileText(const QString &text)
{
    QString out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        const char32_t u = c.unicode();
        const bool keep = !c.isSurrogate() && u >= 0x20 && isXmlChar(u);
        out.append(keep ? c : QChar(u' '));
    }
    return out;
}

bool hasTag(const QDomElement &element, const QString &expectedTag)
{
    if (element.isNull())
        return false;
    return expectedTag.isEmpty() || element.tagName() == expectedTag;
}

} // namespace

// ---- writing ------------------------------------------------------------------

void RemoteMemAPI::appendTextChild(QDomDocument &document, QDomElement &parent, const QString &tag,
                                   const MemAddress &address)
{
    QDomElement child = document.createElement(tag);
    parent.appendChild(child);
    const QString text = fileText(getString(address));
    if (!text.isEmpty())
        child.appendChild(document.createTextNode(text));
}

void RemoteMemAPI::appendNumberChild(QDomDocument &document, QDomElement &parent, const QString &tag,
                                     const MemAddress &address)
{
    QDomElement child = document.createElement(tag);
    parent.appendChild(child);
    const std::optional<BoundedInt> v = getValue(address);
    child.appendChild(document.createTextNode(QString::number(v ? v->value() : 0)));
}

QDomElement RemoteMemAPI::writeKnobElement(QDomDocument &document, int bank, int templateIndex,
                                           int knob, const QString &tag)
{
    Lock lock(m_dataLock);
    QDomElement element = document.createElement(tag.isEmpty() ? T::controller() : tag);
    appendTextChild(document, element, T::displayName(), MemAddress(bank, templateIndex, knob, 0));
    appendNumberChild(document, element, T::ccNumber(), MemAddress(bank, templateIndex, knob, 1));
    appendNumberChild(document, element, T::displayFormat(), MemAddress(bank, templateIndex, knob, 2));
    appendTextChild(document, element, T::remoteNumber(), MemAddress(bank, templateIndex, knob, 3));
    return element;
}

QDomElement RemoteMemAPI::writeTemplateElement(QDomDocument &document, int bank, int templateIndex,
                                               const QString &tag)
{
    Lock lock(m_dataLock);
    QDomElement element = document.createElement(tag.isEmpty() ? T::templateTag() : tag);
    appendTextChild(document, element, T::name(), MemAddress(bank, templateIndex, MemAddress::TemplateName));
    appendTextChild(document, element, T::vstiName(), MemAddress(bank, templateIndex, MemAddress::VstiName));
    appendNumberChild(document, element, T::controlType(),
                      MemAddress(bank, templateIndex, MemAddress::ControlType));
    for (int k = 0; k < KnobCount; ++k)
        element.appendChild(writeKnobElement(document, bank, templateIndex, k, MemAddress::knobName(k)));
    return element;
}

bool RemoteMemAPI::writeEditorFile(int bank, QFile &file, QString *error)
{
    QDomDocument document(QDomImplementation().createDocumentType(T::docType(), QString(), QString()));
    {
        // One consistent picture of the banks, even while the keyboard sends.
        Lock lock(m_dataLock);
        QDomElement root = document.createElement(T::bank());
        for (int t = 0; t < TemplateCount; ++t)
            root.appendChild(writeTemplateElement(document, bank, t, T::templateN(t + 1)));
        for (int t = 0; t < TemplateCount; ++t)
            root.appendChild(writeTemplateElement(document, 0, t, T::editBuffTemplate(t + 1)));
        QDomElement info = document.createElement(T::bankInfo());
        appendNumberChild(document, info, T::templateNumber(),
                          MemAddress(0, MemAddress::CurrentTemplateNumber));
        root.appendChild(info);
        root.setAttribute(T::version(), T::versionValue());
        document.appendChild(root);
    }

    QByteArray bytes;
    {
        QTextStream stream(&bytes, QIODevice::WriteOnly);
        document.save(stream, 4);
    }
    // The old file is replaced only once the new one is complete on disk,
    // and never when the name is a folder, a device or anything else that a
    // new file would take the place of.
    if (!replaceFile(file.fileName(), bytes)) {
        setError(error, kWriteFailed);
        return false;
    }
    return true;
}

const QString &RemoteMemAPI::writeFailedText() { return kWriteFailed; }

// ---- reading ------------------------------------------------------------------

// A value the store refuses (a name too long, a number out of range) is no
// failure. Read into a template, it reads as the default template's value,
// as a text that is no number reads as 0: what the template held before,
// perhaps from another file, never mixes in. The knob clipboard keeps the
// old value.
const TemplateData &RemoteMemAPI::defaultTemplate()
{
    static const TemplateData defaults;
    return defaults;
}

bool RemoteMemAPI::readTextChild(const QDomElement &parent, const QString &tag, const MemAddress &address,
                                 bool lowerCase, Refused refused)
{
    const QDomElement child = parent.firstChildElement(tag);
    if (child.isNull())
        return false;
    const QString text = lowerCase ? child.text().toLower() : child.text();
    if (!setString(address, text) && refused == Refused::ReadsAsDefault && getString(address) != text)
        setString(address, *defaultTemplate().getString(address));
    return true;
}

bool RemoteMemAPI::readNumberChild(const QDomElement &parent, const QString &tag, const MemAddress &address,
                                   Refused refused)
{
    const QDomElement child = parent.firstChildElement(tag);
    if (child.isNull())
        return false;
    // Not a number reads as 0.
    const int value = child.text().trimmed().toInt(nullptr, 10);
    if (!setValue(address, value) && refused == Refused::ReadsAsDefault) {
        const std::optional<BoundedInt> stored = getValue(address);
        if (stored && stored->value() != value)
            setValue(address, defaultTemplate().getValue(address)->value());
    }
    return true;
}

bool RemoteMemAPI::readKnobElement(const QDomElement &element, int bank, int templateIndex, int knob,
                                   const QString &expectedTag)
{
    return readKnobChildren(element, bank, templateIndex, knob, expectedTag, Refused::KeepsOldValue);
}

bool RemoteMemAPI::readKnobChildren(const QDomElement &element, int bank, int templateIndex, int knob,
                                    const QString &expectedTag, Refused refused)
{
    if (!hasTag(element, expectedTag))
        return false;
    Lock lock(m_dataLock);
    bool ok = readTextChild(element, T::displayName(), MemAddress(bank, templateIndex, knob, 0), false, refused);
    ok = readNumberChild(element, T::ccNumber(), MemAddress(bank, templateIndex, knob, 1), refused) && ok;
    ok = readNumberChild(element, T::displayFormat(), MemAddress(bank, templateIndex, knob, 2), refused) && ok;
    ok = readTextChild(element, T::remoteNumber(), MemAddress(bank, templateIndex, knob, 3), true, refused) && ok;
    return ok;
}

bool RemoteMemAPI::readTemplateElement(const QDomElement &element, int bank, int templateIndex,
                                       const QString &expectedTag)
{
    if (!hasTag(element, expectedTag))
        return false;
    constexpr Refused refused = Refused::ReadsAsDefault;
    Lock lock(m_dataLock);
    bool ok = readTextChild(element, T::name(), MemAddress(bank, templateIndex, MemAddress::TemplateName), false,
                            refused);
    ok = readTextChild(element, T::vstiName(), MemAddress(bank, templateIndex, MemAddress::VstiName), false,
                       refused)
         && ok;
    ok = readNumberChild(element, T::controlType(), MemAddress(bank, templateIndex, MemAddress::ControlType),
                         refused)
         && ok;
    for (int k = 0; k < KnobCount; ++k) {
        const QString knobTag = MemAddress::knobName(k);
        ok = readKnobChildren(element.firstChildElement(knobTag), bank, templateIndex, k, QString(), refused) && ok;
    }
    return ok;
}

bool RemoteMemAPI::readEditorDocument(int bank, const QDomDocument &document, bool backupForm,
                                      QString *error)
{
    const QString type = document.doctype().name();
    if (type != T::docType() && type != T::oldDocType()) {
        setError(error, kNotEditorFile);
        return false;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != T::bank()) {
        setError(error, kWrongRoot);
        return false;
    }
    bool isNumber = false;
    const double version = root.attribute(T::version()).toDouble(&isNumber);
    // "nan" and "inf" parse as numbers; neither is a version this reader knows.
    if (!root.hasAttribute(T::version()) || !isNumber || !std::isfinite(version) || version > 1.0) {
        setError(error, kWrongVersion);
        return false;
    }

    // Every element is attempted, also after one was incomplete.
    bool ok = true;
    for (int t = 0; t < TemplateCount; ++t)
        ok = readTemplateElement(root.firstChildElement(T::templateN(t + 1)), bank, t, QString()) && ok;
    if (backupForm) {
        const QDomElement number =
            root.firstChildElement(T::bankInfo()).firstChildElement(T::templateNumber());
        // A number the store refuses keeps the current one: it belongs to
        // no template.
        if (ok && !number.isNull())
            setValue(MemAddress(0, MemAddress::CurrentTemplateNumber),
                     number.text().trimmed().toInt(nullptr, 10));
        else
            ok = false;
        for (int t = 0; t < TemplateCount; ++t)
            ok = readTemplateElement(root.firstChildElement(T::editBuffTemplate(t + 1)), 0, t, QString())
                 && ok;
    }
    if (!ok)
        setError(error, kMissingParameter);
    return ok;
}

RemoteMemAPI::ParsedEditorFile RemoteMemAPI::parseEditorFile(const QString &fileName)
{
    ParsedEditorFile parsedFile;
    // A FIFO, a device or a folder is refused as a file that cannot be
    // opened: reading one could block or never end.
    QByteArray bytes;
    const FileReadResult read = readRegularFile(fileName, kMaxBankFileSize, &bytes);
    if (read == FileReadResult::Missing) {
        parsedFile.refusal = kFileNotFound;
        return parsedFile;
    }
    if (read == FileReadResult::NotOpened) {
        parsedFile.refusal = kCannotOpen;
        return parsedFile;
    }

    // Parsed before the data lock is taken: the disk may be slow, and the
    // MIDI input thread must not wait for it. A file no editor wrote, far
    // larger or deeper than any bank, is refused before Qt's DOM builder,
    // which would take minutes and gigabytes on it, sees it.
    QString parseMessage;
    int line = 1;
    int column = 0;
    bool parsed = false;
    if (read == FileReadResult::TooLarge) {
        parseMessage = kFileTooLarge.arg(kMaxBankFileSize / (1024 * 1024));
    } else if (const std::optional<XmlRefusal> refusal = checkXmlLimits(bytes, kBankFileLimits)) {
        parseMessage = refusal->message;
        line = int(std::min<qint64>(refusal->line, std::numeric_limits<int>::max()));
    } else {
        parsed = bool(parsedFile.document.setContent(bytes, true, &parseMessage, &line, &column));
    }
    if (!parsed)
        parsedFile.parseError = kParseError.arg(line) + parseMessage + QLatin1Char(')');
    return parsedFile;
}

bool RemoteMemAPI::readEditorFile(int bank, QFile &file, bool backupForm, QString *error)
{
    return readEditorFile(bank, parseEditorFile(file.fileName()), backupForm, error);
}

bool RemoteMemAPI::readEditorFile(int bank, const ParsedEditorFile &parsedFile, bool backupForm, QString *error)
{
    if (!parsedFile.refusal.isEmpty()) {
        setError(error, parsedFile.refusal);
        return false;
    }

    Lock lock(m_dataLock);
    // The backups go to banks 6 and 7; they must exist for a failed read to
    // be undone.
    while (m_store->bankCount() < 8)
        m_store->addBank();
    if (!m_store->bank(bank)) {
        setError(error, kMissingParameter);
        return false;
    }

    // Nothing read is sent to the keyboard; a caller that had switched
    // transmission off keeps it off.
    const bool transmitBefore = setTransmitEnabled(false);
    // Bank 0 is only saved and put back when this read writes into it.
    const bool touchesEditBuffer = backupForm || bank == 0;
    beginUpdate();
    copyBank(bank, 6);
    if (touchesEditBuffer)
        copyBank(0, 7);
    endUpdate();

    beginUpdate();
    QString message;
    bool ok = false;
    if (parsedFile.parseError)
        message = *parsedFile.parseError;
    else
        ok = readEditorDocument(bank, parsedFile.document, backupForm, &message);
    endUpdate();

    if (!ok) {
        setError(error, message);
        beginUpdate();
        copyBank(6, bank);
        if (touchesEditBuffer)
            copyBank(7, 0);
        endUpdate();
    }
    setTransmitEnabled(transmitBefore);
    return ok;
}
