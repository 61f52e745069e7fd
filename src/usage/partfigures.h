#ifndef PARTFIGURES_H
#define PARTFIGURES_H

#include "usagesessions.h"

// The few figures of a part of a product type's sessions (a month's, a group's), counted as
// ProductTypeFigures counts them but without the rest it works out: ten years of sessions are
// parted twice, and each part needs only these.
struct PartFigures
{
    int closedSessions = 0;
    qint64 totalSeconds = 0;
    // Distinct user names over the part's sessions of every state.
    int users = 0;
    // The most of the part's closed sessions running at one instant, and the fewest licences
    // that cover 99 % of the time at least one ran.
    int peakConcurrent = 0;
    int licences99 = 0;

    // The sessions at places [begin, end) of sessions, in any order.
    static PartFigures of(const UsageSessionList &sessions, const int *begin, const int *end);
};

#endif // PARTFIGURES_H
