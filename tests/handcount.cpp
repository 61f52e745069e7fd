/*
 * Counts closed sessions by brute force. It sorts every start and end into edges, then rescans all
 * sessions for each gap between two distinct edges to see how many ran through it. It adds the
 * gap's seconds to that level and raises the peak.
 */
#include "handcount.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <vector>

HandCount HandCount::of(const UsageSessionList &sessions)
{
    HandCount count;
    QSet<QString> users;
    std::vector<qint64> edges;
    for (const UsageSession &session : sessions) {
        users.insert(session.userName());
        // Users are counted from every session, but only closed ones give edges and seconds.
        if (session.state() != UsageSession::Closed)
            continue;
        ++count.closedSessions;
        count.totalSeconds += session.seconds();
        edges.push_back(session.startSeconds());
        edges.push_back(session.endSeconds());
    }
    count.users = users.size();
    std::sort(edges.begin(), edges.end());
    std::map<int, qint64> secondsAt;
    qint64 busy = 0;
    for (size_t at = 0; at + 1 < edges.size(); ++at) {
        const qint64 from = edges.at(at);
        const qint64 to = edges.at(at + 1);
        // Equal edges, such as one session ending where another starts, leave an empty gap.
        if (from == to)
            continue;
        int running = 0;
        for (const UsageSession &session : sessions) {
            if (session.state() == UsageSession::Closed && session.startSeconds() <= from &&
                to <= session.endSeconds())
                ++running;
        }
        // Gaps with nothing running are left out of the busy time.
        if (running > 0) {
            secondsAt[running] += to - from;
            busy += to - from;
        }
        count.peak = std::max(count.peak, running);
    }
    // The fewest N whose time with more than N running is at most 1 % of the busy time.
    for (int licences = 0;; ++licences) {
        qint64 over = 0;
        for (const auto &level : secondsAt) {
            if (level.first > licences)
                over += level.second;
        }
        // With 995 s at level 1 and 5 s at level 3, licences 0 gives over 1000 and fails, while 1
        // gives over 5, and 500 ≤ 1000, so 1. The loop always ends by the peak, where over is 0.
        if (over * 100 <= busy) {
            count.licences99 = licences;
            break;
        }
    }
    return count;
}
