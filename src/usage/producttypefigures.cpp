#include "producttypefigures.h"

#include <QDateTime>

#include <QHash>

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// One start or end of a closed session, ordered by one number: the second, doubled, plus one
// for a start. Ends thus sort before starts of the same second, so that touching sessions never
// count as running together.
struct Event
{
    qint64 key;
    int session;

    bool isStart() const { return key & 1; }
};

// Sessions usually come ordered by start, so the starts are sorted already and only the ends
// need sorting before the two are merged.
std::vector<Event> mergedEvents(std::vector<Event> *starts, std::vector<Event> *ends)
{
    const auto byKey = [](const Event &a, const Event &b) { return a.key < b.key; };
    for (std::vector<Event> *list : {starts, ends}) {
        if (!std::is_sorted(list->begin(), list->end(), byKey))
            std::sort(list->begin(), list->end(), byKey);
    }
    std::vector<Event> events(starts->size() + ends->size());
    std::merge(starts->begin(), starts->end(), ends->begin(), ends->end(), events.begin(), byKey);
    return events;
}

// Seconds at N or more, for N = 1 … the highest level, from the seconds at each level N
// (secondsAt[N]; the first entry, level 0, is not counted).
QVector<qint64> secondsAtLeast(const std::vector<qint64> &secondsAt)
{
    QVector<qint64> seconds(int(secondsAt.empty() ? 0 : secondsAt.size() - 1), 0);
    qint64 sum = 0;
    for (int level = seconds.size(); level >= 1; --level) {
        sum += secondsAt[size_t(level)];
        seconds[level - 1] = sum;
    }
    return seconds;
}

// The time spent at each level of the step function the events draw, handed on to the week
// with the level of each clock the week counts on.
class LevelTime
{
public:
    LevelTime(WorkingWeek *week, int clocks) : m_week(week), m_clockLevels(clocks, 0) {}

    // The level that held until time.
    void reach(qint64 time, int level)
    {
        if (m_started && time > m_previous && level > 0) {
            if (size_t(level) >= m_seconds.size())
                m_seconds.resize(size_t(level) + 1, 0);
            m_seconds[size_t(level)] += time - m_previous;
            if (m_clockLevels.size() > 1)
                m_week->add(m_previous, time, m_clockLevels);
            else
                m_week->add(m_previous, time, level);
        }
        m_started = true;
        m_previous = time;
    }

    // A session of the week's clock started (1) or ended (-1).
    void step(int clock, int delta)
    {
        if (m_clockLevels.size() > 1)
            m_clockLevels[clock] += delta;
    }

    // Seconds at N or more, for N = 1 … the highest level reached.
    QVector<qint64> atLeast() const { return secondsAtLeast(m_seconds); }

private:
    WorkingWeek *m_week;
    QVector<int> m_clockLevels;
    std::vector<qint64> m_seconds;
    qint64 m_previous = 0;
    bool m_started = false;
};

// Each part's own level along the events in time order, and the time it spent at each: a
// part's sessions (a month's, a group's) counted apart from every other part's.
class PartLevels
{
public:
    explicit PartLevels(int parts) : m_parts(size_t(std::max(parts, 0))) {}

    // A session of part (none when -1) started (1) or ended (-1) at time.
    void step(int part, qint64 time, int delta)
    {
        if (part < 0)
            return;
        Part &own = m_parts[size_t(part)];
        if (own.level > 0)
            own.secondsAt[size_t(own.level)] += time - own.previous;
        own.previous = time;
        own.level += delta;
        if (size_t(own.level) == own.secondsAt.size())
            own.secondsAt.push_back(0);
    }

    // The part's peak and the fewest licences that cover 99 % of its busy time.
    void putInto(int part, PartFigures *figures) const
    {
        const QVector<qint64> atLeast = secondsAtLeast(m_parts[size_t(part)].secondsAt);
        figures->peakConcurrent = atLeast.size();
        figures->licences99 = ProductTypeFigures::licencesCovering(
            atLeast, atLeast.isEmpty() ? 0 : atLeast.constFirst(), 0.99);
    }

private:
    struct Part
    {
        int level = 0;
        qint64 previous = 0;
        std::vector<qint64> secondsAt = std::vector<qint64>(1, 0);
    };
    std::vector<Part> m_parts;
};

