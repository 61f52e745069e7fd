#ifndef MONTHFIGURES_H
#define MONTHFIGURES_H

#include "usagesessions.h"

#include <QDate>
#include <QVector>

// A product type's use in one calendar month: the sessions that started in it, on the clock
// their machine logged with (as the period itself picks sessions by their start). A session
// that runs past the month's end counts whole in the month it started.
struct MonthFigures
{
    // The month's first day.
    QDate month;
    int closedSessions = 0;
    qint64 totalSeconds = 0;
    // Distinct user names over the month's sessions of every state.
    int users = 0;
    // The most of the month's closed sessions running at one instant.
    int peakConcurrent = 0;
    // The fewest licences that cover 99 % of the month's busy time.
    int licences99 = 0;

    // The hours in hundredths, rounded half up from the exact seconds.
    qint64 hundredthsOfHours() const;
    // Whether the month lies whole within [first, last].
    bool isWholeWithin(const QDate &first, const QDate &last) const;

    // One entry for each month from periodFirst's to periodLast's, empty months included;
    // none without a valid period. Sessions starting outside it are left out.
    static QVector<MonthFigures> of(const UsageSessionList &sessions, const QDate &periodFirst,
                                    const QDate &periodLast);
};

#endif // MONTHFIGURES_H
