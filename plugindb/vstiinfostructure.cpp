// Parameter structure documents (".vstxml"): how an instrument's parameters
// are grouped and named, applied to its parameter list.

#include "vstiinfo.h"

#include "plugindbtexts.h"

#include <QDomDocument>
#include <QDomElement>

using namespace PluginDbText;

namespace {

constexpr int kRemoteNumberOffset = 4201;

// The value of one operand: a variable, a decimal int, or 0.
quint32 operandValue(QStringView text, const QHash<QString, int> &variables)
{
    const QStringView name = text.trimmed();
    if (!variables.isEmpty()) {
        // Looked up without a copy of the name.
        const auto variable = variables.constFind(QString::fromRawData(name.data(), name.size()));
        if (variable != variables.cend())
            return quint32(*variable);
    }
    bool ok = false;
    const int value = name.toInt(&ok, 10);
    return ok ? quint32(value) : 0u;
}

// A text without "*": operands joined by "+" and "-", each operator taking
// everything to its right as its right operand (10-2-3 is 10-(2-3)), so the
// text is read from its end.
quint32 sumValue(QStringView text, const QHash<QString, int> &variables)
{
    qsizetype end = text.size();
    quint32 value = 0;
    for (qsizetype i = end - 1; i >= -1; --i) {
        if (i >= 0 && text[i] != u'+' && text[i] != u'-')
            continue;
        const quint32 operand = operandValue(text.mid(i + 1, end - i - 1), variables);
        if (end == text.size())
            value = operand;
        else
            value = text[end] == u'+' ? operand + value : operand - value;
        end = i;
    }
    return value;
}

// Split at every "*": each factor is a sum; the product groups to the right,
// which wrapping multiplication does not notice. Unsigned arithmetic gives
// the wrap-around of 32-bit ints without overflow.
int evaluate(QStringView expression, const QHash<QString, int> &variables)
{
    quint32 product = 1;
    qsizetype start = 0;
    for (;;) {
        const qsizetype star = expression.indexOf(u'*', start);
        product *= sumValue(expression.mid(start, (star < 0 ? expression.size() : star) - start), variables);
        if (star < 0)
            return int(product);
        start = star + 1;
    }
}

// The sum that makes a structure id's remote number; negative when the id
// makes none.
int remoteNumberSum(int id) { return int(quint32(id) + quint32(kRemoteNumberOffset)); }

QString remoteNumberText(int sum) { return QString::number(sum, 16).rightJustified(9, QLatin1Char('0')); }

// A "Group" being read while a structure is applied: where reading goes on
// once it is done, and the variables and template in force around it.
struct OpenGroup {
    QDomElement resume;
    QHash<QString, int> outerVariables;
    qsizetype templateIndex; // the template it expands, or -1
};

// The attributes of a "Param" or "Group" that are read, found in one pass
// over the element's attributes: a look-up by name hashes the name, which
// costs more than all the rest of the work on an element.
struct StructureAttributes {
    bool hasName = false;
    QString name;
    QString id;
    QString templateName;
    QString values;
};

StructureAttributes structureAttributes(const QDomElement &element)
{
    StructureAttributes found;
    const QDomNamedNodeMap attributes = element.attributes();
    const int count = attributes.length();
    for (int i = 0; i < count; ++i) {
        const QDomNode attribute = attributes.item(i);
        const QString attributeName = attribute.nodeName();
        if (attributeName == kAttrName) {
            found.hasName = true;
            found.name = attribute.nodeValue();
        } else if (attributeName == kAttrId) {
            found.id = attribute.nodeValue();
        } else if (attributeName == kAttrTemplate) {
            found.templateName = attribute.nodeValue();
        } else if (attributeName == kAttrValues) {
            found.values = attribute.nodeValue();
        }
    }
    return found;
}

// The steps evaluating an id expression or a group's bindings takes: one a
// variable looked up or bound (each operand and each binding), and one for
// every kStructureCharactersPerStep characters read.
qint64 evaluationSteps(const QString &text)
{
    qint64 separators = 0;
    for (const QChar c : text)
        separators += c == u'+' || c == u'-' || c == u'*' || c == u';';
    return 1 + separators + text.size() / kStructureCharactersPerStep;
}

// The group's "values" bindings applied, in order, to a copy of variables.
QHash<QString, int> bindValues(QStringView values, QHash<QString, int> variables)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype semicolon = values.indexOf(u';', start);
        const QStringView binding = values.mid(start, (semicolon < 0 ? values.size() : semicolon) - start);
        const qsizetype equals = binding.indexOf(u'=');
        const QStringView key = (equals < 0 ? binding : binding.left(equals)).trimmed();
        const QStringView expression = (equals < 0 ? binding : binding.mid(equals + 1)).trimmed();
        if (!key.isEmpty() && !expression.isEmpty())
            variables.insert(key.toString(), evaluate(expression, variables));
        if (semicolon < 0)
            return variables;
        start = semicolon + 1;
    }
}

} // namespace

