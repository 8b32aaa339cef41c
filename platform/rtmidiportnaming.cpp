/*
 * Each raw name is parsed into a Raw record: its head, client, group, device and number. For ALSA,
 * the heads of one group then settle the client name, which also becomes the device. The editor's
 * own clients are dropped, and the rest are sorted by the first appearance of their group and then
 * by number. Ports are counted per device to make the names. group keeps apart devices that share
 * a name, while device is the text the name shows. Two groups with one device name therefore share
 * one count, as two ALSA clients called "Keys" give "Keys-1" to "Keys-4" between them.
 */
#include "platform/rtmidiportnaming.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

// A port as parsed; index points back into the raw list, and number stays -1 where the name gives
// none, so such ports keep their listed order within a group.
struct Raw {
    unsigned int index;
    QString head; // the name without ALSA's trailing ids
    QString client;
    QString group; // what groups the ports of one device
    QString device;
    int number = -1; // the port's number within its device, where the name tells it
};

// Positions of ":" in text, in order.
QVector<int> colons(const QString &text)
{
    QVector<int> result;
    for (int i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char(':'))
            result.append(i);
    return result;
}

// The client name shared by the heads "<client>:<port>" of one ALSA client.
QString alsaClientName(const QStringList &heads)
{
    // A candidate is each ":" of the first head whose prefix up to and including it begins every
    // head; with one head, every ":" qualifies.
    const QString &first = heads.first();
    QVector<int> candidates;
    for (int p : colons(first)) {
        const QString prefix = first.left(p + 1);
        bool shared = true;
        for (const QString &h : heads)
            shared = shared && h.startsWith(prefix);
        if (shared)
            candidates.append(p);
    }
    // With no shared ":", the whole first head is the name.
    if (candidates.isEmpty())
        return first;
    // Prefer the split where every port name begins with the client name.
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        const QString client = first.left(*it);
        bool named = !client.isEmpty();
        for (const QString &h : heads)
            named = named && h.mid(*it + 1).startsWith(client);
        if (named)
            return client;
    }
    // No split is named, so the earliest shared ":" is taken.
    return first.left(candidates.first());
}

// DotMatchesEverything lets "." match a newline inside a name too.
QRegularExpression pattern(const char *text)
{
    return QRegularExpression(QString::fromLatin1(text), QRegularExpression::DotMatchesEverythingOption);
}

// A port of a2j or of PipeWire's bridge: its device, from the port's name.
// The device part is taken up to the first place where the bridge's own
// words follow, so that a device name may hold ":" or brackets.
bool bridgePort(const QString &client, const QString &port, Raw *r)
{
    // The form with the id is tried first, since the plain form would also match "Dev [12]
    // (capture): " and take "Dev [12]" as the device.
    static const QRegularExpression a2jWithId = pattern("^(.+?) \\[(\\d+)\\] \\((?:capture|playback)\\): ");
    static const QRegularExpression a2j = pattern("^(.+?) \\((?:capture|playback)\\): ");
    static const QRegularExpression pipeWire = pattern("^(.+?):\\((?:capture|playback)_(\\d+)\\) ");
    if (client == QLatin1String("a2j")) {
        QRegularExpressionMatch m = a2jWithId.match(port);
        if (!m.hasMatch())
            m = a2j.match(port);
        if (!m.hasMatch())
            return false;
        r->device = m.captured(1);
        // The id, empty when absent, is part of the group, so two a2j devices of one name are
        // counted as two.
        r->group = QStringLiteral("a2j\n%1\n%2").arg(r->device, m.captured(2));
        return true;
    }
    if (client == QLatin1String("Midi-Bridge")) {
        const QRegularExpressionMatch m = pipeWire.match(port);
        if (!m.hasMatch())
            return false;
        r->device = m.captured(1);
        r->group = QStringLiteral("Midi-Bridge\n") + r->device;
        // The "_<n>" number orders the device's ports.
        r->number = m.captured(2).toInt();
        return true;
    }
    return false;
}

// name as jackd's sequencer backend writes it into an alias: every byte
// but letters, digits and "/_:()" becomes "-".
QString seqDashed(const QString &name)
{
    // Works on UTF-8 bytes, so each byte of a non-ASCII character becomes its own "-": "é" gives
    // "--", and a blank gives "-".
    QByteArray bytes = name.toUtf8();
    for (char &c : bytes) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || (c != '\0' && std::strchr("/_:()", c) != nullptr);
        if (!kept)
            c = '-';
    }
    return QString::fromLatin1(bytes);
}

