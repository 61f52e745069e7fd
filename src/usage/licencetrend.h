#ifndef LICENCETREND_H
#define LICENCETREND_H

#include "monthfigures.h"

#include <QDate>
#include <QVector>

// Whether the licences that cover 99 % of busy time grow month by month: a straight line fitted
// (least squares) to them over the last whole months of a period, and the month it would pass
// the licences owned. A line is drawn only from enough months to mean something, and a month
// is named only when the growth stands out of the months' own scatter.
struct LicenceTrend
{
    // The fewest whole months a line is fitted to, and the most.
    static constexpr int kLeastMonths = 6;
    static constexpr int kMostMonths = 12;
    // How far past the period a passing month is looked for.
    static constexpr int kMonthsAhead = 36;

    // The whole months of the period there were, and those the line was fitted to.
    int wholeMonths = 0;
    int months = 0;
    // Licences per month, and the line's value at the first month fitted.
    double perMonth = 0;
    double intercept = 0;
    // The standard deviation of the months' distances from the line.
    double spread = 0;
    // The first month after the period in which the line reaches owned + 1; null when owned is
    // not known, the growth is not clear or it is not reached within kMonthsAhead months.
    QDate passesOwned;

    // Whether a line was fitted: at least kLeastMonths whole months.
    bool isFitted() const { return months >= kLeastMonths; }
    // Whether it grows by more than its scatter over the months fitted.
    bool growsClearly() const;

    // From the months of a period [first, last] (ProductTypeFigures::months); owned -1 when not
    // known.
    static LicenceTrend fit(const QVector<MonthFigures> &months, const QDate &first,
                            const QDate &last, int owned);
};

#endif // LICENCETREND_H