int VSTiInfo::evaluateIdExpression(const QString &expression, const QHash<QString, int> &variables)
{
    return evaluate(expression, variables);
}

QString VSTiInfo::structureRemoteNumber(int id)
{
    const int sum = remoteNumberSum(id);
    return sum < 0 ? QString() : remoteNumberText(sum);
}

bool VSTiInfo::readStructureElements(QList<ParameterEntry> &entries, const QDomElement &root)
{
    // Templates are looked for among the document element's children only;
    // the first of a name counts.
    QHash<QString, qsizetype> templateIndex;
    QList<QDomElement> templates;
    for (QDomElement candidate = root.firstChildElement(kTagTemplate); !candidate.isNull();
         candidate = candidate.nextSiblingElement(kTagTemplate)) {
        const QString templateName = candidate.attribute(kAttrName);
        if (!templateIndex.contains(templateName)) {
            templateIndex.insert(templateName, templates.size());
            templates.append(candidate);
        }
    }
    // Templates being expanded: one that uses itself, directly or through
    // another, contributes nothing, like a missing one.
    QList<bool> expanding(templates.size(), false);

    // An explicit stack instead of recursion, so that no file's nesting
    // reaches the call stack; the name path grows and shrinks with it.
    QList<OpenGroup> open;
    QStringList path;
    QHash<QString, int> variables;
    QSet<int> taken; // remote numbers (as sums) made so far: the first one wins
    qint64 steps = kStructureMaxSteps;
    QDomElement child = root.firstChildElement();
    for (;;) {
        if (steps < 0)
            return false;
        if (child.isNull()) {
            if (open.isEmpty())
                return true;
            const OpenGroup done = open.takeLast();
            path.removeLast();
            variables = done.outerVariables;
            if (done.templateIndex >= 0)
                expanding[done.templateIndex] = false;
            child = done.resume;
            continue;
        }
        --steps;
        const QString tag = child.tagName();
        if (tag == kTagParam) {
            const StructureAttributes attributes = structureAttributes(child);
            if (attributes.hasName && !attributes.id.isEmpty()) {
                steps -= evaluationSteps(attributes.id);
                const int sum = remoteNumberSum(evaluateIdExpression(attributes.id, variables));
                if (sum >= 0 && !taken.contains(sum)) {
                    taken.insert(sum);
                    entries.append({remoteNumberText(sum), path + QStringList(attributes.name)});
                    steps -= entries.last().namePath.size();
                }
            }
        } else if (tag == kTagStructGroup) {
            const StructureAttributes attributes = structureAttributes(child);
            if (attributes.hasName) {
                // A group with a template takes its content from the
                // template alone, read with the group's bindings.
                QDomElement inside;
                qsizetype index = -1;
                QHash<QString, int> innerVariables = variables;
                if (attributes.templateName.isEmpty()) {
                    inside = child.firstChildElement();
                } else {
                    steps -= evaluationSteps(attributes.values);
                    innerVariables = bindValues(attributes.values, variables);
                    index = templateIndex.value(attributes.templateName, -1);
                    if (index >= 0 && !expanding[index])
                        inside = templates[index].firstChildElement();
                }
                if (!inside.isNull()) {
                    open.append({child.nextSiblingElement(), variables, index});
                    if (index >= 0)
                        expanding[index] = true;
                    path.append(attributes.name);
                    variables = innerVariables;
                    child = inside;
                    continue;
                }
            }
        }
        child = child.nextSiblingElement();
    }
}

void VSTiInfo::applyParameterStructure(const QDomDocument &document, const QString &name, bool merge)
{
    const QDomElement root = document.documentElement();
    if (root.tagName() != kStructureDocument)
        return;
    QList<ParameterEntry> entries;
    if (!readStructureElements(entries, root))
        return; // too much work to expand: the instrument keeps what it had

    if (merge && entries.isEmpty())
        return;
    QList<ParameterEntry> list = m_parameterLists.value(name);
    if (merge) {
        // Where each remote number first stands in the list, so a large
        // document merges in time proportional to its size.
        QHash<QString, qsizetype> position;
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            position.insert(list[i].remoteNumber, i);
        for (const ParameterEntry &entry : std::as_const(entries)) {
            const auto known = position.constFind(entry.remoteNumber);
            // A parameter the list does not hold is added, whatever a stale
            // index might say.
            if (known == position.cend()) {
                position.insert(entry.remoteNumber, list.size());
                list.append(entry);
            } else {
                list[*known].namePath = entry.namePath;
            }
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
