#ifndef MONTHFIGURES_H
#define MONTHFIGURES_H

#include "partfigures.h"

#include <QDate>

// A product type's use in one calendar month: the sessions that started in it, on the clock
// their machine logged with (as the period itself picks sessions by their start). A session
// that runs past the month's end counts whole in the month it started. Counted by
// ProductTypeFigures::compute, one for each month of the period, empty months included.
struct MonthFigures : PartFigures
{
    // The month's first day.
    QDate month;

    // The hours in hundredths, rounded half up from the exact seconds.
    qint64 hundredthsOfHours() const;
    // Whether the month lies whole within [first, last].
    bool isWholeWithin(const QDate &first, const QDate &last) const;

    // The month's place among the months from first's on (0 for first's own month).
    static int monthsSince(const QDate &first, const QDate &date);
};

#endif // MONTHFIGURES_H
