/*
 * Builds the part index with a counting sort: partOf is called once per session, the counts become
 * start offsets, and places are written in ascending order, so each part keeps the sessions' own
 * order.
 */
#include "sessionparts.h"

SessionParts::SessionParts(const UsageSessionList &sessions,
                           const std::function<int(const UsageSession &)> &partOf, int parts)
    : m_starts(size_t(parts) + 1, 0)
{
    // A counting sort of the places: one pass to count, one to place.
    std::vector<int> partOfPlace(size_t(sessions.size()));
    for (int place = 0; place < sessions.size(); ++place) {
        const int part = partOf(sessions.at(place));
        partOfPlace[size_t(place)] = part;
        if (part >= 0)
            ++m_starts[size_t(part) + 1];
    }
    // Counts 2 and 1 in two parts give starts 0, 2, 3.
    for (size_t part = 1; part < m_starts.size(); ++part)
        m_starts[part] += m_starts[part - 1];
    m_places.resize(size_t(m_starts.back()));
    std::vector<int> next(m_starts.begin(), m_starts.end() - 1);
    for (int place = 0; place < sessions.size(); ++place) {
        const int part = partOfPlace[size_t(place)];
        if (part >= 0)
            m_places[size_t(next[size_t(part)]++)] = place;
    }
}
