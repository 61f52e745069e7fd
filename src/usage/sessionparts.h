#ifndef SESSIONPARTS_H
#define SESSIONPARTS_H

#include "usagesessions.h"

#include <functional>
#include <vector>

// A product type's sessions parted by a number each is given (its month, its users' group), by
// their places: a summary of ten million sessions never holds a second copy of them.
class SessionParts
{
public:
    // partOf gives each session its part, 0 … parts - 1, or -1 for none.
    SessionParts(const UsageSessionList &sessions,
                 const std::function<int(const UsageSession &)> &partOf, int parts);

    int count() const { return int(m_starts.size()) - 1; }
    // The places of part's sessions among all, in their order there.
    const int *begin(int part) const { return m_places.data() + m_starts.at(size_t(part)); }
    const int *end(int part) const { return m_places.data() + m_starts.at(size_t(part) + 1); }
    bool isEmpty(int part) const { return begin(part) == end(part); }

private:
    // Every part's sessions by their place among all, part after part; m_starts[p] is where
    // part p's begin.
    std::vector<int> m_places;
    std::vector<int> m_starts;
};

#endif // SESSIONPARTS_H
