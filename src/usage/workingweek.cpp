#include "workingweek.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr int kSlots = 7 * 24;
constexpr qint64 kSkipped = std::numeric_limits<qint64>::min();
constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

// The instant the hour starts on the clock, or kSkipped when the clock jumps over it: a time in
// the gap is moved by the conversion, and must not be taken for another hour's start.
qint64 hourStart(const WallClock &clock, const QDate &day, int hour)
{
    const qint64 start = clock.secondsAt(day, QTime(hour, 0));
    return clock.showsAt(start, day, QTime(hour, 0)) ? start : kSkipped;
}

// a × b, or false when it does not fit.
bool multiplied(qint64 a, qint64 b, qint64 *product)
{
    if (a != 0 && b > kLargest / a)
        return false;
    *product = a * b;
    return true;
}

// floor(100 × the sum of the ratios + 1/2), exactly: the clocks' fractions meet at their
// denominators' least common multiple. Denominators are an hour's seconds times a count of
// weeks, so the multiple stays small; were it ever too large, the double's sum is rounded.
qint64 hundredthsOf(const QVarLengthArray<std::pair<qint64, qint64>, 4> &ratios, double sum)
{
    qint64 common = 1;
    for (const auto &ratio : ratios) {
        const qint64 factor = ratio.second / std::gcd(common, ratio.second);
        if (!multiplied(common, factor, &common))
            return qint64(std::floor(sum * 100.0 + 0.5));
    }
    qint64 numerator = 0;
    for (const auto &ratio : ratios) {
        qint64 part = 0;
        if (!multiplied(ratio.first, common / ratio.second, &part) || part > kLargest - numerator)
            return qint64(std::floor(sum * 100.0 + 0.5));
        numerator += part;
    }
    qint64 doubled = 0;
    if (!multiplied(numerator, 200, &doubled) || doubled > kLargest - common)
        return qint64(std::floor(sum * 100.0 + 0.5));
    return (doubled + common) / (2 * common);
}

} // namespace

WorkingWeek::WorkingWeek(const QDate &first, const QDate &last, const QVector<WallClock> &clocks)
    : m_first(first)
{
    if (!first.isValid() || !last.isValid() || last < first || clocks.isEmpty())
        return;
    m_peak.fill(0, kSlots);
    for (const WallClock &clock : clocks)
        m_clocks << hoursOf(first, last, clock);
}

WorkingWeek::ClockHours WorkingWeek::hoursOf(const QDate &first, const QDate &last,
                                             const WallClock &clock)
{
    ClockHours hours;
    hours.slotSeconds.fill(0, kSlots);
    hours.sessionSeconds.fill(0, kSlots);
    QVector<qint64> &boundaries = hours.boundaries;
    boundaries.reserve(int((first.daysTo(last) + 1) * 24 + 1));
    // A day of 24 hours of 3600 seconds needs no conversion but its midnight; only the days the
    // clocks change are converted hour by hour.
    qint64 midnight = clock.secondsAt(first, QTime(0, 0));
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const qint64 next = clock.secondsAt(day.addDays(1), QTime(0, 0));
        for (int hour = 0; hour < 24; ++hour)
            boundaries << (next - midnight == 24 * 3600 ? midnight + hour * 3600
                                                        : hourStart(clock, day, hour));
        midnight = next;
    }
    boundaries << midnight;
    // A skipped hour starts where the next one does, and holds no second; a repeated one runs
    // from its first occurrence to the next hour.
    for (int index = boundaries.size() - 2; index >= 0; --index) {
        if (boundaries[index] == kSkipped)
            boundaries[index] = boundaries[index + 1];
    }
    const int firstDay = first.dayOfWeek() - 1;
    for (int index = 0; index + 1 < boundaries.size(); ++index)
        hours.slotSeconds[((firstDay + index / 24) % 7) * 24 + index % 24] +=
            std::max<qint64>(0, boundaries[index + 1] - boundaries[index]);
    return hours;
}

