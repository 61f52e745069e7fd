#include "concurrencycsvwriter.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

const QString kHeader = QStringLiteral("Product type,From,To,Running");
const QString kMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A start or an end of a closed session; ends sort before starts of the same second, so that
// touching sessions never run together.
struct Change
{
    qint64 seconds;
    int delta;
    const QDateTime *moment;

    bool operator<(const Change &other) const
    {
        return seconds != other.seconds ? seconds < other.seconds : delta < other.delta;
    }
};

std::vector<Change> changesOf(const UsageSessionList &sessions)
{
    std::vector<Change> changes;
    for (const UsageSession &session : sessions) {
        if (session.state() != UsageSession::Closed || session.seconds() <= 0)
            continue;
        changes.push_back({session.startSeconds(), 1, &session.start()});
        changes.push_back({session.endSeconds(), -1, &session.end()});
    }
    std::stable_sort(changes.begin(), changes.end());
    return changes;
}

// Whether the machines of the sessions logged on clocks of different UTC offsets: each machine's
// offsets (summer and winter time are two) against every other's. Logs' sessions, and one
// machine's, have one clock.
bool clocksDiffer(const UsageSessionList &sessions)
{
    QMap<int, QSet<int>> offsets;
    for (const UsageSession &session : sessions) {
        if (session.machine() < 0 || session.state() != UsageSession::Closed)
            continue;
        QSet<int> &seen = offsets[session.machine()];
        seen.insert(session.start().offsetFromUtc());
        seen.insert(session.end().offsetFromUtc());
    }
    for (const QSet<int> &seen : qAsConst(offsets)) {
        if (seen != offsets.first())
            return true;
    }
    return false;
}

// A moment on the machine's clock as it logged it, or, where the machines' clocks differ, on
// UTC with its offset written after it, so that the lines run forward on one clock.
QString momentText(const QDateTime &moment, bool onUtc)
{
    if (!onUtc)
        return moment.toString(kMomentFormat);
    return moment.toUTC().toString(kMomentFormat) + QStringLiteral("+00:00");
}

} // namespace

QByteArray ConcurrencyCsvWriter::toCsv(const UsageSessions &sessions,
                                       UsageCsvWriter::Formulas formulas)
{
    QString text = kHeader + QLatin1Char('\n');
    const QChar comma = QLatin1Char(',');
    for (auto entry = sessions.sessions().cbegin(); entry != sessions.sessions().cend(); ++entry) {
        const QString type = UsageCsvWriter::quoteField(entry.key(), formulas);
        const std::vector<Change> changes = changesOf(entry.value());
        const bool onUtc = clocksDiffer(entry.value());
        // The stretch being drawn: where it began and at which level.
        const Change *stretch = nullptr;
        int stretchLevel = 0;
        int level = 0;
        for (size_t index = 0; index < changes.size(); ++index) {
            const Change &change = changes[index];
            level += change.delta;
            // Every change of one second is taken before the level after it is known.
            if (index + 1 < changes.size() && changes[index + 1].seconds == change.seconds)
                continue;
            if (stretch && level == stretchLevel)
                continue;
            if (stretch)
                text += type + comma + momentText(*stretch->moment, onUtc) + comma +
                        momentText(*change.moment, onUtc) + comma + QString::number(stretchLevel) +
                        QLatin1Char('\n');
            stretch = &change;
            stretchLevel = level;
        }
    }
    return text.toUtf8();
}