// A port of jackd's own ALSA MIDI backends: its device, from the first of
// its aliases that names one.
bool aliasedPort(const std::vector<std::string> &aliases, const std::vector<RtMidiBackend::AlsaClient> &alsaClients,
                 Raw *r)
{
    static const QRegularExpression seq = pattern("^alsa_pcm:(.+)/midi_(?:capture|playback)_(\\d+)$");
    static const QRegularExpression seqOther = pattern("^(.+):midi/(?:capture|playback)_(\\d+)$");
    static const QRegularExpression rawMidi = pattern("^system:(\\d+)-(\\d+) (.+) (\\d+) (?:in|out)$");
    static const QRegularExpression raw = pattern("^(?:in|out)-hw-(\\d+)-(\\d+)-(\\d+)-");
    // Aliases are tried in order; the first that matches any pattern decides the port.
    for (const std::string &text : aliases) {
        const QString alias = QString::fromStdString(text);
        QRegularExpressionMatch m = seq.match(alias);
        if (!m.hasMatch())
            m = seqOther.match(alias);
        if (m.hasMatch()) {
            const QString dashed = m.captured(1);
            QSet<QString> named;
            for (const auto &client : alsaClients) {
                const QString name = QString::fromStdString(client.name);
                if (seqDashed(name) == dashed)
                    named.insert(name);
            }
            // The ALSA name is restored only when exactly one client dashes to the captured text;
            // "A B" and "A-B" both give "A-B", so the dashed form stays.
            r->device = named.size() == 1 ? *named.cbegin() : dashed;
            r->group = QStringLiteral("seq\n") + dashed;
            r->number = m.captured(2).toInt();
            return true;
        }
        m = rawMidi.match(alias);
        if (m.hasMatch()) {
            r->device = m.captured(3);
            // The two leading numbers of "system:<a>-<b>" form the group, so ports of one device
            // share it.
            r->group = QStringLiteral("rawmidi\n%1-%2").arg(m.captured(1), m.captured(2));
            r->number = m.captured(4).toInt();
            return true;
        }
        m = raw.match(alias);
        if (m.hasMatch()) {
            // The card is the first number of "hw-<card>-<device>-<sub>"; the first ALSA client on
            // that card gives the name.
            const int card = m.captured(1).toInt();
            const auto client = std::find_if(alsaClients.cbegin(), alsaClients.cend(),
                                             [&](const RtMidiBackend::AlsaClient &c) { return c.card == card; });
            // ALSA's own name of the device where the card is not known.
            r->device = client != alsaClients.cend() ? QString::fromStdString(client->name)
                                                     : QStringLiteral("hw:%1,%2").arg(card).arg(m.captured(2));
            r->group = QStringLiteral("raw\n%1-%2").arg(card).arg(m.captured(2));
            r->number = m.captured(3).toInt();
            return true;
        }
    }
    return false;
}

} // namespace

