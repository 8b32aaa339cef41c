// Parameter structure documents and their id expressions.

#include "plugindb/vstiinfo.h"

#include "plugindb/vstiinfotestaccess.h"
#include "common/cputimer.h"

#include <QDomDocument>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

#include <sys/resource.h>

class TestParameterStructure : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void idExpressions_data();
    void idExpressions();
    void remoteNumbers_data();
    void remoteNumbers();
    void structureElements_data();
    void structureElements();
    void selfReferencingTemplatesEnd();
    void mergeRenamesAndAppends();
    void replaceKeepsTheNamedKnownParameters();
    void replaceKeepsTheSurvivingParameterFirst();
    void staleIndexDoesNotMislead();
    void otherDocumentsChangeNothing();
    void deepNestingReadsWithoutRecursion();
    void templateExpansionIsBounded_data();
    void templateExpansionIsBounded();

private:
    // Wraps the body in the root element that applyParameterStructure accepts, so each test writes
    // only the inner elements.
    static QDomDocument parse(const QByteArray &body)
    {
        QDomDocument document;
        const bool parsed = document.setContent("<VSTParametersStructure>" + body + "</VSTParametersStructure>", true);
        Q_ASSERT(parsed);
        return document;
    }
    // The entries a document yields for an instrument without known
    // parameters, read as a merge does.
    QList<ParameterEntry> readAll(const QByteArray &body)
    {
        // Applied as a merge to an instrument with no list, so every entry the document yields is
        // appended in reading order.
        m_info->applyParameterStructure(parse(body), "Fresh", true);
        const QList<ParameterEntry> list = m_info->parametersOf("Fresh");
        // Both the list and the index are removed, so a second readAll in the same test, as in
        // selfReferencingTemplatesEnd, starts from nothing.
        VSTiInfoTestAccess{*m_info}.parameterLists().remove("Fresh");
        VSTiInfoTestAccess{*m_info}.parameterIndex().remove("Fresh");
        return list;
    }
    // Sets the list and the index together, so every test starts with the two in agreement.
    void setKnown(const QString &name, const QList<ParameterEntry> &list)
    {
        VSTiInfoTestAccess access{*m_info};
        access.parameterLists()[name] = list;
        QHash<QString, QStringList> &index = access.parameterIndex()[name];
        index.clear();
        for (const ParameterEntry &entry : list)
            index.insert(entry.remoteNumber, entry.namePath);
    }
    // Checks that the index holds exactly the list's remote numbers and paths.
    bool indexAgrees(const QString &name)
    {
        VSTiInfoTestAccess access{*m_info};
        const QList<ParameterEntry> list = m_info->parametersOf(name);
        const QHash<QString, QStringList> index = access.parameterIndex().value(name);
        // Equal sizes, plus a matching path for each list entry, rule out stale keys in the index,
        // as long as the list repeats no remote number.
        if (index.size() != list.size())
            return false;
        for (const ParameterEntry &entry : list)
            if (index.value(entry.remoteNumber) != entry.namePath)
                return false;
        return true;
    }

    std::unique_ptr<VSTiInfo> m_info;
};

void TestParameterStructure::init()
{
    // Nonexistent folders keep the database empty, so only the structures each test applies are
    // present.
    m_info = std::make_unique<VSTiInfo>(QDir("/nonexistent"), QDir("/nonexistent"), QDir("/nonexistent"),
                                        PluginDataTables());
}

