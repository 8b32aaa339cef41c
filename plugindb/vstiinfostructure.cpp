// Parameter structure documents (".vstxml"): how an instrument's parameters
// are grouped and named, applied to its parameter list.

#include "vstiinfo.h"

#include "plugindbtexts.h"

#include <QDomDocument>
#include <QDomElement>

#include <algorithm>

using namespace PluginDbText;

namespace {

constexpr int kRemoteNumberOffset = 4201;

// The value of one operand: a variable, a decimal int, or 0.
quint32 operandValue(QStringView text, const QHash<QString, int> &variables)
{
    const QString name = text.trimmed().toString();
    const auto variable = variables.constFind(name);
    if (variable != variables.cend())
        return quint32(*variable);
    bool ok = false;
    const int value = name.toInt(&ok, 10);
    return ok ? quint32(value) : 0u;
}

// A text without "*": operands joined by "+" and "-", each operator taking
// everything to its right as its right operand (10-2-3 is 10-(2-3)).
quint32 sumValue(QStringView text, const QHash<QString, int> &variables)
{
    QList<QStringView> operands;
    QList<QChar> operators;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'+' || text[i] == u'-') {
            operands.append(text.mid(start, i - start));
            operators.append(text[i]);
            start = i + 1;
        }
    }
    operands.append(text.mid(start));
    quint32 value = operandValue(operands.last(), variables);
    for (qsizetype i = operators.size() - 1; i >= 0; --i) {
        const quint32 left = operandValue(operands[i], variables);
        value = operators[i] == u'+' ? left + value : left - value;
    }
    return value;
}

} // namespace

int VSTiInfo::evaluateIdExpression(const QString &expression, const QHash<QString, int> &variables)
{
    // Split at every "*": each factor is a sum; the product groups to the
    // right, which wrapping multiplication does not notice. Unsigned
    // arithmetic gives the wrap-around of 32-bit ints without overflow.
    quint32 product = 1;
    for (const QStringView factor : QStringView(expression).split(u'*'))
        product *= sumValue(factor, variables);
    return int(product);
}

QString VSTiInfo::structureRemoteNumber(int id)
{
    const qint64 sum = qint64(int(quint32(id) + quint32(kRemoteNumberOffset)));
    if (sum < 0)
        return {};
    return QString::number(sum, 16).rightJustified(9, QLatin1Char('0'));
}

void VSTiInfo::readStructureElements(QList<ParameterEntry> &entries, QHash<QString, QStringList> &index,
                                     const QDomElement &element, QHash<QString, int> variables,
                                     const QStringList &path, QSet<QString> &expanding)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == kTagParam) {
            const QString idText = child.attribute(kAttrId);
            if (!child.hasAttribute(kAttrName) || idText.isEmpty())
                continue;
            const QString remoteNumber = structureRemoteNumber(evaluateIdExpression(idText, variables));
            if (remoteNumber.isEmpty() || index.contains(remoteNumber))
                continue;
            const QStringList namePath = path + QStringList(child.attribute(kAttrName));
            entries.append({remoteNumber, namePath});
            index.insert(remoteNumber, namePath);
        } else if (child.tagName() == kTagStructGroup) {
            if (!child.hasAttribute(kAttrName))
                continue;
            const QStringList sub = path + QStringList(child.attribute(kAttrName));
            const QString templateName = child.attribute(kAttrTemplate);
            if (!templateName.isEmpty())
                expandTemplate(entries, index, child, variables, sub, templateName, expanding);
            else
                readStructureElements(entries, index, child, variables, sub, expanding);
        }
    }
}

void VSTiInfo::expandTemplate(QList<ParameterEntry> &entries, QHash<QString, QStringList> &index,
                              const QDomElement &group, QHash<QString, int> variables, const QStringList &path,
                              const QString &templateName, QSet<QString> &expanding)
{
    const QStringList bindings = group.attribute(kAttrValues).split(QLatin1Char(';'));
    for (const QString &binding : bindings) {
        const qsizetype equals = binding.indexOf(QLatin1Char('='));
        const QString key = (equals < 0 ? binding : binding.left(equals)).trimmed();
        const QString expression = (equals < 0 ? binding : binding.mid(equals + 1)).trimmed();
        if (!key.isEmpty() && !expression.isEmpty())
            variables.insert(key, evaluateIdExpression(expression, variables));
    }

    // A template that is already being expanded (it names itself, directly or
    // through another) contributes nothing, like a missing one; otherwise the
    // expansion would never end.
    if (expanding.contains(templateName))
        return;
    const QDomElement root = group.ownerDocument().documentElement();
    for (QDomElement candidate = root.firstChildElement(kTagTemplate); !candidate.isNull();
         candidate = candidate.nextSiblingElement(kTagTemplate)) {
        if (candidate.attribute(kAttrName) != templateName)
            continue;
        expanding.insert(templateName);
        readStructureElements(entries, index, candidate, variables, path, expanding);
        expanding.remove(templateName);
        return;
    }
}

void VSTiInfo::applyParameterStructure(const QDomDocument &document, const QString &name, bool merge)
{
    const QDomElement root = document.documentElement();
    if (root.tagName() != kStructureDocument)
        return;
    QList<ParameterEntry> entries;
    QHash<QString, QStringList> entryIndex;
    QSet<QString> expanding;
    readStructureElements(entries, entryIndex, root, {}, {}, expanding);

    if (merge && entries.isEmpty())
        return;
    QList<ParameterEntry> list = m_parameterLists.value(name);
    if (merge) {
        for (const ParameterEntry &entry : std::as_const(entries)) {
            auto known = std::find_if(list.begin(), list.end(), [&](const ParameterEntry &candidate) {
                return candidate.remoteNumber == entry.remoteNumber;
            });
            // A parameter the list does not hold is added, whatever a stale
            // index might say.
            if (known == list.end())
                list.append(entry);
            else
                known->namePath = entry.namePath;
        }
    } else {
        // Only the known parameters that the document names stay, in its
        // order; the one that survives every replace comes first.
        QHash<QString, QStringList> known;
        for (const ParameterEntry &entry : std::as_const(list))
            known.insert(entry.remoteNumber, entry.namePath);
        QList<ParameterEntry> kept;
        QSet<QString> taken;
        for (const ParameterEntry &entry : std::as_const(list)) {
            if (entry.remoteNumber == kRemoteKeptOnReplace) {
                kept.append(entry);
                taken.insert(entry.remoteNumber);
                break;
            }
        }
        for (const ParameterEntry &entry : std::as_const(entries)) {
            if (known.contains(entry.remoteNumber) && !taken.contains(entry.remoteNumber)) {
                kept.append(entry);
                taken.insert(entry.remoteNumber);
            }
        }
        list = kept;
    }
    replaceParameterList(name, list);
}

void VSTiInfo::replaceParameterList(const QString &name, const QList<ParameterEntry> &list)
{
    m_parameterLists.insert(name, list);
    QHash<QString, QStringList> index;
    for (const ParameterEntry &entry : list) {
        if (!index.contains(entry.remoteNumber))
            index.insert(entry.remoteNumber, entry.namePath);
    }
    if (index.isEmpty())
        m_parameterIndex.remove(name);
    else
        m_parameterIndex.insert(name, index);
}
