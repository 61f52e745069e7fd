#include "wallclock.h"

WallClock::WallClock(const QTimeZone &zone) : m_zone(zone) {}

QDateTime WallClock::dateTime(const QDate &date, const QTime &time) const
{
    return isLocal() ? QDateTime(date, time) : QDateTime(date, time, m_zone);
}

// A zone's repeated hour names two instants, and the toolkit takes the later one; a log's
// local time (and so this clock's) takes the earlier, as in summer time. The offsets around
// the time give the candidates; the earliest that shows it wins, and in a gap the instant the
// gap ends.
qint64 WallClock::secondsAt(const QDate &date, const QTime &time) const
{
    if (isLocal())
        return dateTime(date, time).toSecsSinceEpoch();
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const auto offsetAt = [this](qint64 instant) {
        return qint64(m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC)));
    };
    constexpr qint64 kTwoDays = 2 * 86400;
    const qint64 before = offsetAt(wall - kTwoDays);
    bool found = false;
    qint64 earliest = 0;
    for (const qint64 offset : {before, offsetAt(wall), offsetAt(wall + kTwoDays)}) {
        const qint64 candidate = wall - offset;
        if (offsetAt(candidate) == offset && (!found || candidate < earliest)) {
            earliest = candidate;
            found = true;
        }
    }
    return found ? earliest : wall - before;
}

bool WallClock::showsAt(qint64 seconds, const QDate &date, const QTime &time) const
{
    const QDateTime shown = isLocal() ? QDateTime::fromSecsSinceEpoch(seconds)
                                      : QDateTime::fromSecsSinceEpoch(seconds, m_zone);
    return shown.date() == date && shown.time() == time;
}