void TestParameterStructure::idExpressions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("value");
    // The left operand is the text before the first '*', and everything after it is evaluated as a
    // whole: 2*3+4 is 2*(3+4) = 14.
    QTest::newRow("split at the star first") << "2*3+4" << 14;
    // With no star before the sum, the star still binds last: (2+3)*4 = 20.
    QTest::newRow("star after the sum") << "2+3*4" << 20;
    // The right side is evaluated as a whole: 10-(2-3) = 11.
    QTest::newRow("right grouping") << "10-2-3" << 11;
    QTest::newRow("leading minus") << "-5" << -5;
    // A minus right after '*' belongs to the factor: 5*(-3) = -15.
    QTest::newRow("negative factor") << "5*-3" << -15;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blanks") << "  7 + 1 " << 8;
    // Variables come from the bindings passed in: with n=3, 3*(100+2) = 306.
    QTest::newRow("variable") << "n*100+2" << 306;
    // An unbound name counts as 0, so 0*(100+2) = 0.
    QTest::newRow("misspelt variable") << "m*100+2" << 0;
    // Only decimal digits are read: "0x10" counts as 0, which leaves 1.
    QTest::newRow("not a number") << "0x10+1" << 1;
    // Arithmetic wraps modulo 2^32 instead of saturating or failing.
    QTest::newRow("wraps on overflow") << "2147483647+1" << int(0x80000000u);
    QTest::newRow("product wraps") << "65536*65536" << 0;
    // 65536*(65536+5) = 4295294976, which wraps to 327680.
    QTest::newRow("star splits before the sum") << "65536*65536+5" << 327680;
    // A chain of 5001 ones joined by 5000 operators must still evaluate correctly.
    QTest::newRow("many operators") << QString("1+").repeated(5000) + "1" << 5001;
    QTest::newRow("many factors") << QString("1*").repeated(5000) + "3" << 3;
}

void TestParameterStructure::idExpressions()
{
    QFETCH(QString, expression);
    QTEST(VSTiInfo::evaluateIdExpression(expression, {{"n", 3}, {"big", 1000}}), "value");
}

void TestParameterStructure::remoteNumbers_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("remoteNumber");
    // The structure remote number is id + 4201 written as nine lower-case hex digits: 0 + 4201 =
    // 0x1069.
    QTest::newRow("0") << 0 << "000001069";
    QTest::newRow("-4201") << -4201 << "000000000";
    // 306 + 4201 = 4507 = 0x119b.
    QTest::newRow("306") << 306 << "00000119b";
    QTest::newRow("10000001") << 10000001 << "00098a6ea";
    // 2147479446 + 4201 = 2147483647, the largest int, which gives "07fffffff".
    QTest::newRow("largest") << 2147479446 << "07fffffff";
    // Sums below zero make no remote number.
    QTest::newRow("-4202") << -4202 << "";
    QTest::newRow("-1 million") << -1000000 << "";
    // Adding 4201 to this id passes the largest int and wraps to a negative sum, so no remote
    // number is made.
    QTest::newRow("wraps below zero") << 2147479447 << "";
}

void TestParameterStructure::remoteNumbers()
{
    QFETCH(int, id);
    QTEST(VSTiInfo::structureRemoteNumber(id), "remoteNumber");
}

