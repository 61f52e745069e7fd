#ifndef PARTFIGURES_H
#define PARTFIGURES_H

#include <QtGlobal>

// The few figures of a part of a product type's sessions (a month's, a group's), each part
// counted apart from the others as if its sessions were all there were. ProductTypeFigures
// counts them in the passes it makes for its own figures: ten years of sessions are parted
// twice, and a part needs no copy of its sessions nor a sort of its own.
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
};

#endif // PARTFIGURES_H
