/*
 * Converts a local date-time to epoch seconds through a per-thread table of 4096 slots, each
 * caching one local day's UTC offset. A day is learned on first use by probing Qt four times
 * around it. A day whose probes disagree or fail is stored as kUnstable, and its conversions go to
 * Qt.
 */
#include "localepoch.h"

#include <QLoggingCategory>

#include <array>
#include <limits>

Q_LOGGING_CATEGORY(lcLocalEpoch, "plinthra.rows.localtime", QtWarningMsg)

namespace {

constexpr qint64 kMsecsPerDay = 24 * 3600 * 1000;
constexpr qint64 kUnixEpochJulianDay = 2440588;
constexpr qint64 kUnstable = std::numeric_limits<qint64>::min();
constexpr int kSlots = 4096;

struct DayOffset
{
    // Day number of the slot's cached entry; the minimum value matches no day that is looked up,
    // so every slot starts unlearned.
    qint64 day = std::numeric_limits<qint64>::min();
    // Local minus UTC milliseconds for every moment of the day, or kUnstable.
    qint64 offset = kUnstable;
};

thread_local std::array<DayOffset, kSlots> knownDays;

qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    // Rounds towards negative infinity, so local times before 1970 land on the right day:
    // floorDiv(-1, 86400000) is -1, not 0.
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Local milliseconds since 1970-01-01T00:00 of the date-time's own wall clock.
qint64 localMsecs(const QDateTime &dateTime)
{
    return (dateTime.date().toJulianDay() - kUnixEpochJulianDay) * kMsecsPerDay +
           dateTime.time().msecsSinceStartOfDay();
}

qint64 offsetAt(qint64 local)
{
    const qint64 day = floorDiv(local, kMsecsPerDay);
    const QDateTime probe(QDate::fromJulianDay(day + kUnixEpochJulianDay),
                          QTime::fromMSecsSinceStartOfDay(int(local - day * kMsecsPerDay)),
                          Qt::LocalTime);
    // A wall time that Qt does not give back unchanged, as in a skipped hour, has no single
    // offset.
    if (!probe.isValid() || localMsecs(probe) != local)
        return kUnstable;
    return local - probe.toMSecsSinceEpoch();
}

qint64 dayOffset(qint64 day)
{
    const qint64 start = day * kMsecsPerDay;
    const qint64 offset = offsetAt(start);
    if (offset == kUnstable)
        return kUnstable;
    // The millisecond before the day, its last one and the first of the next day must all share
    // the start's offset.
    for (const qint64 local : {start - 1, start + kMsecsPerDay - 1, start + kMsecsPerDay}) {
        if (offsetAt(local) != offset)
            return kUnstable;
    }
    return offset;
}

void learn(DayOffset &slot, qint64 day)
{
    slot.day = day;
    slot.offset = dayOffset(day);
    if (!lcLocalEpoch().isDebugEnabled())
        return;
    const QDate date = QDate::fromJulianDay(day + kUnixEpochJulianDay);
    if (slot.offset == kUnstable)
        qCDebug(lcLocalEpoch) << date << "changes its offset: Qt answers it";
    else
        qCDebug(lcLocalEpoch) << date << "keeps one offset:" << slot.offset / 1000 << "s";
}

} // namespace

qint64 LocalEpoch::seconds(const QDateTime &dateTime)
{
    if (dateTime.timeSpec() != Qt::LocalTime || !dateTime.isValid())
        return dateTime.toSecsSinceEpoch();
    const qint64 local = localMsecs(dateTime);
    const qint64 day = floorDiv(local, kMsecsPerDay);
    // Days 4096 apart share a slot; the stored day tells them apart, and a collision only relearns
    // the slot.
    DayOffset &slot = knownDays[size_t(quint64(day) % kSlots)];
    if (slot.day != day)
        learn(slot, day);
    if (slot.offset == kUnstable)
        return dateTime.toSecsSinceEpoch();
    // The same rounding as Qt's: milliseconds divided towards zero.
    return (local - slot.offset) / 1000;
}
