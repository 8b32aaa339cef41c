// libFuzzer target: random bytes as a parameter structure text, parsed the
// way the analysis finish parses the analyser's exchange structure (the
// quick look at the limits, then the DOM) and applied to an instrument with
// a small known parameter list, once merged and once replacing. Any crash,
// undefined behaviour, leak, a list that disagrees with its index, or a
// result that breaks what merge and replace promise is a finding:
//   merge keeps every known parameter in its place and only appends;
//   replace keeps only known parameters, each once, the kept one first,
//   unless the document was refused and changed nothing.

#include "plugindb/vstiinfo.h"

#include "plugindb/vstiinfotestaccess.h"

#include <QDomDocument>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QList<ParameterEntry> &knownList()
{
    static const QList<ParameterEntry> list{{QStringLiteral("000001069"), {QStringLiteral("Cutoff")}},
                                            {QStringLiteral("00000106a"), {QStringLiteral("Filter"), QStringLiteral("Resonance")}},
                                            {QStringLiteral("00098a6ea"), {QStringLiteral("Special")}},
                                            {QStringLiteral("00000106b"), {QStringLiteral("Drive")}}};
    return list;
}

void setKnown(VSTiInfoTestAccess &access, const QString &name)
{
    access.parameterLists()[name] = knownList();
    QHash<QString, QStringList> &index = access.parameterIndex()[name];
    for (const ParameterEntry &entry : knownList())
        index.insert(entry.remoteNumber, entry.namePath);
}

// The list has its index and agrees with it, each remote number once.
void checkIndex(VSTiInfoTestAccess &access, const QString &name)
{
    const QList<ParameterEntry> list = access.parameterLists().value(name);
    const QHash<QString, QStringList> index = access.parameterIndex().value(name);
    if (index.size() != list.size() || (list.isEmpty() && access.parameterIndex().contains(name)))
        std::abort();
    for (const ParameterEntry &entry : list) {
        if (entry.remoteNumber.size() != 9 || entry.namePath.isEmpty() || index.value(entry.remoteNumber) != entry.namePath)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDomDocument document;
    if (!VSTiInfoTestAccess::parseStructure(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                                            &document))
        return 0;

    VSTiInfo info(QDir(QStringLiteral("/nonexistent")), QDir(QStringLiteral("/nonexistent")),
                  QDir(QStringLiteral("/nonexistent")), PluginDataTables());
    VSTiInfoTestAccess access{info};
    const QString merged = QStringLiteral("Merged");
    const QString replaced = QStringLiteral("Replaced");
    setKnown(access, merged);
    setKnown(access, replaced);

    info.applyParameterStructure(document, merged, true);
    checkIndex(access, merged);
    const QList<ParameterEntry> afterMerge = access.parameterLists().value(merged);
    if (afterMerge.size() < knownList().size())
        std::abort();
    for (qsizetype i = 0; i < knownList().size(); ++i) {
        if (afterMerge[i].remoteNumber != knownList()[i].remoteNumber)
            std::abort();
    }

    info.applyParameterStructure(document, replaced, false);
    checkIndex(access, replaced);
    const QList<ParameterEntry> afterReplace = access.parameterLists().value(replaced);
    if (afterReplace == knownList())
        return 0; // the document was too much work to expand and changed nothing
    QSet<QString> known;
    for (const ParameterEntry &entry : knownList())
        known.insert(entry.remoteNumber);
    if (afterReplace.isEmpty() || afterReplace.first().remoteNumber != QLatin1String("00098a6ea"))
        std::abort();
    for (const ParameterEntry &entry : afterReplace) {
        if (!known.remove(entry.remoteNumber))
            std::abort(); // unknown, or there twice
    }
    return 0;
}
