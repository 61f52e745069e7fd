#ifndef WORKINGWEEK_H
#define WORKINGWEEK_H

#include "wallclock.h"

#include <QDate>
#include <QString>
#include <QVector>

// Use by weekday and hour of the day over a period: for each of the 7 × 24 hours of the week,
// the average number of sessions running in it and the most running at once.
//
// Each second of a session belongs to the hour the wall clock of its machine shows then. The
// hour that daylight saving skips has no seconds and counts for nothing; the hour it repeats has
// twice the seconds, and its average is over all of them. The average of an hour of the week is
// the session-seconds that fell in it divided by the seconds it had in the period on that clock;
// where machines logged with different clocks, it is the sum of each clock's average. The most
// running at once counts, at each instant, the sessions whose clocks all show that hour.
class WorkingWeek
{
public:
    struct Cell
    {
        double average = 0;
        int peak = 0;
        // The average in hundredths, the exact ratio rounded half up: what every output prints,
        // so that the PDF and the JSON never differ by the binary double's rounding.
        qint64 hundredths = 0;

        double roundedAverage() const { return double(hundredths) / 100.0; }
        // "1.53": two decimals, from the hundredths.
        QString averageText() const;
    };

    // Over the days [first, last] of each clock; an invalid period gathers nothing.
    WorkingWeek(const QDate &first, const QDate &last,
                const QVector<WallClock> &clocks = {WallClock()});
    WorkingWeek() = default;

    // level sessions of the first clock ran during [from, to), in seconds since the epoch;
    // called in time order.
    void add(qint64 from, qint64 to, int level);
    // levels[c] sessions of clock c ran during [from, to); called in time order.
    void add(qint64 from, qint64 to, const QVector<int> &levels);

    // Monday first, then by hour.
    Cell cell(int dayOfWeek, int hour) const;
    bool isEmpty() const { return m_clocks.isEmpty(); }

private:
    // One clock's hours over the period.
    struct ClockHours
    {
        // The instants at which the period's hours start on the clock, and the period's end.
        QVector<qint64> boundaries;
        QVector<qint64> slotSeconds;
        QVector<qint64> sessionSeconds;
        // The hour reached last, where the next call starts looking.
        int next = 0;

        // The hour that holds instant, or -1 outside the period.
        int hourAt(qint64 instant);
    };

    static ClockHours hoursOf(const QDate &first, const QDate &last, const WallClock &clock);
    // The hour of the week of the hour that starts at boundary index.
    int slotOf(int index) const;

    QDate m_first;
    QVector<ClockHours> m_clocks;
    QVector<int> m_peak;
};

#endif // WORKINGWEEK_H