int WorkingWeek::slotOf(int index) const
{
    const int dayOfWeek = (m_first.dayOfWeek() - 1 + index / 24) % 7;
    return dayOfWeek * 24 + index % 24;
}

int WorkingWeek::ClockHours::hourAt(qint64 instant)
{
    // Calls come in time order: the hour reached last is where the next one starts looking.
    if (next > 0 && boundaries[next] > instant)
        next = 0;
    const auto firstAfter =
        std::upper_bound(boundaries.cbegin() + next, boundaries.cend(), instant);
    const int index = int(firstAfter - boundaries.cbegin()) - 1;
    if (index < 0 || index + 1 >= boundaries.size())
        return -1;
    next = index;
    return index;
}

void WorkingWeek::add(qint64 from, qint64 to, int level)
{
    if (m_clocks.isEmpty() || level <= 0 || to <= from)
        return;
    ClockHours &hours = m_clocks[0];
    const QVector<qint64> &boundaries = hours.boundaries;
    int index = hours.hourAt(from);
    if (index < 0 && from < boundaries.first())
        index = 0;
    for (; index >= 0 && index + 1 < boundaries.size() && boundaries[index] < to; ++index) {
        const qint64 start = std::max(from, boundaries[index]);
        const qint64 end = std::min(to, boundaries[index + 1]);
        if (end <= start)
            continue;
        const int slot = slotOf(index);
        hours.sessionSeconds[slot] += (end - start) * level;
        m_peak[slot] = std::max(m_peak[slot], level);
    }
}

// The time from `from` to `to` is cut at every clock's hour boundaries; within each piece each
// clock shows one hour, and clocks that show the same one count together for its peak.
void WorkingWeek::add(qint64 from, qint64 to, const QVector<int> &levels)
{
    if (m_clocks.size() == 1) {
        add(from, to, levels.value(0));
        return;
    }
    const int clocks = std::min(int(m_clocks.size()), int(levels.size()));
    QVarLengthArray<int, 4> shown(clocks);
    for (qint64 at = from; at < to;) {
        qint64 next = to;
        for (int clock = 0; clock < clocks; ++clock) {
            ClockHours &hours = m_clocks[clock];
            const int index = levels[clock] > 0 ? hours.hourAt(at) : -1;
            shown[clock] = index < 0 ? -1 : slotOf(index);
            if (index >= 0)
                next = std::min(next, hours.boundaries[index + 1]);
            else if (levels[clock] > 0 && at < hours.boundaries.first())
                next = std::min(next, hours.boundaries.first());
        }
        for (int clock = 0; clock < clocks; ++clock) {
            if (shown[clock] < 0)
                continue;
            m_clocks[clock].sessionSeconds[shown[clock]] += (next - at) * levels[clock];
            int together = 0;
            for (int other = 0; other < clocks; ++other)
                together += shown[other] == shown[clock] ? levels[other] : 0;
            m_peak[shown[clock]] = std::max(m_peak[shown[clock]], together);
        }
        at = next;
    }
}

WorkingWeek::Cell WorkingWeek::cell(int dayOfWeek, int hour) const
{
    Cell cell;
    if (m_clocks.isEmpty() || dayOfWeek < 1 || dayOfWeek > 7 || hour < 0 || hour > 23)
        return cell;
    const int slot = (dayOfWeek - 1) * 24 + hour;
    QVarLengthArray<std::pair<qint64, qint64>, 4> ratios;
    for (const ClockHours &hours : m_clocks) {
        const qint64 seconds = hours.slotSeconds[slot];
        if (seconds <= 0 || hours.sessionSeconds[slot] == 0)
            continue;
        ratios.append({hours.sessionSeconds[slot], seconds});
        cell.average += double(hours.sessionSeconds[slot]) / double(seconds);
    }
    cell.hundredths = hundredthsOf(ratios, cell.average);
    cell.peak = m_peak[slot];
    return cell;
}

QString WorkingWeek::Cell::averageText() const
{
    return QStringLiteral("%1.%2")
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}
