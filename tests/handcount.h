#ifndef HANDCOUNT_H
#define HANDCOUNT_H

#include "usagesessions.h"

// What a licence manager would count by hand for a set of sessions: the closed ones and their
// seconds, the distinct users of all, and from every instant between two session edges how
// many ran, the peak and the fewest licences that leave at most 1 % of the busy time
// uncovered. Slow on purpose: nothing of the programs' own counting is used.
struct HandCount
{
    int closedSessions = 0;
    qint64 totalSeconds = 0;
    int users = 0;
    int peak = 0;
    int licences99 = 0;

    static HandCount of(const UsageSessionList &sessions);
};

#endif // HANDCOUNT_H
