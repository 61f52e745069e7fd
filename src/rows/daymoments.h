#ifndef DAYMOMENTS_H
#define DAYMOMENTS_H

#include <QDateTime>
#include <QtGlobal>

// The local date-times of one day, made from one that Qt made without asking the C library
// again. On a day that keeps one offset from UTC and one daylight-saving state, Qt's local
// date-times of the day differ only in their wall clock's milliseconds, which a QDateTime of
// Qt 5 keeps in the bits above its status byte. That is Qt's own layout, not its interface, so
// a day's moments are made here only once a second date-time Qt made of the same day is what
// this would have made, bit for bit (confirms); until then, and where it is not, Qt makes them.
class DayMoments
{
public:
    // Whether this build's QDateTime is one machine word, as the layout relied on needs.
    static constexpr bool possible = sizeof(QDateTime) == sizeof(quint64);

    DayMoments() = default;
    // Learns from a local date-time Qt made msecs into its day.
    DayMoments(const QDateTime &made, int msecs);

    bool isAnchored() const { return m_msecs >= 0; }
    int anchorMsecs() const { return m_msecs; }
    // True when made, a local date-time Qt made msecs into the same day, is what at() gives.
    bool confirms(const QDateTime &made, int msecs) const;
    // The local date-time msecs into the day; only once confirms has said true.
    QDateTime at(int msecs) const;

private:
    quint64 wordAt(int msecs) const;

    quint64 m_word = 0;
    int m_msecs = -1;
};

#endif // DAYMOMENTS_H