// How many distinct members each of groups has, from (group, member) pairs that forEachPair
// hands to the function it is given, twice: the pairs are placed group by group (a count,
// then a placing) and each group's members told apart by the last group that marked them.
// Linear in the pairs, where sorting the pairs of a million sessions took a tenth of a second.
template <typename ForEachPair>
std::vector<int> distinctMembers(int groups, int members, const ForEachPair &forEachPair)
{
    std::vector<int> groupStart(size_t(groups) + 1, 0);
    forEachPair([&](int group, int) { ++groupStart[size_t(group) + 1]; });
    for (size_t group = 1; group < groupStart.size(); ++group)
        groupStart[group] += groupStart[group - 1];
    std::vector<int> placed(size_t(groupStart.back()));
    std::vector<int> next(groupStart.begin(), groupStart.end() - 1);
    forEachPair([&](int group, int member) { placed[size_t(next[size_t(group)]++)] = member; });
    std::vector<int> markedBy(size_t(members), -1);
    std::vector<int> counts(size_t(groups), 0);
    for (int group = 0; group < groups; ++group) {
        for (int at = groupStart[size_t(group)]; at < groupStart[size_t(group) + 1]; ++at) {
            int &mark = markedBy[size_t(placed[size_t(at)])];
            if (mark != group) {
                mark = group;
                ++counts[size_t(group)];
            }
        }
    }
    return counts;
}

} // namespace

// What one pass over the sessions gathers for the sweep over time.
struct ProductTypeFigures::Tally
{
    QVector<WallClock> clocks;
    std::vector<int> sessionUser;
    std::vector<Event> events;
    // The clocks the working week counts on: those of the closed sessions, one when they share
    // it. weekClock holds each session clock's place among them, by clock number + 1.
    QVector<WallClock> weekClocks;
    std::vector<int> weekClock;
    // Each session's month, as a place in the figures' months (-1 for none), when months are
    // counted; each user's group, by user number, when groups are.
    QDate monthsFirst;
    std::vector<int> sessionMonth;
    std::vector<int> userGroup;
    // The places of the sessions counted, or null for all of them. Places stay places in the
    // whole list: every per-session vector is sized for it.
    const QVector<int> *only = nullptr;

    int count(const UsageSessionList &sessions) const
    {
        return only ? only->size() : sessions.size();
    }
    int place(int at) const { return only ? only->at(at) : at; }
    WallClock clockOf(int number) const { return clocks.value(number); }
    void useClock(int number);
};

void ProductTypeFigures::Tally::useClock(int number)
{
    if (size_t(number + 1) >= weekClock.size())
        weekClock.resize(size_t(number + 2), -1);
    int &place = weekClock[size_t(number + 1)];
    if (place < 0) {
        place = int(weekClocks.size());
        weekClocks << clockOf(number);
    }
}

ProductTypeFigures ProductTypeFigures::compute(const QString &name,
                                               const UsageSessionList &sessions, int unpairedEnds,
                                               const QDate &periodFirst, const QDate &periodLast,
                                               const QVector<WallClock> &clocks)
{
    return compute(name, sessions, unpairedEnds, periodFirst, periodLast, clocks, false, nullptr);
}

ProductTypeFigures ProductTypeFigures::compute(const QString &name,
                                               const UsageSessionList &sessions, int unpairedEnds,
                                               const QDate &periodFirst, const QDate &periodLast,
                                               const QVector<WallClock> &clocks, bool withMonths,
                                               const UserGroups *groups)
{
    return computeOf(name, sessions, nullptr, unpairedEnds, periodFirst, periodLast, clocks,
                     withMonths, groups);
}

