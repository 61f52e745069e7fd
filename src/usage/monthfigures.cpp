/*
 * Rounding and month arithmetic for one calendar month's figures.
 */
#include "monthfigures.h"

qint64 MonthFigures::hundredthsOfHours() const
{
    // 18 seconds give (1800 + 1800) / 3600 = 1 hundredth, while 17 give 0.
    return (totalSeconds * 100 + 1800) / 3600;
}

bool MonthFigures::isWholeWithin(const QDate &first, const QDate &last) const
{
    return month >= first && month.addMonths(1).addDays(-1) <= last;
}

int MonthFigures::monthsSince(const QDate &first, const QDate &date)
{
    return (date.year() - first.year()) * 12 + date.month() - first.month();
}
