#include "platform/rtmidiportnaming.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

namespace {

struct Raw {
    unsigned int index;
    QString head; // the name without ALSA's trailing ids
    QString clientKey; // what groups the ports of one client
    QString device;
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
    return first.left(candidates.first());
}

} // namespace

QVector<RtMidiPortNaming::Port> RtMidiPortNaming::name(RtMidiBackend::Api api,
                                                       const std::vector<std::string> &raw,
                                                       const QString &ownClientName, int maxLength)
{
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
            r.clientKey = m.hasMatch() ? m.captured(2) : QStringLiteral("?") + r.head;
        } else {
            r.head = text;
            const int colon = text.indexOf(QLatin1Char(':'));
            r.device = colon < 0 ? text : text.left(colon);
            r.clientKey = r.device;
        }
        ports.append(r);
    }

    if (api == RtMidiBackend::Api::Alsa) {
        QMap<QString, QStringList> headsByClient;
        for (const Raw &r : std::as_const(ports))
            headsByClient[r.clientKey].append(r.head);
        QHash<QString, QString> clientNames;
        for (auto it = headsByClient.cbegin(); it != headsByClient.cend(); ++it)
            clientNames.insert(it.key(), alsaClientName(it.value()));
        for (Raw &r : ports)
            r.device = clientNames.value(r.clientKey);
    }

    QVector<Port> result;
    QHash<QString, int> counts;
    for (const Raw &r : std::as_const(ports)) {
        if (isOwnClient(r.device, ownClientName))
            continue;
        const QString suffix = QStringLiteral("-%1").arg(++counts[r.device]);
        Port p;
        p.index = r.index;
        p.device = r.device;
        p.name = r.device.left(qMax(0, maxLength - int(suffix.size()))) + suffix;
        result.append(p);
    }
    return result;
}

bool RtMidiPortNaming::isOwnClient(const QString &client, const QString &ownClientName)
{
    if (ownClientName.isEmpty() || !client.startsWith(ownClientName))
        return false;
    static const QRegularExpression jackNumber(QStringLiteral("^-\\d+$"));
    const QString rest = client.mid(ownClientName.size());
    return rest.isEmpty() || jackNumber.match(rest).hasMatch();
}