ProductTypeFigures ProductTypeFigures::compute(const QString &name,
                                               const UsageSessionList &sessions,
                                               const QVector<int> &only, int unpairedEnds,
                                               const QDate &periodFirst, const QDate &periodLast,
                                               const QVector<WallClock> &clocks)
{
    return computeOf(name, sessions, &only, unpairedEnds, periodFirst, periodLast, clocks, false,
                     nullptr);
}

ProductTypeFigures ProductTypeFigures::computeOf(const QString &name,
                                                 const UsageSessionList &sessions,
                                                 const QVector<int> *only, int unpairedEnds,
                                                 const QDate &periodFirst, const QDate &periodLast,
                                                 const QVector<WallClock> &clocks, bool withMonths,
                                                 const UserGroups *groups)
{
    ProductTypeFigures figures;
    figures.name = name;
    figures.unpairedEnds = unpairedEnds;
    Tally tally;
    tally.clocks = clocks;
    tally.only = only;
    if (withMonths)
        figures.startMonths(periodFirst, periodLast, sessions.size(), &tally);
    figures.tallySessions(sessions, &tally);
    figures.countMonthUsers(tally);
    if (groups && !groups->isEmpty())
        figures.countGroups(*groups, &tally);
    figures.sweep(sessions, tally, periodFirst, periodLast);
    figures.orderUsers();
    figures.orderDongles();
    figures.orderGroups();
    return figures;
}

namespace {

// The first and the last dated start of a user or a dongle: the sessions that hold them and
// their seconds. Moments are taken from the sessions once, at the end: a local date-time is
// dearer to copy than a number.
struct StartSpan
{
    int first = -1;
    int last = -1;
    qint64 firstSeconds = 0;
    qint64 lastSeconds = 0;

    // Ties keep the earlier session, as for the first and the last of equal starts.
    void add(int session, qint64 seconds)
    {
        if (first < 0 || seconds < firstSeconds) {
            first = session;
            firstSeconds = seconds;
        }
        if (last < 0 || seconds > lastSeconds) {
            last = session;
            lastSeconds = seconds;
        }
    }

    // The clock of the last start, where there is one.
    int put(const UsageSessionList &sessions, QDateTime *firstStart, QDateTime *lastStart) const
    {
        if (first >= 0)
            *firstStart = sessions.at(first).start();
        if (last >= 0)
            *lastStart = sessions.at(last).start();
        return last >= 0 ? sessions.at(last).clock() : -1;
    }
};

// Sessions ahead of the one being tallied whose texts are fetched from memory beforehand.
constexpr int kAhead = 16;

// Asks for the text's characters to be brought into the cache. The texts of a million sessions
// lie all over the heap, one allocation each, in the order they were read rather than by
// start: waiting for each in turn was most of the tally's time. Only the text's own pointer is
// read here, which lies in the session; the characters follow the header it points to.
inline void prefetchText(const QString &text)
{
    const void *header = const_cast<QString &>(text).data_ptr();
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(header);
#elif defined(_M_X64) || defined(_M_IX86)
    _mm_prefetch(static_cast<const char *>(header), _MM_HINT_T0);
#else
    Q_UNUSED(header);
#endif
}

// The number of each name, a new one (the count so far) for a name not met before.
class NameIndex
{
public:
    int find(const QString &name, bool *added)
    {
        auto found = m_index.constFind(name);
        *added = found == m_index.constEnd();
        if (*added)
            found = m_index.insert(name, m_index.size());
        return found.value();
    }

private:
    QHash<QString, int> m_index;
};

} // namespace