void TestParameterStructure::structureElements_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<ParameterEntry>>("expected");

    // A group with a template takes the template's children under the group's own name, with the
    // values bindings in scope: n=3 gives id 306, "00000119b".
    QTest::newRow("template with a binding")
        << QByteArray("<Group name=\"Osc\" template=\"T\" values=\"n=3\"/>"
                      "<Template name=\"T\"><Param name=\"Level\" id=\"n*100+2\"/></Template>")
        << QList<ParameterEntry>{{"00000119b", {"Osc", "Level"}}};
    // Bindings apply left to right and see the earlier ones: a = 5+1 = 6 (0x106f), b = 6*5 = 30
    // (0x1087). The blank, "=7" and bare "c" entries bind nothing, so c+1 = 1 (0x106a).
    QTest::newRow("bindings in order, from the enclosing scope")
        << QByteArray("<Group name=\"Outer\" template=\"U\" values=\"a=5\"/>"
                      "<Template name=\"U\"><Group name=\"Inner\" template=\"T\" values=\"a=a+1; ;b=a*5;=7;c\"/></Template>"
                      "<Template name=\"T\"><Param name=\"a\" id=\"a\"/><Param name=\"b\" id=\"b\"/><Param name=\"c\" id=\"c+1\"/></Template>")
        << QList<ParameterEntry>{{"00000106f", {"Outer", "Inner", "a"}},
                                 {"000001087", {"Outer", "Inner", "b"}},
                                 {"00000106a", {"Outer", "Inner", "c"}}};
    // B has no values, so n is 0 there: A gives 1+10 = 11 (0x1074) and B gives 10 (0x1073).
    QTest::newRow("bindings do not reach siblings")
        << QByteArray("<Group name=\"A\" template=\"T\" values=\"n=1\"/><Group name=\"B\" template=\"T\"/>"
                      "<Template name=\"T\"><Param name=\"p\" id=\"n+10\"/></Template>")
        << QList<ParameterEntry>{{"000001074", {"A", "p"}}, {"000001073", {"B", "p"}}};
    // Children of a group that names a template are ignored; only template T's parameter appears.
    QTest::newRow("a template group ignores its own children")
        << QByteArray("<Group name=\"G\" template=\"T\"><Param name=\"own\" id=\"1\"/></Group>"
                      "<Template name=\"T\"><Param name=\"t\" id=\"2\"/></Template>")
        << QList<ParameterEntry>{{"00000106b", {"G", "t"}}};
    // An unknown template name drops the group, and reading continues with the next sibling.
    QTest::newRow("missing template")
        << QByteArray("<Group name=\"G\" template=\"Nope\"/><Param name=\"p\" id=\"1\"/>")
        << QList<ParameterEntry>{{"00000106a", {"p"}}};
    // Only top-level Template elements are collected, and of two with the same name the first is
    // used.
    QTest::newRow("templates only at the top, first one wins")
        << QByteArray("<Group name=\"G\"><Template name=\"T\"><Param name=\"hidden\" id=\"1\"/></Template>"
                      "<Group name=\"H\" template=\"T\"/></Group>"
                      "<Template name=\"T\"><Param name=\"first\" id=\"2\"/></Template>"
                      "<Template name=\"T\"><Param name=\"second\" id=\"3\"/></Template>")
        << QList<ParameterEntry>{{"00000106b", {"G", "H", "first"}}};
    // A Param needs a name attribute (it may be empty) and a non-empty id. A Group needs a name,
    // and other tags are not entered, so only id 4 (0x106d) survives.
    QTest::newRow("required attributes")
        << QByteArray("<Param id=\"1\"/><Param name=\"no id\"/><Param name=\"empty id\" id=\"\"/>"
                      "<Param name=\"\" id=\"4\"/><Group><Param name=\"in a nameless group\" id=\"5\"/></Group>"
                      "<Other><Param name=\"under another tag\" id=\"6\"/></Other>")
        << QList<ParameterEntry>{{"00000106d", {""}}};
    // Both ids evaluate to 5, so the later entry is dropped.
    QTest::newRow("first of a remote number wins")
        << QByteArray("<Param name=\"one\" id=\"2+3\"/><Group name=\"G\"><Param name=\"two\" id=\"5\"/></Group>")
        << QList<ParameterEntry>{{"00000106e", {"one"}}};
    // -4202 has no remote number, so that entry is dropped; -4201 maps to zero.
    QTest::newRow("ids without a remote number are skipped")
        << QByteArray("<Param name=\"low\" id=\"-4202\"/><Param name=\"lowest\" id=\"-4201\"/>")
        << QList<ParameterEntry>{{"000000000", {"lowest"}}};
    // Each enclosing group name goes before the parameter name, outermost first.
    QTest::newRow("nested groups")
        << QByteArray("<Group name=\"A\"><Group name=\"B\"><Param name=\"x\" id=\"0\"/></Group>"
                      "<Param name=\"y\" id=\"1\"/></Group>")
        << QList<ParameterEntry>{{"000001069", {"A", "B", "x"}}, {"00000106a", {"A", "y"}}};
}

void TestParameterStructure::structureElements()
{
    QFETCH(QByteArray, body);
    QTEST(readAll(body), "expected");
}

