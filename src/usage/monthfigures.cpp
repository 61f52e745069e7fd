#include "monthfigures.h"

#include "partfigures.h"
#include "sessionparts.h"

namespace {

int monthNumber(const QDate &date)
{
    return date.year() * 12 + date.month() - 1;
}

} // namespace

qint64 MonthFigures::hundredthsOfHours() const
{
    return (totalSeconds * 100 + 1800) / 3600;
}

bool MonthFigures::isWholeWithin(const QDate &first, const QDate &last) const
{
    return month >= first && month.addMonths(1).addDays(-1) <= last;
}

QVector<MonthFigures> MonthFigures::of(const UsageSessionList &sessions, const QDate &periodFirst,
                                       const QDate &periodLast)
{
    if (!periodFirst.isValid() || !periodLast.isValid() || periodLast < periodFirst)
        return {};
    const int firstMonth = monthNumber(periodFirst);
    const int count = monthNumber(periodLast) - firstMonth + 1;
    const SessionParts byMonth(
        sessions,
        [&](const UsageSession &session) {
            if (!session.start().isValid())
                return -1;
            const int at = monthNumber(session.start().date()) - firstMonth;
            return at >= 0 && at < count ? at : -1;
        },
        count);
    QVector<MonthFigures> months(count);
    for (int at = 0; at < count; ++at) {
        const PartFigures figures = PartFigures::of(sessions, byMonth.begin(at), byMonth.end(at));
        MonthFigures &month = months[at];
        month.month = QDate(periodFirst.year(), periodFirst.month(), 1).addMonths(at);
        month.closedSessions = figures.closedSessions;
        month.totalSeconds = figures.totalSeconds;
        month.users = figures.users;
        month.peakConcurrent = figures.peakConcurrent;
        month.licences99 = figures.licences99;
    }
    return months;
}
