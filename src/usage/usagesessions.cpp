/*
 * Turns the reader's rows into sessions per product type, and merges, orders and filters those
 * collections. Sessions and unpaired ends carry machine and clock numbers into this object's
 * m_machines and m_clocks. append renumbers them when the two lists differ, and inDateRange copies
 * both lists whole so the numbers stay valid. m_endMachines is kept entry for entry beside
 * m_unpairedEnds by every method that adds an unpaired end.
 */
#include "usagesessions.h"

#include "timeorder.h"

#include <algorithm>

namespace {

// The readers give the two rows of one use the same texts, so a shared text settles most
// comparisons without reading the characters.
bool sameText(const QString &a, const QString &b)
{
    return a.constData() == b.constData() || a == b;
}

bool isIn(const QString &action)
{
    return action.size() == 2 && action.at(0) == QLatin1Char('I') &&
           action.at(1) == QLatin1Char('n');
}

bool isOut(const QString &action)
{
    return action.size() == 3 && action.at(0) == QLatin1Char('O') &&
           action.at(1) == QLatin1Char('u') && action.at(2) == QLatin1Char('t');
}

// A null bound accepts every date on its side, but an invalid moment is refused even when both
// bounds are null.
bool inRange(const QDateTime &moment, const QDate &from, const QDate &to)
{
    if (!moment.isValid())
        return false;
    const QDate date = moment.date();
    return (from.isNull() || date >= from) && (to.isNull() || date <= to);
}

} // namespace

UsageSessions UsageSessions::fromLocationRows(const UsageTable &rows)
{
    UsageSessions result;
    for (auto entry = rows.cbegin(); entry != rows.cend(); ++entry) {
        const UsageRecordList &list = entry.value();
        UsageSessionList &sessions = result.m_sessions[entry.key()];
        // A paired session takes two rows, so half the rows is the expected count; 10 rows reserve
        // 6 more entries.
        sessions.reserve(sessions.size() + list.size() / 2 + 1);
        for (int index = 0; index < list.size(); ++index) {
            const UsageRecord &row = list.at(index);
            // Rows whose action is neither "In" nor "Out" make no session and no unpaired end.
            if (isIn(row.logAction())) {
                const UsageRecord *next = index + 1 < list.size() ? &list.at(index + 1) : nullptr;
                if (next && isOut(next->logAction()) &&
                    sameText(next->userName(), row.userName()) &&
                    sameText(next->dogNum(), row.dogNum())) {
                    sessions.append(UsageSession(row.userName(), row.dogNum(), row.dateTime(),
                                                 next->dateTime()));
                    // Skips the "Out" row this session used.
                    ++index;
                } else {
                    // An "In" without a matching next row stays open; that next row is still read
                    // on its own turn.
                    sessions.append(UsageSession(row.userName(), row.dogNum(), row.dateTime()));
                }
            } else if (isOut(row.logAction())) {
                result.m_unpairedEnds[entry.key()].append(row);
                // -1 keeps m_endMachines entry for entry with m_unpairedEnds for rows that have no
                // machine.
                result.m_endMachines[entry.key()].append(-1);
            }
        }
        // The lookup above inserted the list, so a location that gave only unpaired ends would
        // otherwise leave an empty type behind.
        if (sessions.isEmpty())
            result.m_sessions.remove(entry.key());
    }
    return result;
}

void UsageSessions::append(const UsageSessions &other)
{
    // Other's machine numbers as this one's; sessions are renumbered only where they differ.
    QVector<int> numbers;
    bool renumbered = false;
    for (int index = 0; index < other.m_machines.size(); ++index) {
        numbers << machineNumber(other.m_machines.at(index));
        renumbered = renumbered || numbers.last() != index;
    }
    // -1, a log session's machine, stays -1.
    const auto numberOf = [&](int machine) { return machine < 0 ? machine : numbers.at(machine); };
    QVector<int> clockNumbers;
    for (int index = 0; index < other.m_clocks.size(); ++index) {
        clockNumbers << clockNumber(other.m_clocks.at(index));
        renumbered = renumbered || clockNumbers.last() != index;
    }
    for (auto entry = other.m_sessions.cbegin(); entry != other.m_sessions.cend(); ++entry) {
        UsageSessionList &list = m_sessions[entry.key()];
        const int first = list.size();
        list += entry.value();
        // When every number equals its index, the appended sessions are left untouched.
        if (renumbered) {
            for (int index = first; index < list.size(); ++index) {
                UsageSession &session = list[index];
                session.setMachine(numberOf(session.machine()));
                // A clock of -1 means local time and is never looked up.
                if (session.clock() >= 0)
                    session.setClock(clockNumbers.at(session.clock()));
            }
        }
    }
    // Ends and their machines are appended in the same order, keeping the two maps entry for
    // entry.
    for (auto entry = other.m_unpairedEnds.cbegin(); entry != other.m_unpairedEnds.cend(); ++entry)
        m_unpairedEnds[entry.key()] += entry.value();
    for (auto entry = other.m_endMachines.cbegin(); entry != other.m_endMachines.cend(); ++entry) {
        QVector<int> &list = m_endMachines[entry.key()];
        for (const int machine : entry.value())
            list.append(numberOf(machine));
    }
}

