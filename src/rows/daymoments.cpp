#include "daymoments.h"

#include <cstring>

namespace {

// A short QDateTime keeps its status flags in the low byte, its milliseconds above them.
constexpr int kMsecsShift = 8;

quint64 wordOf(const QDateTime &dateTime)
{
    quint64 word = 0;
    std::memcpy(&word, static_cast<const void *>(&dateTime), sizeof word);
    return word;
}

} // namespace

DayMoments::DayMoments(const QDateTime &made, int msecs)
{
    if (!possible || !made.isValid())
        return;
    m_word = wordOf(made);
    m_msecs = msecs;
}

quint64 DayMoments::wordAt(int msecs) const
{
    // Modulo 2^64, which is the field's own arithmetic while the sum stays in range.
    return m_word + (quint64(qint64(msecs) - m_msecs) << kMsecsShift);
}

bool DayMoments::confirms(const QDateTime &made, int msecs) const
{
    return possible && isAnchored() && msecs != m_msecs && made.isValid() &&
           wordOf(made) == wordAt(msecs);
}

QDateTime DayMoments::at(int msecs) const
{
    // A default QDateTime holds no allocation: its word can simply be replaced.
    QDateTime result;
    const quint64 word = wordAt(msecs);
    std::memcpy(static_cast<void *>(&result), &word, sizeof word);
    return result;
}
