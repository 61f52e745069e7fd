#ifndef WALLCLOCK_H
#define WALLCLOCK_H

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

// The clock a machine logged with, on which a session's hours and days are counted: the local
// time of this process (logs are read on the machine that wrote them), or the zone an archive
// recorded for the machine, so that an archive's answers do not move with the zone of the
// machine that reports.
class WallClock
{
public:
    // This process's local time.
    WallClock() = default;
    // An invalid zone is taken for local time.
    explicit WallClock(const QTimeZone &zone);

    bool isLocal() const { return !m_zone.isValid(); }
    // The zone's name; empty for local time.
    QByteArray id() const { return isLocal() ? QByteArray() : m_zone.id(); }
    bool operator==(const WallClock &other) const { return id() == other.id(); }

    // The instant at which the clock shows date and time; of a time shown twice, the first. A
    // time the clocks skip names the instant the skip ends: check with showsAt where that
    // matters.
    qint64 secondsAt(const QDate &date, const QTime &time) const;
    // Whether the clock shows date and time at seconds.
    bool showsAt(qint64 seconds, const QDate &date, const QTime &time) const;

private:
    QDateTime dateTime(const QDate &date, const QTime &time) const;

    QTimeZone m_zone;
};

#endif // WALLCLOCK_H