void ProductTypeFigures::tallySessions(const UsageSessionList &sessions, Tally *tally)
{
    NameIndex userIndex;
    NameIndex dongleIndex;
    tally->sessionUser.assign(size_t(sessions.size()), 0);
    // At most one of each per session: sized once, not grown by copying.
    std::vector<Event> starts;
    std::vector<Event> ends;
    const int count = tally->count(sessions);
    starts.reserve(size_t(count));
    ends.reserve(size_t(count));
    std::vector<StartSpan> userStarts;
    std::vector<StartSpan> dongleStarts;
    // The dongle and the user of each session with a dongle, by their numbers: each dongle's
    // distinct users are counted from them at the end.
    std::vector<std::pair<int, int>> donglePairs;
    donglePairs.reserve(size_t(count));
    bool added = false;
    for (int at = 0; at < count; ++at) {
        if (at + kAhead < count) {
            const UsageSession &ahead = sessions.at(tally->place(at + kAhead));
            prefetchText(ahead.userName());
            prefetchText(ahead.dogNum());
        }
        const int index = tally->place(at);
        const UsageSession &session = sessions.at(index);
        const int user = userIndex.find(session.userName(), &added);
        if (added) {
            User entry;
            entry.name = session.userName();
            perUser.append(entry);
            userStarts.emplace_back();
        }
        tally->sessionUser[size_t(index)] = user;
        User &own = perUser[user];
        const bool dated = session.start().isValid();
        if (dated)
            userStarts[size_t(user)].add(index, session.startSeconds());
        countState(session, &own);
        if (!tally->sessionMonth.empty())
            placeInMonth(index, session, tally);
        if (session.state() == UsageSession::Closed && session.seconds() > 0) {
            tally->useClock(session.clock());
            starts.push_back({session.startSeconds() * 2 + 1, index});
            ends.push_back({session.endSeconds() * 2, index});
        }
        if (session.dogNum().isEmpty())
            continue;
        const int dongle = dongleIndex.find(session.dogNum(), &added);
        if (added) {
            Dongle entry;
            entry.name = session.dogNum();
            perDongle.append(entry);
            dongleStarts.emplace_back();
        }
        Dongle &used = perDongle[dongle];
        donglePairs.emplace_back(dongle, user);
        if (session.state() == UsageSession::Closed) {
            ++used.closedSessions;
            used.totalSeconds += session.seconds();
        }
        if (dated)
            dongleStarts[size_t(dongle)].add(index, session.startSeconds());
    }
    for (int user = 0; user < perUser.size(); ++user)
        userStarts[size_t(user)].put(sessions, &perUser[user].firstStart, &perUser[user].lastStart);
    for (int dongle = 0; dongle < perDongle.size(); ++dongle)
        perDongle[dongle].lastStartClock = tally->clockOf(dongleStarts[size_t(dongle)].put(
            sessions, &perDongle[dongle].firstStart, &perDongle[dongle].lastStart));
    if (tally->weekClocks.isEmpty())
        tally->weekClocks << WallClock();
    // Sessions without a user name are one user, listed as such: the count and the list agree.
    users = perUser.size();
    dongles = perDongle.size();
    countDongleUsers(donglePairs);
    tally->events = mergedEvents(&starts, &ends);
}

void ProductTypeFigures::countState(const UsageSession &session, User *user)
{
    switch (session.state()) {
    case UsageSession::Closed:
        ++closedSessions;
        ++user->closedSessions;
        totalSeconds += session.seconds();
        user->totalSeconds += session.seconds();
        break;
    case UsageSession::Open:
        ++openSessions;
        break;
    case UsageSession::Undated:
        ++undatedSessions;
        break;
    case UsageSession::Invalid:
        ++invalidSessions;
        break;
    }
}

