/*
 * Fits the line to the latest whole months and searches for a passing month only when growsClearly
 * holds.
 */
#include "licencetrend.h"

#include <algorithm>
#include <cmath>

bool LicenceTrend::growsClearly() const
{
    // isFitted is checked first so that months is non-zero before the division; the monthly growth
    // must exceed the scatter spread across the months fitted.
    return isFitted() && perMonth > 0 && perMonth > spread / months;
}

LicenceTrend LicenceTrend::fit(const QVector<MonthFigures> &months, const QDate &first,
                               const QDate &last, int owned)
{
    LicenceTrend trend;
    QVector<const MonthFigures *> whole;
    for (const MonthFigures &month : months) {
        if (month.isWholeWithin(first, last))
            whole << &month;
    }
    trend.wholeMonths = whole.size();
    if (whole.size() < kLeastMonths)
        return trend;
    // With 15 whole months, used is 12 and mid(3) keeps the latest 12.
    const int used = std::min(int(whole.size()), kMostMonths);
    whole = whole.mid(whole.size() - used);
    trend.months = used;

    // Months are numbered 0 … used - 1 from the first fitted.
    double meanX = (used - 1) / 2.0;
    double meanY = 0;
    for (const MonthFigures *month : qAsConst(whole))
        meanY += month->licences99;
    meanY /= used;
    double sxy = 0;
    double sxx = 0;
    for (int x = 0; x < used; ++x) {
        sxy += (x - meanX) * (whole.at(x)->licences99 - meanY);
        sxx += (x - meanX) * (x - meanX);
    }
    // sxx is positive because used is at least kLeastMonths, so the x values differ.
    trend.perMonth = sxy / sxx;
    trend.intercept = meanY - trend.perMonth * meanX;
    double squares = 0;
    for (int x = 0; x < used; ++x) {
        const double off = whole.at(x)->licences99 - (trend.intercept + trend.perMonth * x);
        squares += off * off;
    }
    trend.spread = std::sqrt(squares / used);

    if (owned < 0 || !trend.growsClearly())
        return trend;
    const QDate firstFitted = whole.constFirst()->month;
    // First day of the month after last; x counts from the first fitted month, so with 12 fitted
    // it starts at 12.
    const QDate afterPeriod = QDate(last.year(), last.month(), 1).addMonths(1);
    for (int ahead = 0; ahead < kMonthsAhead; ++ahead) {
        const QDate month = afterPeriod.addMonths(ahead);
        const int x =
            (month.year() - firstFitted.year()) * 12 + month.month() - firstFitted.month();
        // Reaching owned + 1 means one licence more than owned would be needed.
        if (trend.intercept + trend.perMonth * x >= owned + 1) {
            trend.passesOwned = month;
            break;
        }
    }
    return trend;
}