QVector<RtMidiPortNaming::Port> RtMidiPortNaming::name(RtMidiBackend::Api api,
                                                       const std::vector<std::string> &raw,
                                                       const QString &ownClientName, int maxLength,
                                                       const Details &details)
{
    // The greedy "(.*)" leaves the last " <n>:<m>" as the ids; the client id n becomes the group.
    static const QRegularExpression alsaIds(QStringLiteral("^(.*) (\\d+):(\\d+)$"),
                                            QRegularExpression::DotMatchesEverythingOption);

    QVector<Raw> ports;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        Raw r;
        r.index = unsigned(i);
        const QString text = QString::fromStdString(raw[i]);
        if (api == RtMidiBackend::Api::Alsa) {
            const QRegularExpressionMatch m = alsaIds.match(text);
            r.head = m.hasMatch() ? m.captured(1) : text;
            // A name without ids is grouped only with names of the same head.
            r.group = m.hasMatch() ? m.captured(2) : QStringLiteral("?") + r.head;
        } else {
            r.head = text;
            const int colon = text.indexOf(QLatin1Char(':'));
            // Split at the first ":", so the port part may hold ":" but the client cannot; a name
            // without ":" is its own client with an empty port.
            r.client = colon < 0 ? text : text.left(colon);
            const QString port = colon < 0 ? QString() : text.mid(colon + 1);
            const auto aliases = details.aliases.find(raw[i]);
            // Bridges are tried first; aliases are only read for "system" ports that have some.
            const bool named = bridgePort(r.client, port, &r)
                || (r.client == QLatin1String("system") && aliases != details.aliases.end()
                    && aliasedPort(aliases->second, details.alsaClients, &r));
            // Otherwise the JACK client is the device, and its ports keep their listed order.
            if (!named) {
                r.device = r.client;
                r.group = QStringLiteral("jack\n") + r.client;
                r.number = -1;
            }
        }
        ports.append(r);
    }

    if (api == RtMidiBackend::Api::Alsa) {
        QMap<QString, QStringList> headsByClient;
        for (const Raw &r : std::as_const(ports))
            headsByClient[r.group].append(r.head);
        QHash<QString, QString> clientNames;
        for (auto it = headsByClient.cbegin(); it != headsByClient.cend(); ++it)
            clientNames.insert(it.key(), alsaClientName(it.value()));
        for (Raw &r : ports)
            r.client = r.device = clientNames.value(r.group);
    }

    // The ports of each device in its own order: devices of one name as
    // first listed, each by its ports' numbers where known, else as listed.
    QVector<int> order;
    QHash<QString, int> firstListed;
    for (int i = 0; i < ports.size(); ++i) {
        // Own ports get no place in the order and no count, so they keep a null name and are
        // dropped below.
        if (isOwnClient(ports[i].client, ownClientName))
            continue;
        order.append(i);
        // The value is set only at a group's first sight, so it holds the group's lowest index.
        firstListed.insert(ports[i].group, firstListed.value(ports[i].group, i));
    }
    // Stable, so ports of equal number, such as all unnumbered ones, keep their listed order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int groupA = firstListed.value(ports[a].group), groupB = firstListed.value(ports[b].group);
        return groupA != groupB ? groupA < groupB : ports[a].number < ports[b].number;
    });
    QHash<QString, int> counts;
    QVector<QString> names(ports.size());
    for (int i : std::as_const(order)) {
        const QString suffix = QStringLiteral("-%1").arg(++counts[ports[i].device]);
        // The device is cut so that name and suffix fit maxLength: with 6, "Keyboard" and "-1"
        // give "Keyb-1"; a suffix longer than maxLength stands alone.
        names[i] = ports[i].device.left(qMax(0, maxLength - int(suffix.size()))) + suffix;
    }

    QVector<Port> result;
    for (int i = 0; i < ports.size(); ++i) {
        // The result keeps the library's order, not the sorted one.
        if (names[i].isNull())
            continue;
        Port p;
        p.index = ports[i].index;
        p.device = ports[i].device;
        p.name = names[i];
        result.append(p);
    }
    return result;
}

QVector<RtMidiPortNaming::Port> RtMidiPortNaming::name(RtMidiBackend &backend, const std::vector<std::string> &raw,
                                                       int maxLength)
{
    Details details;
    // Only JACK's "system:" ports are asked for aliases, and the ALSA clients only when some port
    // had one.
    if (backend.api() == RtMidiBackend::Api::Jack) {
        for (const std::string &port : raw) {
            if (port.rfind("system:", 0) != 0)
                continue;
            std::vector<std::string> aliases = backend.portAliases(port);
            if (!aliases.empty())
                details.aliases.emplace(port, std::move(aliases));
        }
        if (!details.aliases.empty())
            details.alsaClients = backend.alsaClients();
    }
    return name(backend.api(), raw, QString::fromStdString(backend.ownClientName()), maxLength, details);
}

bool RtMidiPortNaming::isOwnClient(const QString &client, const QString &ownClientName)
{
    // An empty own name never matches; with "Ed", "Ed" and "Ed-12" match, while "Ed2" and "Ed-1b"
    // do not.
    if (ownClientName.isEmpty() || !client.startsWith(ownClientName))
        return false;
    static const QRegularExpression jackNumber(QStringLiteral("^-\\d+$"));
    const QString rest = client.mid(ownClientName.size());
    return rest.isEmpty() || jackNumber.match(rest).hasMatch();
}
