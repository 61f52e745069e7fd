#include "partfigures.h"

#include "producttypefigures.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Distinct names, each text looked at once: the sessions of a year share a few hundred texts
// among a million, so their places tell most of them apart before any character is compared.
int distinctUsers(const UsageSessionList &sessions, const int *begin, const int *end)
{
    QSet<const void *> seen;
    QSet<QString> names;
    for (const int *place = begin; place != end; ++place) {
        const QString &name = sessions.at(*place).userName();
        const void *text = name.constData();
        if (seen.contains(text))
            continue;
        seen.insert(text);
        names.insert(name);
    }
    return names.size();
}

} // namespace

PartFigures PartFigures::of(const UsageSessionList &sessions, const int *begin, const int *end)
{
    PartFigures figures;
    figures.users = distinctUsers(sessions, begin, end);
    std::vector<qint64> starts;
    std::vector<qint64> ends;
    for (const int *place = begin; place != end; ++place) {
        const UsageSession &session = sessions.at(*place);
        if (session.state() != UsageSession::Closed)
            continue;
        ++figures.closedSessions;
        figures.totalSeconds += session.seconds();
        // A session of no length never runs.
        if (session.seconds() > 0) {
            starts.push_back(session.startSeconds());
            ends.push_back(session.endSeconds());
        }
    }
    // Sessions come in start order where they were put in it: only their ends need sorting.
    if (!std::is_sorted(starts.begin(), starts.end()))
        std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());

    // The time at each level, from a walk along both: an end before a start at the same second,
    // since a session covers [start, end).
    std::vector<qint64> secondsAt(1, 0);
    int level = 0;
    qint64 previous = 0;
    size_t start = 0;
    size_t stop = 0;
    while (stop < ends.size()) {
        const bool isStart = start < starts.size() && starts[start] < ends[stop];
        const qint64 now = isStart ? starts[start] : ends[stop];
        if (level > 0)
            secondsAt[size_t(level)] += now - previous;
        previous = now;
        if (isStart) {
            ++start;
            if (size_t(++level) == secondsAt.size())
                secondsAt.push_back(0);
        } else {
            ++stop;
            --level;
        }
    }
    figures.peakConcurrent = int(secondsAt.size()) - 1;
    QVector<qint64> secondsAtLeast(figures.peakConcurrent);
    qint64 atLeast = 0;
    for (int licences = figures.peakConcurrent; licences >= 1; --licences) {
        atLeast += secondsAt[size_t(licences)];
        secondsAtLeast[licences - 1] = atLeast;
    }
    figures.licences99 = ProductTypeFigures::licencesCovering(
        secondsAtLeast, secondsAtLeast.isEmpty() ? 0 : secondsAtLeast.constFirst(), 0.99);
    return figures;
}