// One sweep over the ends and starts in time order. The level only rises at a start, so the
// peaks are checked there; a day's peak is also the level it begins with when a session runs
// across its midnight.
void ProductTypeFigures::sweep(const UsageSessionList &sessions, const Tally &tally,
                               const QDate &periodFirst, const QDate &periodLast)
{
    const bool withDays =
        periodFirst.isValid() && periodLast.isValid() && periodFirst <= periodLast;
    const qint64 firstJulian = withDays ? periodFirst.toJulianDay() : 0;
    const qint64 lastJulian = withDays ? periodLast.toJulianDay() : -1;
    if (withDays) {
        firstDay = periodFirst;
        dayPeaks.fill(0, int(lastJulian - firstJulian + 1));
    }
    auto raiseDay = [&](qint64 day, int level) {
        if (day >= firstJulian && day <= lastJulian) {
            int &peak = dayPeaks[int(day - firstJulian)];
            peak = std::max(peak, level);
        }
    };

    std::vector<int> userLevel(size_t(perUser.size()), 0);
    week = WorkingWeek(periodFirst, periodLast, tally.weekClocks);
    LevelTime levels(&week, tally.weekClocks.size());
    PartLevels monthLevels(months.size());
    PartLevels groupLevels(perGroup.size());
    int level = 0;
    qint64 currentDay = std::numeric_limits<qint64>::min();
    for (const Event &event : tally.events) {
        levels.reach(event.key >> 1, level);
        const UsageSession &session = sessions.at(event.session);
        const int delta = event.isStart() ? 1 : -1;
        const QDateTime &moment = event.isStart() ? session.start() : session.end();
        if (withDays) {
            const qint64 day = moment.date().toJulianDay();
            if (day != currentDay) {
                if (level > 0 && currentDay != std::numeric_limits<qint64>::min()) {
                    for (qint64 d = std::max(currentDay + 1, firstJulian);
                         d < day && d <= lastJulian; ++d)
                        raiseDay(d, level);
                    if (moment.time() != QTime(0, 0))
                        raiseDay(day, level);
                }
                currentDay = day;
            }
        }
        level += delta;
        levels.step(tally.weekClock[size_t(session.clock() + 1)], delta);
        const int user = tally.sessionUser[size_t(event.session)];
        if (!tally.sessionMonth.empty())
            monthLevels.step(tally.sessionMonth[size_t(event.session)], event.key >> 1, delta);
        if (!tally.userGroup.empty())
            groupLevels.step(tally.userGroup[size_t(user)], event.key >> 1, delta);
        int &ownLevel = userLevel[size_t(user)];
        ownLevel += delta;
        if (withDays)
            raiseDay(currentDay, level);
        if (event.isStart()) {
            if (level > peakConcurrent) {
                peakConcurrent = level;
                peakStart = moment;
            }
            perUser[user].peakConcurrent = std::max(perUser[user].peakConcurrent, ownLevel);
        }
    }
    secondsAtLeast = levels.atLeast();
    busySeconds = secondsAtLeast.value(0);
    for (int month = 0; month < months.size(); ++month)
        monthLevels.putInto(month, &months[month]);
    for (int group = 0; group < perGroup.size(); ++group)
        groupLevels.putInto(group, &perGroup[group]);
}

int ProductTypeFigures::licencesFor(double share) const
{
    return licencesCovering(secondsAtLeast, busySeconds, share);
}

int ProductTypeFigures::licencesCovering(const QVector<qint64> &secondsAtLeast, qint64 busySeconds,
                                         double share)
{
    const double allowed = (1.0 - share) * double(busySeconds);
    for (int licences = 0; licences < secondsAtLeast.size(); ++licences) {
        if (double(secondsAtLeast.at(licences)) <= allowed)
            return licences;
    }
    return secondsAtLeast.size();
}

qint64 ProductTypeFigures::secondsOver(int owned) const
{
    return owned >= 0 && owned < secondsAtLeast.size() ? secondsAtLeast.at(owned) : 0;
}

void ProductTypeFigures::countDongleUsers(const std::vector<std::pair<int, int>> &pairs)
{
    const std::vector<int> users =
        distinctMembers(perDongle.size(), perUser.size(), [&](const auto &visit) {
            for (const auto &pair : pairs)
                visit(pair.first, pair.second);
        });
    for (int dongle = 0; dongle < perDongle.size(); ++dongle)
        perDongle[dongle].users = users[size_t(dongle)];
}