void TestParameterStructure::selfReferencingTemplatesEnd()
{
    // Directly, through another template, and through a nested group.
    const QList<ParameterEntry> entries = readAll(
        "<Group name=\"G\" template=\"Self\"/>"
        "<Group name=\"H\" template=\"Ping\"/>"
        "<Template name=\"Self\"><Param name=\"s\" id=\"1\"/><Group name=\"again\" template=\"Self\"/></Template>"
        "<Template name=\"Ping\"><Param name=\"ping\" id=\"2\"/>"
        "  <Group name=\"in\"><Group name=\"pong\" template=\"Pong\"/></Group></Template>"
        "<Template name=\"Pong\"><Param name=\"pong\" id=\"3\"/><Group name=\"back\" template=\"Ping\"/></Template>");
    // A template is not expanded again while it is already being expanded on the current path, so
    // each cycle yields its parameters once: G/s, H/ping and H/in/pong/pong.
    QCOMPARE(entries, (QList<ParameterEntry>{{"00000106a", {"G", "s"}},
                                             {"00000106b", {"H", "ping"}},
                                             {"00000106c", {"H", "in", "pong", "pong"}}}));
    // A template used twice side by side is no cycle.
    QCOMPARE(readAll("<Group name=\"A\" template=\"T\" values=\"n=0\"/><Group name=\"B\" template=\"T\" values=\"n=1\"/>"
                     "<Template name=\"T\"><Param name=\"p\" id=\"n\"/></Template>")
                 .size(),
             2);
}

void TestParameterStructure::mergeRenamesAndAppends()
{
    // Known ids 0, 1 and 2 have remote numbers 0x1069, 0x106a and 0x106b.
    setKnown("Synth", {{"000001069", {"Cutoff"}}, {"00000106a", {"Resonance"}}, {"00000106b", {"Drive"}}});
    // In a merge, id 1 (0x106a) is renamed in place with its new path, id 9 (0x1072) is new and
    // appended at the end, and untouched entries keep their names.
    m_info->applyParameterStructure(parse("<Param name=\"Brand New\" id=\"9\"/>"
                                          "<Group name=\"Filter\"><Param name=\"Reso\" id=\"1\"/></Group>"),
                                    "Synth", true);
    QCOMPARE(m_info->parametersOf("Synth"), (QList<ParameterEntry>{{"000001069", {"Cutoff"}},
                                                                    {"00000106a", {"Filter", "Reso"}},
                                                                    {"00000106b", {"Drive"}},
                                                                    {"000001072", {"Brand New"}}}));
    QVERIFY(indexAgrees("Synth"));
}

void TestParameterStructure::replaceKeepsTheNamedKnownParameters()
{
    // A replace keeps only the known parameters the document names, in the document's order and
    // with the document's paths.
    setKnown("Synth", {{"000001069", {"Cutoff"}}, {"00000106a", {"Resonance"}}, {"00000106b", {"Drive"}}});
    m_info->applyParameterStructure(parse("<Param name=\"Unknown\" id=\"9\"/>"
                                          "<Group name=\"Amp\"><Param name=\"Drive\" id=\"2\"/></Group>"
                                          "<Param name=\"Cut\" id=\"0\"/>"),
                                    "Synth", false);
    // Id 9 is not known, so it is dropped; Resonance is not named, so it is dropped too.
    QCOMPARE(m_info->parametersOf("Synth"), (QList<ParameterEntry>{{"00000106b", {"Amp", "Drive"}},
                                                                    {"000001069", {"Cut"}}}));
    QVERIFY(indexAgrees("Synth"));

    // On an instrument with no known parameters a replace leaves nothing.
    m_info->applyParameterStructure(parse("<Param name=\"p\" id=\"1\"/>"), "Empty", false);
    QCOMPARE(m_info->parametersOf("Empty"), QList<ParameterEntry>());
    QVERIFY(indexAgrees("Empty"));
}