void UsageSessions::orderByStart()
{
    for (auto entry = m_sessions.begin(); entry != m_sessions.end(); ++entry) {
        TimeOrder::sort(entry.value(), [](const UsageSession &session) {
            // An invalid start has 0 seconds, so it is keyed TimeOrder::Invalid rather than being
            // taken for a start at the epoch.
            return session.start().isValid() ? session.startSeconds() : TimeOrder::Invalid;
        });
    }
}

UsageSessions UsageSessions::inDateRange(const QDate &from, const QDate &to) const
{
    // Returns everything, including sessions with an invalid start that inRange would drop.
    if (from.isNull() && to.isNull())
        return *this;
    UsageSessions result;
    // Copied whole so that kept sessions' machine and clock numbers still index them, even for
    // machines left with no session.
    result.m_machines = m_machines;
    result.m_clocks = m_clocks;
    for (auto entry = m_sessions.cbegin(); entry != m_sessions.cend(); ++entry) {
        const UsageSessionList &sessions = entry.value();
        // Counting first lets a fully kept list be shared and a partly kept one reserved exactly.
        const int count =
            int(std::count_if(sessions.cbegin(), sessions.cend(), [&](const UsageSession &session) {
                return inRange(session.start(), from, to);
            }));
        if (count == 0)
            continue;
        // A year's report of a year's sessions shares them rather than copying a million.
        if (count == sessions.size()) {
            result.m_sessions.insert(entry.key(), sessions);
            continue;
        }
        UsageSessionList kept;
        kept.reserve(count);
        for (const UsageSession &session : sessions) {
            if (inRange(session.start(), from, to))
                kept.append(session);
        }
        result.m_sessions.insert(entry.key(), kept);
    }
    for (auto entry = m_unpairedEnds.cbegin(); entry != m_unpairedEnds.cend(); ++entry) {
        // A type without an entry gives an empty vector, and value(index, -1) gives -1 past its
        // end.
        const QVector<int> machines = m_endMachines.value(entry.key());
        for (int index = 0; index < entry.value().size(); ++index) {
            const UsageRecord &row = entry.value().at(index);
            if (inRange(row.dateTime(), from, to)) {
                result.m_unpairedEnds[entry.key()].append(row);
                result.m_endMachines[entry.key()].append(machines.value(index, -1));
            }
        }
    }
    return result;
}

QStringList UsageSessions::productTypes() const
{
    // Types that have only unpaired ends are appended after the keys, so the sort restores a
    // single ascending order.
    QStringList types = m_sessions.keys();
    for (auto entry = m_unpairedEnds.cbegin(); entry != m_unpairedEnds.cend(); ++entry) {
        if (!m_sessions.contains(entry.key()))
            types.append(entry.key());
    }
    std::sort(types.begin(), types.end());
    return types;
}

int UsageSessions::sessionCount() const
{
    int count = 0;
    for (const UsageSessionList &list : m_sessions)
        count += list.size();
    return count;
}

void UsageSessions::addSession(const QString &productType, const UsageSession &session)
{
    m_sessions[productType].append(session);
}

void UsageSessions::addSessions(const QString &productType, const UsageSessionList &sessions)
{
    UsageSessionList &list = m_sessions[productType];
    // Assigning into an empty list shares the caller's list instead of copying its sessions.
    if (list.isEmpty())
        list = sessions;
    else
        list += sessions;
}

void UsageSessions::addUnpairedEnd(const QString &productType, const QDateTime &moment,
                                   const QString &userName, const QString &dogNum, int machine)
{
    m_unpairedEnds[productType].append(
        UsageRecord(userName, dogNum, moment, QStringLiteral("Out")));
    m_endMachines[productType].append(machine);
}

int UsageSessions::machineNumber(const QString &machine)
{
    // Archive sessions tend to name the same machine in a row, so a match with the last one skips
    // the linear search.
    if (m_lastMachine >= 0 && m_machines.at(m_lastMachine) == machine)
        return m_lastMachine;
    m_lastMachine = int(m_machines.indexOf(machine));
    if (m_lastMachine < 0) {
        m_lastMachine = int(m_machines.size());
        m_machines.append(machine);
    }
    return m_lastMachine;
}

int UsageSessions::clockNumber(const WallClock &clock)
{
    // A linear search; a new clock takes the next number, the list's old size.
    const int known = int(m_clocks.indexOf(clock));
    if (known >= 0)
        return known;
    m_clocks.append(clock);
    return int(m_clocks.size()) - 1;
}