void ProductTypeFigures::startMonths(const QDate &periodFirst, const QDate &periodLast,
                                     int sessions, Tally *tally)
{
    if (!periodFirst.isValid() || !periodLast.isValid() || periodLast < periodFirst)
        return;
    const QDate first(periodFirst.year(), periodFirst.month(), 1);
    months.resize(MonthFigures::monthsSince(first, periodLast) + 1);
    for (int at = 0; at < months.size(); ++at)
        months[at].month = first.addMonths(at);
    tally->monthsFirst = first;
    tally->sessionMonth.assign(size_t(sessions), -1);
}

void ProductTypeFigures::placeInMonth(int index, const UsageSession &session, Tally *tally)
{
    if (!session.start().isValid())
        return;
    const int month = MonthFigures::monthsSince(tally->monthsFirst, session.start().date());
    if (month < 0 || month >= months.size())
        return;
    tally->sessionMonth[size_t(index)] = month;
    if (session.state() == UsageSession::Closed) {
        ++months[month].closedSessions;
        months[month].totalSeconds += session.seconds();
    }
}

void ProductTypeFigures::countMonthUsers(const Tally &tally)
{
    if (tally.sessionMonth.empty())
        return;
    const std::vector<int> users =
        distinctMembers(months.size(), perUser.size(), [&](const auto &visit) {
            for (size_t session = 0; session < tally.sessionMonth.size(); ++session) {
                if (tally.sessionMonth[session] >= 0)
                    visit(tally.sessionMonth[session], tally.sessionUser[session]);
            }
        });
    for (int month = 0; month < months.size(); ++month)
        months[month].users = users[size_t(month)];
}

// A user is in one group, so a group's counts are its users': each name is matched against
// the patterns once, however many sessions it has.
void ProductTypeFigures::countGroups(const UserGroups &groups, Tally *tally)
{
    const QStringList &names = groups.groupNames();
    perGroup.resize(names.size());
    for (int group = 0; group < names.size(); ++group)
        perGroup[group].name = names.at(group);
    tally->userGroup.resize(size_t(perUser.size()));
    for (int user = 0; user < perUser.size(); ++user) {
        const User &own = perUser.at(user);
        const int group = groups.groupOf(own.name);
        tally->userGroup[size_t(user)] = group;
        ++perGroup[group].users;
        perGroup[group].closedSessions += own.closedSessions;
        perGroup[group].totalSeconds += own.totalSeconds;
    }
}

void ProductTypeFigures::markIdleDongles(const QDate &periodLast, int idleDays)
{
    if (!periodLast.isValid())
        return;
    // The period ends at the midnight after its last day on the clock of the last start.
    for (Dongle &dongle : perDongle)
        dongle.idle = !dongle.lastStart.isValid() ||
                      dongle.lastStartClock.secondsAt(periodLast.addDays(1), QTime(0, 0)) -
                              dongle.lastStart.toSecsSinceEpoch() >
                          qint64(idleDays) * 86400;
}

void ProductTypeFigures::orderDongles()
{
    std::stable_sort(perDongle.begin(), perDongle.end(), [](const Dongle &a, const Dongle &b) {
        if (a.totalSeconds != b.totalSeconds)
            return a.totalSeconds > b.totalSeconds;
        return a.name < b.name;
    });
}

// Only the groups with a session of the type are listed.
void ProductTypeFigures::orderGroups()
{
    perGroup.erase(std::remove_if(perGroup.begin(), perGroup.end(),
                                  [](const Group &group) { return group.users == 0; }),
                   perGroup.end());
    std::sort(perGroup.begin(), perGroup.end(), [](const Group &a, const Group &b) {
        return a.totalSeconds != b.totalSeconds ? a.totalSeconds > b.totalSeconds : a.name < b.name;
    });
}

void ProductTypeFigures::orderUsers()
{
    std::stable_sort(perUser.begin(), perUser.end(), [](const User &a, const User &b) {
        if (a.totalSeconds != b.totalSeconds)
            return a.totalSeconds > b.totalSeconds;
        return a.name < b.name;
    });
}