void TestParameterStructure::replaceKeepsTheSurvivingParameterFirst()
{
    // 00098a6ea is the remote number of id 10000001. This entry is kept in a replace whether or
    // not the document names it.
    setKnown("Synth", {{"000001069", {"Cutoff"}}, {"00098a6ea", {"Special", "Kept"}}});
    // The document names it too: the later mention is skipped.
    m_info->applyParameterStructure(parse("<Param name=\"Cut\" id=\"0\"/><Param name=\"Renamed\" id=\"10000001\"/>"),
                                    "Synth", false);
    // The kept entry comes first, with its old path, ahead of the entries taken from the document.
    QCOMPARE(m_info->parametersOf("Synth"), (QList<ParameterEntry>{{"00098a6ea", {"Special", "Kept"}},
                                                                    {"000001069", {"Cut"}}}));
    QVERIFY(indexAgrees("Synth"));

    // It survives a document that does not name it at all.
    m_info->applyParameterStructure(parse("<Param name=\"Other\" id=\"77\"/>"), "Synth", false);
    QCOMPARE(m_info->parametersOf("Synth"), (QList<ParameterEntry>{{"00098a6ea", {"Special", "Kept"}}}));
}

void TestParameterStructure::staleIndexDoesNotMislead()
{
    // An index that names a parameter the list no longer holds: a merge adds
    // the parameter, a replace does not bring it back.
    VSTiInfoTestAccess access{*m_info};
    access.parameterLists()["Synth"] = {};
    access.parameterIndex()["Synth"] = {{"000001069", {"Gone"}}};
    // The stale index already holds 0x1069, yet the merge must still add it, because the list is
    // empty.
    m_info->applyParameterStructure(parse("<Param name=\"Cutoff\" id=\"0\"/>"), "Synth", true);
    QCOMPARE(m_info->parametersOf("Synth"), (QList<ParameterEntry>{{"000001069", {"Cutoff"}}}));
    QVERIFY(indexAgrees("Synth"));

    access.parameterLists()["Other"] = {};
    access.parameterIndex()["Other"] = {{"000001069", {"Gone"}}, {"00098a6ea", {"Gone Too"}}};
    // A replace works from the list, so entries found only in the index, 00098a6ea included, are
    // not brought back.
    m_info->applyParameterStructure(parse("<Param name=\"Cutoff\" id=\"0\"/>"), "Other", false);
    QCOMPARE(m_info->parametersOf("Other"), QList<ParameterEntry>());
    QVERIFY(indexAgrees("Other"));
}

void TestParameterStructure::otherDocumentsChangeNothing()
{
    setKnown("Synth", {{"000001069", {"Cutoff"}}});
    QDomDocument other;
    // The root here is not VSTParametersStructure; neither this document nor an empty one changes
    // the list.
    QVERIFY(other.setContent(QByteArray("<Structure><Param name=\"x\" id=\"1\"/></Structure>"), true));
    m_info->applyParameterStructure(other, "Synth", false);
    m_info->applyParameterStructure(QDomDocument(), "Synth", false);
    QCOMPARE(m_info->parametersOf("Synth"), (QList<ParameterEntry>{{"000001069", {"Cutoff"}}}));
    // A merge of a document that names nothing leaves no trace either.
    m_info->applyParameterStructure(parse(""), "Unknown", true);
    // Not even an empty list is created for the instrument.
    QVERIFY(!VSTiInfoTestAccess{*m_info}.parameterLists().contains("Unknown"));
}

// The most memory this process has held so far, in MB.
static long peakMegabytes()
{
    // On Linux ru_maxrss is in kilobytes, hence the division by 1024. It never decreases, so the
    // differences below measure growth beyond the earlier peak.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A document nested far deeper than any file the editor takes (the file
// readers refuse such files before the DOM is built): read without
// recursion and without copying the path at every level, it costs
// milliseconds and megabytes where a recursive reader took seconds and
// more than a gigabyte.
void TestParameterStructure::deepNestingReadsWithoutRecursion()
{
    constexpr int kDepth = 10000; // Qt's DOM takes the square of the depth to build it
    QDomDocument document;
    QDomElement node = document.createElement("VSTParametersStructure");
    document.appendChild(node);
    for (int i = 0; i < kDepth; ++i) {
        QDomElement group = document.createElement("Group");
        // Alternating names let the checks at the end tell the first and last levels apart.
        group.setAttribute("name", i % 2 ? "b" : "a");
        node.appendChild(group);
        node = group;
    }
    QDomElement param = document.createElement("Param");
    param.setAttribute("name", "deep");
    param.setAttribute("id", "0");
    node.appendChild(param);
    // A copy of the Param with id 1 goes beside the deepest group, one level up, so its path has
    // kDepth entries.
    node.parentNode().appendChild(param.cloneNode()).toElement().setAttribute("id", "1");

    // The memory limits below apply to growth beyond this peak.
    const long peakBefore = peakMegabytes();
    ThreadCpuTimer timer;
    timer.start();
    m_info->applyParameterStructure(document, "Deep", true);
    const QList<ParameterEntry> list = m_info->parametersOf("Deep");
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString("took %1 ms of processor time").arg(timer.elapsed())));
    QVERIFY2(peakMegabytes() - peakBefore < 200, qPrintable(QString("took %1 MB").arg(peakMegabytes() - peakBefore)));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].remoteNumber, QStringLiteral("000001069"));
    // The path holds kDepth group names plus the parameter name.
    QCOMPARE(list[0].namePath.size(), kDepth + 1);
    QCOMPARE(list[0].namePath.first(), QStringLiteral("a"));
    // Index kDepth-1 is the last group, made with odd i = 9999, so its name is "b".
    QCOMPARE(list[0].namePath[kDepth - 1], QStringLiteral("b"));
    QCOMPARE(list[0].namePath.last(), QStringLiteral("deep"));
    QCOMPARE(list[1].remoteNumber, QStringLiteral("00000106a"));
    QCOMPARE(list[1].namePath.size(), kDepth);
    QVERIFY(indexAgrees("Deep"));

    // The database's tree reader, on the same shape.
    const QByteArray tree = "<vsti>" + QByteArray("<group name=\"g\">").repeated(kDepth)
                            + "<parameter id=\"7\" name=\"deep\"/>" + QByteArray("</group>").repeated(kDepth)
                            + "</vsti>";
    // The database format uses lower-case group and parameter tags and is read from a stream, not
    // a DOM.
    QXmlStreamReader reader(tree);
    QVERIFY(reader.readNextStartElement());
    QList<ParameterEntry> read;
    timer.restart();
    // readParameterTree fills the "Tree" index as well as the returned list.
    VSTiInfo::readParameterTree(reader, VSTiInfoTestAccess{*m_info}.parameterIndex(), read, "Tree", {});
    QVERIFY(!reader.hasError());
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString("took %1 ms of processor time").arg(timer.elapsed())));
    QVERIFY2(peakMegabytes() - peakBefore < 200, qPrintable(QString("took %1 MB").arg(peakMegabytes() - peakBefore)));
    QCOMPARE(read.size(), 1);
    // Database parameter ids get no offset: id 7 becomes "000000007".
    QCOMPARE(read[0].remoteNumber, QStringLiteral("000000007"));
    QCOMPARE(read[0].namePath.size(), kDepth + 1);
    // This lookup reads the index that readParameterTree filled.
    QCOMPARE(m_info->pluginParameterPath("Tree", "000000007"), read[0].namePath);
}

void TestParameterStructure::templateExpansionIsBounded_data()
{
    // Templates T0 to Tn-1 each use the next twice; the last holds one
    // parameter. With distinct ids every path makes its own parameter, with
    // one id they all fall onto one.
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("distinctIds");
    QTest::addColumn<int>("parameters"); // -1: refused, nothing changes
    // 10 levels give 2^10 = 1024 leaf paths, with ids 0 to 1023.
    QTest::newRow("10 levels, distinct ids") << 10 << true << 1024;
    QTest::newRow("10 levels, one id") << 10 << false << 1;
    QTest::newRow("14 levels, distinct ids") << 14 << true << 16384;
    // Left unbounded, these take minutes (hours under a sanitizer).
    QTest::newRow("24 levels, distinct ids") << 24 << true << -1;
    QTest::newRow("24 levels, one id") << 24 << false << -1;
}

void TestParameterStructure::templateExpansionIsBounded()
{
    QFETCH(int, levels);
    QFETCH(bool, distinctIds);
    QFETCH(int, parameters);
    // b starts at 0, and each level adds a bit: child "0" doubles b and child "1" doubles it and
    // adds one, so a leaf's b is its path read as binary.
    QByteArray body = "<Group name=\"top\" template=\"T0\" values=\"b=0\"/>";
    for (int i = 0; i < levels; ++i) {
        const QByteArray next = "T" + QByteArray::number(i + 1);
        body += "<Template name=\"T" + QByteArray::number(i) + "\">"
                "<Group name=\"0\" template=\"" + next + "\" values=\"b=b+b\"/>"
                "<Group name=\"1\" template=\"" + next + "\" values=\"b=b+b+1\"/></Template>";
    }
    body += "<Template name=\"T" + QByteArray::number(levels) + "\"><Param name=\"p\" id=\""
            + (distinctIds ? "b" : "5") + "\"/></Template>";
    const QDomDocument document = parse(body);
    // The remote numbers of ids 5 (0x106e) and 0 (0x1069).
    const QList<ParameterEntry> known{{"00000106e", {"Known"}}, {"000001069", {"Also Known"}}};

    ThreadCpuTimer timer;
    timer.start();
    // setKnown runs inside the timed part, and the merge and the replace are timed together.
    setKnown("Merged", known);
    m_info->applyParameterStructure(document, "Merged", true);
    setKnown("Replaced", known);
    m_info->applyParameterStructure(document, "Replaced", false);
    // Under a second each in an optimised build; generous for sanitizers.
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString("took %1 ms of processor time").arg(timer.elapsed())));

    const QList<ParameterEntry> merged = m_info->parametersOf("Merged");
    if (parameters < 0) {
        // When the apply is refused, both lists still equal the known ones.
        QCOMPARE(merged, known);
        QCOMPARE(m_info->parametersOf("Replaced"), known);
        return;
    }
    // Id 5 is known and renamed in place; the distinct ids 0 to 2^n - 1
    // rename id 0 and 5 in place and come after them otherwise.
    QCOMPARE(merged.size(), distinctIds ? parameters : 2);
    QStringList first{"top"};
    first += QStringList(levels, "0");
    first.append("p");
    QStringList sixth{"top"};
    // The path whose last three levels are 1, 0, 1 gives binary 101 = 5.
    sixth += QStringList(levels - 3, "0");
    sixth += QStringList{"1", "0", "1", "p"};
    QCOMPARE(merged[0], (ParameterEntry{"00000106e", distinctIds ? sixth : first}));
    if (distinctIds) {
        QCOMPARE(merged[1], (ParameterEntry{"000001069", first}));
        QStringList last{"top"};
        last += QStringList(levels, "1");
        last.append("p");
        // The all-ones path gives b = 2^levels - 1, the largest id, which is appended last.
        QCOMPARE(merged.last(),
                 (ParameterEntry{VSTiInfo::structureRemoteNumber((1 << levels) - 1), last}));
    }
    QVERIFY(indexAgrees("Merged"));
    const QList<ParameterEntry> replaced = m_info->parametersOf("Replaced");
    // A replace keeps both known ids, 0 and 5, when every distinct id appears, but only id 5 when
    // all leaves share that id.
    QCOMPARE(replaced.size(), distinctIds ? 2 : 1);
}

QTEST_GUILESS_MAIN(TestParameterStructure)
#include "tst_parameterstructure.moc"
