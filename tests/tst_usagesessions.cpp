/*
 * Tests pairing log rows into usage sessions and the figures computed from them.
 * UsageSessions::fromLocationRows turns the In and Out rows of each product type into sessions and
 * unpaired ends; append, orderByStart and inDateRange combine, sort and cut those sets;
 * ProductTypeFigures::compute and UsageSummary::compute then derive peaks, totals, per-user,
 * per-dongle and per-machine figures, licence levels and a working-week grid, which
 * SummaryJsonWriter turns into JSON. Several tests build random sessions from fixed seeds and
 * check the figures against a plain count over every second or minute. Small helpers read rows and
 * moments from compact texts and describe sessions as texts for comparison.
 */
#include "datetimecodec.h"
#include "loggedmessages.h"
#include "producttypefigures.h"
#include "summaryjsonwriter.h"
#include "testsupport.h"
#include "timeorder.h"
#include "usagesessions.h"
#include "usagesummary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QtTest>

namespace {

// Product type key for most sessions in these tests.
const QString kType = QStringLiteral("Suite");

// Reads "yyyy-MM-dd HH:mm" as local time; a text in any other shape gives an invalid QDateTime.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Rows written compactly: "In anna 1 2024-03-05 08:00"; a moment of "-" is invalid.
UsageRecordList rows(const QStringList &lines)
{
    // Parts are action, user, dongle, date and time: "In anna 1 2024-03-05 08:00" becomes a record
    // of user "anna" on dongle "1" at 08:00 that day with action "In".
    UsageRecordList list;
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        // value(4) lets "-" stand alone with no time part.
        const QDateTime moment = parts.at(3) == QLatin1String("-")
                                     ? QDateTime()
                                     : at(parts.at(3) + QLatin1Char(' ') + parts.value(4));
        list.append(UsageRecord(parts.at(1), parts.at(2), moment, parts.at(0)));
    }
    return list;
}

// One text per session: "user dongle state seconds".
QStringList describe(const UsageSessionList &sessions)
{
    // Example: a closed 90-minute session of anna on dongle 1 gives "anna 1 closed 5400".
    QStringList texts;
    for (const UsageSession &session : sessions)
        texts << QStringLiteral("%1 %2 %3 %4")
                     .arg(session.userName(), session.dogNum(),
                          UsageSession::stateName(session.state()))
                     .arg(session.seconds());
    return texts;
}

// A paired session of user from start for minutes.
UsageSession closed(const QString &user, const QString &start, int minutes)
{
    // The dongle is always "1"; negative minutes give an end before the start.
    const QDateTime begin = at(start);
    return UsageSession(user, QStringLiteral("1"), begin, begin.addSecs(minutes * 60));
}

// Whether the week's cell of day (1 = Monday) and hour holds average and peak; says what
// differs where it does not.
bool cellMatches(const WorkingWeek &week, int day, int hour, double average, int peak)
{
    // The average is a double and is compared within 1e-9; the peak must match exactly.
    const WorkingWeek::Cell cell = week.cell(day, hour);
    if (qAbs(cell.average - average) < 1e-9 && cell.peak == peak)
        return true;
    // Prints both values on a mismatch, so the QVERIFY that fails shows which cell differs and
    // how.
    qWarning("day %d hour %d: average %g and peak %d against %g and %d", day, hour, cell.average,
             cell.peak, average, peak);
    return false;
}

} // namespace

class TestUsageSessions : public QObject
{
    Q_OBJECT

private slots:
    void pairing_data();
    void pairing();
    void sessionsOfLocationsAreOrderedByStart();
    void orderByStart_data();
    void orderByStart();
    void dateRangeKeepsStartsInRange();
    void concurrency_data();
    void concurrency();
    void peakMatchesBruteForce();
    void perUserFigures();
    void dayPeaksCarryAcrossMidnight();
    void summaryPeriodAndEmptyTypes();
    void daylightSavingChanges();
    void licenceFiguresMatchACountOfEverySecond_data();
    void licenceFiguresMatchACountOfEverySecond();
    void donglesAndIdleOnes();
    void weekOfSeveralClocksMatchesACount_data();
    void weekOfSeveralClocksMatchesACount();
    void perMachineFigures();
    void machineFiguresEqualEachMachineAlone();
    void machinesSurviveAppendAndRange();
};

void TestUsageSessions::pairing_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("sessions");
    QTest::addColumn<int>("unpairedEnds");

    // 08:00 to 09:30 is 5400 seconds.
    QTest::newRow("adjacent In and Out")
        << QStringList{"In anna 1 2024-03-05 08:00", "Out anna 1 2024-03-05 09:30"}
        << QStringList{"anna 1 closed 5400"} << 0;
    // anna's In has no Out after it, so her session stays open with 0 seconds; bo's half hour
    // gives 1800.
    QTest::newRow("run without its end is open")
        << QStringList{"In anna 1 2024-03-05 08:00", "In bo 2 2024-03-05 08:10",
                       "Out bo 2 2024-03-05 08:40"}
        << QStringList{"anna 1 open 0", "bo 2 closed 1800"} << 0;
    // The first Out has nothing to close, so it is counted as an unpaired end and not as a
    // session.
    QTest::newRow("Out without its In is an unpaired end")
        << QStringList{"Out anna 1 2024-03-05 09:30", "In bo 2 2024-03-05 10:00",
                       "Out bo 2 2024-03-05 10:01"}
        << QStringList{"bo 2 closed 60"} << 1;
    // An Out closes only an In of the same user and dongle; here the Out is left unpaired and
    // anna's In stays open.
    QTest::newRow("another user's Out does not close the run")
        << QStringList{"In anna 1 2024-03-05 08:00", "Out bo 1 2024-03-05 09:00"}
        << QStringList{"anna 1 open 0"} << 1;
    QTest::newRow("another dongle's Out does not close the run")
        << QStringList{"In anna 1 2024-03-05 08:00", "Out anna 2 2024-03-05 09:00"}
        << QStringList{"anna 1 open 0"} << 1;
    // Of two Ins of the same user and dongle, the Out closes the later one (09:00 to 10:00, 3600
    // seconds) and the earlier one stays open.
    QTest::newRow("never paired by time across rows")
        << QStringList{"In anna 1 2024-03-05 08:00", "In anna 1 2024-03-05 09:00",
                       "Out anna 1 2024-03-05 10:00"}
        << QStringList{"anna 1 open 0", "anna 1 closed 3600"} << 0;
    // An invalid moment on either side still makes a session, marked undated with 0 seconds, and
    // is not an unpaired end.
    QTest::newRow("invalid start or end is undated")
        << QStringList{"In anna 1 - -", "Out anna 1 2024-03-05 10:00", "In bo 2 2024-03-05 08:00",
                       "Out bo 2 - -"}
        << QStringList{"anna 1 undated 0", "bo 2 undated 0"} << 0;
    // An end one hour before its start makes an invalid session with 0 seconds.
    QTest::newRow("end before start is invalid")
        << QStringList{"In anna 1 2024-03-05 10:00", "Out anna 1 2024-03-05 09:00"}
        << QStringList{"anna 1 invalid 0"} << 0;
    // Equal start and end still make a closed session, of 0 seconds.
    QTest::newRow("no length is closed")
        << QStringList{"In anna 1 2024-03-05 10:00", "Out anna 1 2024-03-05 10:00"}
        << QStringList{"anna 1 closed 0"} << 0;
    // Out rows alone give no session and two unpaired ends.
    QTest::newRow("only Out rows")
        << QStringList{"Out anna 1 2024-03-05 10:00", "Out anna 1 2024-03-05 11:00"}
        << QStringList{} << 2;
}

void TestUsageSessions::pairing()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, sessions);
    QFETCH(int, unpairedEnds);
    // All rows come from one location under kType.
    const UsageSessions result = UsageSessions::fromLocationRows(UsageTable{{kType, rows(input)}});
    QCOMPARE(describe(result.sessions().value(kType)), sessions);
    QCOMPARE(result.unpairedEnds().value(kType).size(), unpairedEnds);
    // A product type is listed only when it holds a session or an unpaired end.
    QCOMPARE(result.productTypes().isEmpty(), sessions.isEmpty() && unpairedEnds == 0);
}

void TestUsageSessions::sessionsOfLocationsAreOrderedByStart()
{
    // Pairing happens per location: the second location's Out never closes the first's In.
    UsageSessions all = UsageSessions::fromLocationRows(
        {{kType, rows({"In anna 1 2024-03-05 10:00", "In carl 3 - -", "Out carl 3 - -",
                       "In bo 2 2024-03-05 08:00"})}});
    // bo's Out in the second location cannot close his In from the first, so his In stays open and
    // that Out is the one unpaired end checked below.
    all.append(UsageSessions::fromLocationRows(
        {{kType, rows({"Out bo 2 2024-03-05 09:00", "In dora 4 2024-03-05 10:00",
                       "Out dora 4 2024-03-05 11:00"})},
         {QStringLiteral("Lite"),
          rows({"In eve 5 2024-03-04 10:00", "Out eve 5 2024-03-04 10:30"})}}));
    all.orderByStart();
    // Product types are listed by name.
    QCOMPARE(all.productTypes(), QStringList({"Lite", "Suite"}));
    // Equal starts keep the locations' order; the undated session comes last.
    QCOMPARE(
        describe(all.sessions().value(kType)),
        QStringList({"bo 2 open 0", "anna 1 open 0", "dora 4 closed 3600", "carl 3 undated 0"}));
    // The one unpaired end is bo's Out from the second location.
    QCOMPARE(all.unpairedEnds().value(kType).size(), 1);
}

void TestUsageSessions::orderByStart_data()
{
    // "user yyyy-MM-dd HH:mm" for each open session, "user -" for an invalid start; then the
    // users in the order expected, and whether the set needs more than 32-bit seconds.
    QTest::addColumn<QStringList>("sessions");
    // Users in the order expected after sorting.
    QTest::addColumn<QStringList>("expected");
    // Whether some start lies outside unsigned 32-bit seconds since 1970, which must switch the
    // sort to 64-bit keys.
    QTest::addColumn<bool>("wide");

    QTest::newRow("ordinary, in order") << QStringList{"a 2024-03-05 08:00", "b 2024-03-05 09:00"}
                                        << QStringList{"a", "b"} << false;
    // b and d share 08:00, and a and c share 10:00; each pair keeps its input order.
    QTest::newRow("ordinary, equal starts keep their order")
        << QStringList{"a 2024-03-05 10:00", "b 2024-03-05 08:00", "c 2024-03-05 10:00",
                       "d 2024-03-05 08:00"}
        << QStringList{"b", "d", "a", "c"} << false;
    QTest::newRow("invalid last") << QStringList{"a 2024-03-05 08:00", "b -", "c 2024-03-05 07:00"}
                                  << QStringList{"c", "a", "b"} << false;
    // A start before 1970 has negative seconds, so 32-bit keys cannot hold it.
    QTest::newRow("before 1970") << QStringList{"a 2024-03-05 08:00", "b -", "c 1969-12-31 23:00"}
                                 << QStringList{"c", "a", "b"} << true;
    QTest::newRow("after 2106") << QStringList{"a -", "b 2107-01-01 00:00", "c 2024-03-05 08:00"}
                                << QStringList{"c", "b", "a"} << true;
    // The two starts lie on either side of 2^32 seconds after 1970.
    QTest::newRow("either side of the end of 32-bit seconds")
        << QStringList{"a -", "b 2106-02-08 00:00", "c 2106-02-06 00:00"}
        << QStringList{"c", "b", "a"} << true;
    // Equal starts keep their order with 64-bit keys too.
    QTest::newRow("equal starts before 1970 keep their order")
        << QStringList{"a 1969-12-31 23:00", "b 1969-12-31 23:00", "c 1969-12-31 22:00"}
        << QStringList{"c", "a", "b"} << true;
    // Invalid starts b and g go last in input order, and equal starts a and e keep theirs.
    QTest::newRow("mixed") << QStringList{"a 2024-03-05 08:00",
                                          "b -",
                                          "c 2200-01-01 00:00",
                                          "d 1969-07-20 20:17",
                                          "e 2024-03-05 08:00",
                                          "f 1900-01-01 00:00",
                                          "g -",
                                          "h 2107-01-01 00:00",
                                          "i 1970-01-02 00:00"}
                           << QStringList{"f", "d", "i", "a", "e", "h", "c", "b", "g"} << true;
}

// Sessions are ordered by their start in whole seconds, whatever the year; the quick 32-bit
// keys serve every set whose starts lie between 1970 and 2106.
void TestUsageSessions::orderByStart()
{
    QFETCH(QStringList, sessions);
    QFETCH(QStringList, expected);
    QFETCH(bool, wide);
    UsageSessions all;
    for (const QString &text : sessions) {
        const QString user = text.section(QLatin1Char(' '), 0, 0);
        const QString start = text.section(QLatin1Char(' '), 1);
        const QDateTime moment = start == QLatin1String("-") ? QDateTime() : at(start);
        // Guards the test data: only "-" may give an invalid moment, so a mistyped start cannot
        // quietly become an undated session.
        QCOMPARE(moment.isValid(), start != QLatin1String("-"));
        // A session with only a start, so it is open.
        all.addSession(kType, UsageSession(user, QStringLiteral("1"), moment));
    }
    // Created before sorting, so it collects the messages of that category that the sort writes.
    const LoggedMessages log("plinthra.rows.order");
    all.orderByStart();
    QStringList users;
    for (const UsageSession &session : all.sessions().value(kType))
        users << session.userName();
    QCOMPARE(users, expected);
    // Exactly one "64-bit keys" message when any start needs them, none otherwise.
    QCOMPARE(log.count("64-bit keys"), wide ? 1 : 0);
}

void TestUsageSessions::dateRangeKeepsStartsInRange()
{
    // anna runs from 23:00 the day before to 01:00; bo from 08:00 to 09:00 the next day; carl has
    // no start; dora's and eve's Outs are unpaired, on the day and two days later.
    const UsageSessions all = UsageSessions::fromLocationRows(
        {{kType, rows({"In anna 1 2024-03-04 23:00", "Out anna 1 2024-03-05 01:00",
                       "In bo 2 2024-03-05 08:00", "Out bo 2 2024-03-06 09:00", "In carl 3 - -",
                       "Out carl 3 2024-03-05 10:00", "Out dora 4 2024-03-05 12:00",
                       "Out eve 5 2024-03-07 12:00"})}});
    // Only bo starts on the day; his 25 hours give 90000 seconds.
    const UsageSessions day = all.inDateRange(QDate(2024, 3, 5), QDate(2024, 3, 5));
    // A session belongs to the day it starts; one without a start belongs to none.
    QCOMPARE(describe(day.sessions().value(kType)), QStringList{"bo 2 closed 90000"});
    // Unpaired ends are kept by their own moment: dora's Out falls on the day, eve's does not.
    QCOMPARE(day.unpairedEnds().value(kType).size(), 1);
    // Invalid dates on both sides set no limit: anna, bo and the undated carl.
    QCOMPARE(all.inDateRange(QDate(), QDate()).sessionCount(), 3);
    // With only a first day, anna and bo are kept, and the session without a start is dropped.
    QCOMPARE(all.inDateRange(QDate(2024, 3, 1), QDate()).sessionCount(), 2);
}

void TestUsageSessions::concurrency_data()
{
    // "user yyyy-MM-dd HH:mm minutes"; "open" in place of the minutes for a run without end,
    // negative minutes for an end before the start.
    QTest::addColumn<QStringList>("sessions");
    QTest::addColumn<int>("peak");
    QTest::addColumn<QString>("peakStart");

    QTest::newRow("none") << QStringList{} << 0 << QString();
    // a ends at 10:30 exactly when b starts; an end is not counted as running, so the peak is 1,
    // first reached at a's start.
    QTest::newRow("touching do not overlap")
        << QStringList{"a 2024-03-05 09:00 90", "b 2024-03-05 10:30 30"} << 1 << "2024-03-05 09:00";
    // 09:00–12:00, 10:00–10:30 and 10:10–10:15 all run at 10:10, so the peak is 3.
    QTest::newRow("nested") << QStringList{"a 2024-03-05 09:00 180", "b 2024-03-05 10:00 30",
                                           "c 2024-03-05 10:10 5"}
                            << 3 << "2024-03-05 10:10";
    QTest::newRow("identical intervals")
        << QStringList{"a 2024-03-05 09:00 60", "b 2024-03-05 09:00 60"} << 2 << "2024-03-05 09:00";
    // Zero-length sessions never run, so there is no peak and no peak moment.
    QTest::newRow("no length never runs")
        << QStringList{"a 2024-03-05 09:00 0", "b 2024-03-05 09:00 0"} << 0 << QString();
    // One session ends at 11:10; at 12:00 fifty more start with lengths of 1 to 50 minutes, so all
    // fifty run at that instant.
    QStringList many{"early 2024-03-05 11:00 10"};
    for (int i = 0; i < 50; ++i)
        many << QStringLiteral("u%1 2024-03-05 12:00 %2").arg(i).arg(1 + i);
    QTest::newRow("many at one instant") << many << 50 << "2024-03-05 12:00";
    // b is open and c ends 80 minutes before it starts; neither counts, so a alone gives the peak
    // of 1.
    QTest::newRow("open and invalid do not count")
        << QStringList{"a 2024-03-05 09:00 60", "b 2024-03-05 09:10 open", "c 2024-03-05 09:20 -80"}
        << 1 << "2024-03-05 09:00";
}

void TestUsageSessions::concurrency()
{
    QFETCH(QStringList, sessions);
    QFETCH(int, peak);
    QFETCH(QString, peakStart);
    UsageSessionList list;
    for (const QString &text : sessions) {
        const QStringList parts = text.split(QLatin1Char(' '));
        const QString start = parts.at(1) + QLatin1Char(' ') + parts.at(2);
        // "open" gives a session with only a start; otherwise the number is its length in minutes.
        if (parts.at(3) == QLatin1String("open"))
            list << UsageSession(parts.at(0), "1", at(start));
        else
            list << closed(parts.at(0), start, parts.at(3).toInt());
    }
    // The third argument is the count of unpaired ends, as perUserFigures shows; invalid dates set
    // no day range.
    const ProductTypeFigures figures =
        ProductTypeFigures::compute(kType, list, 0, QDate(), QDate());
    QCOMPARE(figures.peakConcurrent, peak);
    QCOMPARE(figures.peakStart, peakStart.isEmpty() ? QDateTime() : at(peakStart));
}

void TestUsageSessions::peakMatchesBruteForce()
{
    // The sweep against a count at every start moment, on sessions made to collide often.
    QRandomGenerator random(20261210);
    // 40 rounds of 1 to 60 sessions, starting on whole minutes within ten hours after 08:00 and
    // lasting 0 to 119 minutes, so all of them lie on one day.
    for (int round = 0; round < 40; ++round) {
        UsageSessionList sessions;
        const int count = 1 + int(random.bounded(60));
        for (int i = 0; i < count; ++i) {
            const QDateTime start = at("2024-03-05 08:00").addSecs(60 * random.bounded(600));
            sessions << UsageSession(QStringLiteral("u%1").arg(random.bounded(5)), "1", start,
                                     start.addSecs(60 * random.bounded(120)));
        }
        int expected = 0;
        QDateTime expectedStart;
        // The peak is always reached at some start: at any moment, the latest start among the
        // sessions running then has all of them running too.
        for (const UsageSession &probe : sessions) {
            // A zero-length session cannot raise the count, so its start is never taken as the
            // peak moment.
            if (probe.seconds() == 0)
                continue;
            int running = 0;
            for (const UsageSession &other : sessions) {
                // A session runs from its start up to, but not including, its end.
                if (other.startSeconds() <= probe.startSeconds() &&
                    probe.startSeconds() < other.endSeconds())
                    ++running;
            }
            // Ties go to the earliest start; a probe always counts itself, so the first one
            // checked replaces the initial zero.
            if (running > expected ||
                (running == expected && probe.startSeconds() < expectedStart.toSecsSinceEpoch())) {
                expected = running;
                expectedStart = probe.start();
            }
        }
        const ProductTypeFigures figures =
            ProductTypeFigures::compute(kType, sessions, 0, QDate(2024, 3, 5), QDate(2024, 3, 6));
        QCOMPARE(figures.peakConcurrent, expected);
        QCOMPARE(figures.peakStart, expectedStart);
        // Both days of the range are listed, and every session lies on the first.
        QCOMPARE(figures.dayPeaks, QVector<int>({expected, 0}));
    }
}

void TestUsageSessions::perUserFigures()
{
    const UsageSessionList sessions{
        closed("bo", "2024-03-05 09:00", 60),
        closed("bo", "2024-03-05 09:30", 60),
        closed("anna", "2024-03-05 08:00", 60),
        closed("anna", "2024-03-06 08:00", 60),
        UsageSession("anna", "7", at("2024-03-07 08:00")),
        UsageSession("", "", at("2024-03-02 08:00"), at("2024-03-02 07:00")),
        closed("carl", "2024-03-05 09:10", 30)};
    // Closed: bo's two, anna's two and carl's one, so 5; anna's last session is open and the
    // nameless one ends before it starts, so it is invalid.
    const ProductTypeFigures figures =
        ProductTypeFigures::compute(kType, sessions, 1, QDate(), QDate());
    QCOMPARE(figures.closedSessions, 5);
    QCOMPARE(figures.openSessions, 1);
    QCOMPARE(figures.invalidSessions, 1);
    QCOMPARE(figures.unpairedEnds, 1);
    // The sessions without a user name are one user: the count agrees with the list below.
    QCOMPARE(figures.users, 4);
    QCOMPARE(figures.dongles, 2);
    // bo 2 h, anna 2 h and carl 30 min.
    QCOMPARE(figures.totalSeconds, qint64(4 * 3600 + 1800));
    // At 09:30 bo's first session (09:00–10:00), his second (09:30–10:30) and carl's (09:10–09:40)
    // all run.
    QCOMPARE(figures.peakConcurrent, 3);
    QCOMPARE(figures.peakStart, at("2024-03-05 09:30"));

    // Most hours first, equal hours by name; every user, the nameless one included.
    QStringList order;
    for (const ProductTypeFigures::User &user : figures.perUser)
        order << user.name;
    // anna and bo have two hours each and are ordered by name, carl has half an hour, and the
    // nameless user has none.
    QCOMPARE(order, QStringList({"anna", "bo", "carl", ""}));
    QCOMPARE(figures.users, figures.perUser.size());
    const ProductTypeFigures::User &anna = figures.perUser.at(0);
    QCOMPARE(anna.closedSessions, 2);
    QCOMPARE(anna.peakConcurrent, 1);
    QCOMPARE(anna.firstStart, at("2024-03-05 08:00"));
    // The last start counts the open session too.
    QCOMPARE(anna.lastStart, at("2024-03-07 08:00"));
    // bo's own two sessions overlap from 09:30 to 10:00.
    QCOMPARE(figures.perUser.at(1).peakConcurrent, 2);
}

void TestUsageSessions::dayPeaksCarryAcrossMidnight()
{
    // a runs from the 4th into the 7th; b ends at midnight of the 6th exactly, c sits on the 6th.
    const UsageSessionList sessions{
        UsageSession("a", "1", at("2024-03-04 22:00"), at("2024-03-07 01:00")),
        UsageSession("b", "2", at("2024-03-04 23:00"), at("2024-03-06 00:00")),
        closed("c", "2024-03-06 10:00", 60)};
    const ProductTypeFigures figures =
        ProductTypeFigures::compute(kType, sessions, 0, QDate(2024, 3, 3), QDate(2024, 3, 8));
    QCOMPARE(figures.firstDay, QDate(2024, 3, 3));
    // The 3rd has nothing; the 4th has a and b from 23:00; the 5th a and b; on the 6th b stops at
    // 00:00 and does not count then, but a and c run at 10:00; the 7th has a until 01:00; the 8th
    // has nothing.
    QCOMPARE(figures.dayPeaks, QVector<int>({0, 2, 2, 2, 1, 0}));
}

void TestUsageSessions::summaryPeriodAndEmptyTypes()
{
    UsageSessions sessions = UsageSessions::fromLocationRows(
        {{kType, rows({"In anna 1 2024-03-05 22:00", "Out anna 1 2024-03-06 02:00"})},
         {QStringLiteral("Only open"), rows({"In bo 2 2024-03-08 08:00"})},
         {QStringLiteral("Nothing"), rows({})}});
    // With no dates given, the period runs from the day of the first dated start (anna, 22:00 on
    // the 5th) to the day of the last (bo, the 8th).
    const UsageSummary open = UsageSummary::compute("DLV", sessions, QDate(), QDate());
    QCOMPARE(open.periodFirst, QDate(2024, 3, 5));
    QCOMPARE(open.periodLast, QDate(2024, 3, 8));
    // "Nothing" has no rows and is left out; the other two come in name order.
    QCOMPARE(open.productTypes.size(), 2);
    QCOMPARE(open.productTypes.at(0).name, QStringLiteral("Only open"));
    QCOMPARE(open.productTypes.at(0).openSessions, 1);
    // Only an open session, so no peak moment.
    QCOMPARE(open.productTypes.at(0).peakStart, QDateTime());
    // anna's 22:00–02:00 session touches the first two of the four days.
    QCOMPARE(open.productTypes.at(1).dayPeaks, QVector<int>({1, 1, 0, 0}));

    // With dates given and no sessions, the period is the given range and no types are listed.
    const UsageSummary ranged =
        UsageSummary::compute("DLV", UsageSessions(), QDate(2024, 1, 1), QDate(2024, 12, 31));
    QCOMPARE(ranged.periodFirst, QDate(2024, 1, 1));
    QCOMPARE(ranged.periodLast, QDate(2024, 12, 31));
    QVERIFY(ranged.productTypes.isEmpty());
}

void TestUsageSessions::daylightSavingChanges()
{
    // The test needs a local zone whose offset changes between the two noons checked.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone.offsetFromUtc(QDateTime(QDate(2024, 3, 30), QTime(12, 0), Qt::UTC)) ==
        zone.offsetFromUtc(QDateTime(QDate(2024, 4, 1), QTime(12, 0), Qt::UTC)))
        QSKIP("the local zone has no change on 2024-03-31 (CTest runs this under Europe/Berlin)");
    // Stamps read the way the readers read them.
    const DateTimeCodec codec(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Builds a session whose start and end are read by the codec from wall-clock texts.
    const auto session = [&](const char *start, const char *end) {
        return UsageSession("a", "1", TestSupport::parsed(codec, QString::fromLatin1(start)),
                            TestSupport::parsed(codec, QString::fromLatin1(end)));
    };
    // Two hours on the wall clock: one really passed in spring, three in autumn.
    const UsageSession spring = session("2024-03-31 01:30", "2024-03-31 03:30");
    QCOMPARE(spring.state(), UsageSession::Closed);
    QCOMPARE(spring.seconds(), qint64(3600));
    const UsageSession autumn = session("2024-10-27 01:30", "2024-10-27 03:30");
    QCOMPARE(autumn.state(), UsageSession::Closed);
    QCOMPARE(autumn.seconds(), qint64(3 * 3600));
    // The skipped hour names no moment; the repeated one is its first, summer-time occurrence.
    QCOMPARE(session("2024-03-31 02:30", "2024-03-31 04:00").state(), UsageSession::Undated);
    const UsageSession repeated = session("2024-10-27 02:30", "2024-10-27 02:45");
    QCOMPARE(repeated.seconds(), qint64(15 * 60));
    // The first occurrence of the repeated hour is on summer time, two hours (7200 seconds) ahead
    // of UTC.
    QCOMPARE(repeated.start().offsetFromUtc(), 7200);
    // Both run at once by real time.
    const ProductTypeFigures figures = ProductTypeFigures::compute(
        kType, {autumn, repeated}, 0, QDate(2024, 10, 27), QDate(2024, 10, 27));
    QCOMPARE(figures.peakConcurrent, 2);
    // The real lengths added: three hours plus fifteen minutes.
    QCOMPARE(figures.totalSeconds, qint64(3 * 3600 + 15 * 60));
}

namespace {

// A session of user on dongle from start for minutes, filed under machine.
UsageSession onMachine(UsageSessions *sessions, const QString &machine, const QString &user,
                       const QString &dongle, const QString &start, int minutes)
{
    // Start and end are minutes apart on the local clock.
    const QDateTime begin = at(start);
    UsageSession session(user, dongle, begin, begin.addSecs(minutes * 60));
    // machineNumber gives the set's number for the name; numbers index machines(), as machineOf in
    // machinesSurviveAppendAndRange reads them.
    session.setMachine(sessions->machineNumber(machine));
    return session;
}

} // namespace

// From an archive each product type has each machine's figures beside the site's, by machine
// name; the site's are over every machine's sessions together, so its peak is across machines
// at one instant: two machines that each ran one session at a time ran two at once.
void TestUsageSessions::perMachineFigures()
{
    // ws2: carl 09:00–10:30 and dora open; ws1: anna 08:00–10:00 and bo 10:00–11:00, plus emil's
    // unpaired end; "Other" has one session on ws2.
    UsageSessions sessions;
    // ws2 is named first, yet listed second.
    sessions.addSession(kType, onMachine(&sessions, "ws2", "carl", "D-3", "2024-03-04 09:00", 90));
    sessions.addSession(kType, onMachine(&sessions, "ws1", "anna", "D-1", "2024-03-04 08:00", 120));
    sessions.addSession(kType, onMachine(&sessions, "ws1", "bo", "D-2", "2024-03-04 10:00", 60));
    UsageSession open("dora", "D-4", at("2024-03-05 08:00"));
    open.setMachine(sessions.machineNumber("ws2"));
    sessions.addSession(kType, open);
    sessions.addUnpairedEnd(kType, at("2024-03-04 12:00"), "emil", "D-5",
                            sessions.machineNumber("ws1"));
    sessions.addSession("Other",
                        onMachine(&sessions, "ws2", "anna", "D-1", "2024-03-04 08:00", 10));
    sessions.orderByStart();
    // Machines are listed in the order their names were first given.
    QCOMPARE(sessions.machines(), QStringList({"ws2", "ws1"}));

    // The last two arguments are the idle days and the licences owned per type.
    const UsageSummary summary = UsageSummary::compute("DLV", sessions, QDate(2024, 3, 1),
                                                       QDate(2024, 3, 31), 10, {{kType, 1}});
    QCOMPARE(summary.productTypes.size(), 2);
    // "Other" comes before "Suite" by name.
    const ProductTypeFigures &other = summary.productTypes.at(0);
    QCOMPARE(other.perMachine.size(), 1);
    QCOMPARE(other.perMachine.at(0).name, QStringLiteral("ws2"));
    const ProductTypeFigures &site = summary.productTypes.at(1);
    QCOMPARE(site.name, kType);
    // anna on ws1 and carl on ws2 both run at 09:00.
    QCOMPARE(site.peakConcurrent, 2);
    QCOMPARE(site.peakStart, at("2024-03-04 09:00"));
    // From 08:00 to 11:00 something runs.
    QCOMPARE(site.busySeconds, qint64(3 * 3600));
    // At least one runs for three hours; two run from 09:00 to 10:30, 90 minutes: anna with carl,
    // then carl with bo.
    QCOMPARE(site.secondsAtLeast, QVector<qint64>({3 * 3600, 90 * 60}));
    QCOMPARE(site.closedSessions, 3);
    QCOMPARE(site.owned, 1);
    QCOMPARE(site.perMachine.size(), 2);

    // Machines are ordered by name here, so ws1 comes first though ws2 was named first.
    const ProductTypeFigures &ws1 = site.perMachine.at(0);
    QCOMPARE(ws1.name, QStringLiteral("ws1"));
    // anna ends at 10:00 exactly when bo starts, so ws1 never runs two at once.
    QCOMPARE(ws1.peakConcurrent, 1);
    QCOMPARE(ws1.busySeconds, qint64(3 * 3600));
    QCOMPARE(ws1.secondsAtLeast, QVector<qint64>({3 * 3600}));
    QCOMPARE(ws1.closedSessions, 2);
    QCOMPARE(ws1.openSessions, 0);
    QCOMPARE(ws1.unpairedEnds, 1);
    QCOMPARE(ws1.users, 2);
    QCOMPARE(ws1.perDongle.size(), 2);
    // Covering all of the time takes as many licences as the peak.
    QCOMPARE(ws1.licencesFor(1.0), 1);
    // Machine figures carry no licences owned and report -1.
    QCOMPARE(ws1.owned, -1);
    QVERIFY(ws1.perMachine.isEmpty());
    // Over the site's period: the same days and hours of the week, and idle as the site counts
    // it (10 days).
    QCOMPARE(ws1.firstDay, QDate(2024, 3, 1));
    // One entry per day of the 31-day period.
    QCOMPARE(ws1.dayPeaks.size(), 31);
    // Day 1 is Monday and 9 is the 09:00 hour; ws1 has anna alone there, the site has anna and
    // carl.
    QCOMPARE(ws1.week.cell(1, 9).peak, 1);
    QCOMPARE(site.week.cell(1, 9).peak, 2);
    // The first dongle's last start is more than ten days before the period's end, so it is idle
    // in both figures.
    QVERIFY(ws1.perDongle.at(0).idle);
    QVERIFY(site.perDongle.at(0).idle);

    const ProductTypeFigures &ws2 = site.perMachine.at(1);
    QCOMPARE(ws2.name, QStringLiteral("ws2"));
    QCOMPARE(ws2.peakConcurrent, 1);
    QCOMPARE(ws2.busySeconds, qint64(90 * 60));
    QCOMPARE(ws2.closedSessions, 1);
    QCOMPARE(ws2.openSessions, 1);
    QCOMPARE(ws2.unpairedEnds, 0);
    // D-3 and D-4.
    QCOMPARE(ws2.dongles, 2);

    // In the JSON: beside every member of the site's, the machines' without the licences owned.
    const QJsonObject type = QJsonDocument::fromJson(SummaryJsonWriter::toJson(summary))
                                 .object()
                                 .value("productTypes")
                                 .toArray()
                                 .at(1)
                                 .toObject();
    // The site's own figures in JSON.
    QCOMPARE(type.value("peakConcurrent").toInt(), 2);
    QCOMPARE(type.value("owned").toInt(), 1);
    const QJsonArray machines = type.value("perMachine").toArray();
    QCOMPARE(machines.size(), 2);
    const QJsonObject first = machines.at(0).toObject();
    QCOMPARE(first.value("name").toString(), QStringLiteral("ws1"));
    QCOMPARE(first.value("peakConcurrent").toInt(), 1);
    QCOMPARE(first.value("busySeconds").toDouble(), 3 * 3600.0);
    QCOMPARE(first.value("unpairedEnds").toInt(), 1);
    // A machine entry has no licences owned, no time over them and no machines of its own.
    QVERIFY(!first.contains("owned") && !first.contains("secondsOverOwned"));
    QVERIFY(!first.contains("perMachine"));
    // QJsonObject::keys() is sorted, so after removing the site-only members the two key lists can
    // be compared directly.
    QStringList members = type.keys();
    members.removeAll("owned");
    members.removeAll("secondsOverOwned");
    members.removeAll("perMachine");
    for (const char *siteOnly : {"months", "trend", "perGroup"})
        members.removeAll(siteOnly);
    QCOMPARE(first.keys(), members);

    // From logs no session names a machine, and the JSON has no perMachine at all.
    UsageSessions logs;
    // A session never given a machine.
    logs.addSession(kType, closed("anna", "2024-03-04 08:00", 60));
    const UsageSummary fromLogs = UsageSummary::compute("DLV", logs, QDate(), QDate());
    QVERIFY(fromLogs.productTypes.at(0).perMachine.isEmpty());
    QVERIFY(!SummaryJsonWriter::toJson(fromLogs).contains("perMachine"));
}

// A machine's figures are counted from its places in the type's list. Interleaved sessions of
// three machines (closed, open, undated, some without a dongle) give each machine the figures
// its sessions give alone.
void TestUsageSessions::machineFiguresEqualEachMachineAlone()
{
    // A fixed seed makes every run use the same sessions.
    QRandomGenerator random(11);
    UsageSessions site;
    UsageSessions alone[3];
    const QStringList names = {"ws-c", "ws-a", "ws-b"};
    const QDateTime first = at("2024-03-01 00:00");
    // 900 sessions over three machines; one in ten has no dongle, one in twenty is open, one in
    // twenty undated, the rest closed with 0 to 599 minutes.
    for (int index = 0; index < 900; ++index) {
        const int machine = int(random.bounded(3));
        const QString user = QStringLiteral("user%1").arg(random.bounded(machine + 4));
        const QString dongle =
            random.bounded(10) == 0 ? QString() : QStringLiteral("D-%1").arg(random.bounded(5));
        const QDateTime start = first.addSecs(60 * qint64(random.bounded(31 * 24 * 60)));
        const int kind = int(random.bounded(20));
        const UsageSession session =
            kind == 0   ? UsageSession(user, dongle, start)
            : kind == 1 ? UsageSession(user, dongle, QDateTime())
                        : UsageSession(user, dongle, start,
                                       start.addSecs(60 * qint64(random.bounded(600))));
        // Only the site's copy gets a machine number; the copy for the machine's own set has none.
        UsageSession onIt = session;
        onIt.setMachine(site.machineNumber(names.at(machine)));
        site.addSession(kType, onIt);
        alone[machine].addSession(kType, session);
    }
    // Sorted before computing, as each machine's own set is sorted below.
    site.orderByStart();
    const QDate from(2024, 3, 1);
    const QDate to(2024, 3, 31);
    const auto typeObject = [&](const UsageSessions &sessions) {
        // Three idle days.
        const UsageSummary summary = UsageSummary::compute("DLV", sessions, from, to, 3);
        return QJsonDocument::fromJson(SummaryJsonWriter::toJson(summary))
            .object()
            .value("productTypes")
            .toArray()
            .at(0)
            .toObject();
    };
    // The site's per-machine figures, ordered by name rather than by machine number.
    const QJsonArray machines = typeObject(site).value("perMachine").toArray();
    QCOMPARE(machines.size(), 3);
    for (int machine = 0; machine < 3; ++machine) {
        alone[machine].orderByStart();
        QJsonObject own;
        // Finds the machine's entry by name, since its position follows the names' order.
        for (const QJsonValue &entry : machines) {
            if (entry.toObject().value("name").toString() == names.at(machine))
                own = entry.toObject();
        }
        QVERIFY(!own.isEmpty());
        // Makes sure the machine had enough closed sessions for the comparison to mean something.
        QVERIFY(own.value("closedSessions").toInt() > 100);
        const QJsonObject byItself = typeObject(alone[machine]);
        // Every member but the name must equal the figures of that machine's sessions computed
        // alone.
        for (const QString &key : own.keys()) {
            if (key != QLatin1String("name"))
                QVERIFY2(own.value(key) == byItself.value(key),
                         qPrintable(names.at(machine) + ": " + key));
        }
    }
}

// Sets of sessions with machines of their own, appended, keep each session's and unpaired
// end's machine by name, and a date range keeps them too.
void TestUsageSessions::machinesSurviveAppendAndRange()
{
    UsageSessions first;
    // In first, "a" is machine 0.
    first.addSession(kType, onMachine(&first, "a", "anna", "1", "2024-03-04 08:00", 60));
    UsageSessions second;
    // In second, "b" is registered first and gets 0, and "a" gets 1.
    second.addSession(kType, onMachine(&second, "b", "bo", "2", "2024-03-05 08:00", 60));
    second.addSession(kType, onMachine(&second, "a", "carl", "3", "2024-03-06 08:00", 60));
    second.addUnpairedEnd(kType, at("2024-03-06 09:00"), "dora", "4", second.machineNumber("a"));
    UsageSessions all = first;
    all.append(second);
    // The appended set keeps first's names and adds "b"; second's sessions are renumbered by name.
    QCOMPARE(all.machines(), QStringList({"a", "b"}));
    const auto machineOf = [&](const UsageSessions &set, int index) {
        // A session's machine number is an index into the set's list of names.
        return set.machines().value(set.sessions().value(kType).at(index).machine());
    };
    QCOMPARE(machineOf(all, 0), QStringLiteral("a"));
    QCOMPARE(machineOf(all, 1), QStringLiteral("b"));
    QCOMPARE(machineOf(all, 2), QStringLiteral("a"));
    // The unpaired end had machine 1 in second and now names "a", number 0 in the appended set.
    QCOMPARE(all.unpairedEndMachines().value(kType), QVector<int>({0}));
    // The original is left as it was.
    QCOMPARE(second.sessions().value(kType).at(0).machine(), 0);

    // Only bo's and carl's sessions start between the 5th and the 6th.
    const UsageSessions ranged = all.inDateRange(QDate(2024, 3, 5), QDate(2024, 3, 6));
    // A range keeps the full list of machine names, so the numbers stay valid.
    QCOMPARE(ranged.machines(), all.machines());
    QCOMPARE(ranged.sessionCount(), 2);
    QCOMPARE(machineOf(ranged, 0), QStringLiteral("b"));
    QCOMPARE(machineOf(ranged, 1), QStringLiteral("a"));
    // carl's and dora's machine is still "a".
    QCOMPARE(ranged.unpairedEndMachines().value(kType), QVector<int>({0}));

    // Logs' sessions appended to nothing name no machine.
    UsageSessions logs;
    logs.append(UsageSessions::fromLocationRows(
        {{kType, rows({"In anna 1 2024-03-05 08:00", "Out anna 1 2024-03-05 09:00",
                       "Out bo 2 2024-03-05 10:00"})}}));
    // -1 means no machine, for sessions and unpaired ends alike.
    QVERIFY(!logs.hasMachines());
    QCOMPARE(logs.sessions().value(kType).at(0).machine(), -1);
    QCOMPARE(logs.unpairedEndMachines().value(kType), QVector<int>({-1}));
}

void TestUsageSessions::weekOfSeveralClocksMatchesACount_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<int>("days");
    QTest::addColumn<quint32>("seed");
    // New York's spring change on 10 March, Berlin's on 31 March, both autumn ones a week apart.
    QTest::newRow("three spring weeks") << QDate(2024, 3, 8) << 24 << 3u;
    QTest::newRow("two autumn weeks") << QDate(2024, 10, 24) << 14 << 5u;
    QTest::newRow("one ordinary week, crowded") << QDate(2024, 6, 3) << 7 << 9u;
}

// Sessions of machines on three clocks (two zones and a fixed offset) in one working week:
// each session's minutes in the hour its own clock shows; each clock's average over the
// minutes that hour had on that clock, summed; the most running at once among the sessions
// whose clocks show the same hour. Against a count of every minute, under the zone the test
// runs in, which must change nothing.
void TestUsageSessions::weekOfSeveralClocksMatchesACount()
{
    QFETCH(QDate, first);
    QFETCH(int, days);
    QFETCH(quint32, seed);
    // The third clock is a fixed offset of 5 h 30 min (19800 seconds).
    const QVector<QTimeZone> zones = {QTimeZone("Europe/Berlin"), QTimeZone("America/New_York"),
                                      QTimeZone(5 * 3600 + 1800)};
    UsageSessions all;
    QVector<WallClock> clocks;
    for (const QTimeZone &zone : zones) {
#ifdef Q_OS_WIN
        // Only on Windows may an unknown zone name skip the test; elsewhere it must be known.
        if (!zone.isValid())
            QSKIP("this Windows knows no zone of that name");
#endif
        QVERIFY(zone.isValid());
        clocks << WallClock(zone);
        // Clocks are numbered in the order they are first given.
        QCOMPARE(all.clockNumber(clocks.last()), clocks.size() - 1);
    }
    const QDate last = first.addDays(days - 1);
    // One day of slack on each side in UTC covers every local day in the range on all three
    // clocks.
    const qint64 begin = QDateTime(first, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() - 86400;
    const qint64 end = QDateTime(last.addDays(1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + 86400;
    QRandomGenerator random(seed);
    // 80 sessions for the single week and 40 for the longer ranges.
    const int count = days == 7 ? 80 : 40;
    for (int i = 0; i < count; ++i) {
        // Sessions go to the clocks in turn.
        const int clock = i % zones.size();
        // Starts fall on whole minutes at least 300 minutes before the end, and a stop lies 0 to
        // 299 minutes after its start.
        const qint64 start = begin + 60 * random.bounded(int((end - begin) / 60) - 300);
        const qint64 stop = start + 60 * random.bounded(300);
        // As an archive gives them: each moment on the offset its machine had then.
        const auto moment = [&](qint64 seconds) {
            return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
                .toOffsetFromUtc(
                    zones.at(clock).offsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)));
        };
        UsageSession session(QStringLiteral("u%1").arg(i), QStringLiteral("d"), moment(start),
                             moment(stop));
        session.setClock(clock);
        all.addSession(kType, session);
    }
    const ProductTypeFigures figures = ProductTypeFigures::compute(
        kType, all.sessions().value(kType), 0, first, last, all.clocks());

    // Indexed by clock, day of the week from 0 for Monday, and hour.
    qint64 sessionMinutes[3][7][24] = {};
    qint64 slotMinutes[3][7][24] = {};
    int peak[7][24] = {};
    // Stepping by minutes is exact: every start and stop lies on a whole minute, and each clock's
    // hours begin on whole minutes.
    for (qint64 t = begin; t < end; t += 60) {
        int slotOf[3];
        int levels[3] = {};
        for (int clock = 0; clock < zones.size(); ++clock) {
            const QDateTime wall = QDateTime::fromSecsSinceEpoch(t, zones.at(clock));
            // -1 for a local date outside the range; otherwise day and hour in one number, e.g.
            // Wednesday 14:xx gives 2 × 24 + 14 = 62.
            slotOf[clock] = wall.date() < first || wall.date() > last
                                ? -1
                                : (wall.date().dayOfWeek() - 1) * 24 + wall.time().hour();
        }
        // Number of each clock's sessions running at this minute.
        for (const UsageSession &session : all.sessions().value(kType))
            levels[session.clock()] +=
                session.startSeconds() <= t && t < session.endSeconds() ? 1 : 0;
        for (int clock = 0; clock < zones.size(); ++clock) {
            const int slot = slotOf[clock];
            if (slot < 0)
                continue;
            ++slotMinutes[clock][slot / 24][slot % 24];
            sessionMinutes[clock][slot / 24][slot % 24] += levels[clock];
            // The peak is over all sessions whose clocks show this same day and hour right now.
            int together = 0;
            for (int other = 0; other < zones.size(); ++other)
                together += slotOf[other] == slot ? levels[other] : 0;
            peak[slot / 24][slot % 24] = std::max(peak[slot / 24][slot % 24], together);
        }
    }
    for (int day = 0; day < 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            // Each clock adds its own average over the minutes the hour had on that clock; a clock
            // whose hour never occurred adds nothing.
            double average = 0;
            for (int clock = 0; clock < zones.size(); ++clock) {
                if (slotMinutes[clock][day][hour])
                    average += double(sessionMinutes[clock][day][hour]) /
                               double(slotMinutes[clock][day][hour]);
            }
            QVERIFY(cellMatches(figures.week, day + 1, hour, average, peak[day][hour]));
            // Hundredths are the average rounded half up, with a small margin: 0.125 gives 12.5 +
            // 0.5 = 13.
            QCOMPARE(figures.week.cell(day + 1, hour).hundredths,
                     qint64(std::floor(average * 100 + 0.5 + 1e-9)));
        }
    }
}

PLINTHRA_ZONED_TEST_MAIN(TestUsageSessions)
#include "tst_usagesessions.moc"

void TestUsageSessions::licenceFiguresMatchACountOfEverySecond_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<quint32>("seed");
    // Under TZ=Europe/Berlin these weeks hold the skipped and the repeated hour.
    QTest::newRow("week of the spring change") << QDate(2024, 3, 25) << 7u;
    QTest::newRow("week of the autumn change") << QDate(2024, 10, 21) << 11u;
    QTest::newRow("an ordinary week, crowded") << QDate(2024, 6, 3) << 13u;
}

// The time at each level, the busy time, the licences for each share and the working week,
// against a count of every second of a week (in minutes for the local hour, which changes only
// on whole minutes), under the zone the test runs in.
void TestUsageSessions::licenceFiguresMatchACountOfEverySecond()
{
    QFETCH(QDate, first);
    QFETCH(quint32, seed);
    const QDate last = first.addDays(6);
    // Local midnights, so the loop covers seven local days whatever their length.
    const qint64 begin = QDateTime(first, QTime(0, 0)).toSecsSinceEpoch();
    const qint64 end = QDateTime(last.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
    QRandomGenerator random(seed);
    UsageSessionList sessions;
    // 60 sessions in the crowded week, 25 in the others.
    const int count =
        QTest::currentDataTag() == QLatin1String("an ordinary week, crowded") ? 60 : 25;
    for (int i = 0; i < count; ++i) {
        // Starts lie at least four hours before the end and lengths are below four hours, so every
        // session ends inside the week.
        const qint64 start = begin + random.bounded(int(end - begin - 4 * 3600));
        const qint64 length = random.bounded(4 * 3600);
        sessions << UsageSession(QStringLiteral("u%1").arg(i % 5), QStringLiteral("%1").arg(i % 3),
                                 QDateTime::fromSecsSinceEpoch(start),
                                 QDateTime::fromSecsSinceEpoch(start + length));
    }
    const ProductTypeFigures figures = ProductTypeFigures::compute(kType, sessions, 0, first, last);

    QVector<qint64> atLevel(count + 2, 0);
    double sessionSeconds[7][24] = {};
    qint64 slotSeconds[7][24] = {};
    int peak[7][24] = {};
    QDateTime local;
    for (qint64 t = begin; t < end; ++t) {
        // The local date and hour are read again only on whole minutes, and on the first second.
        if (t == begin || t % 60 == 0)
            local = QDateTime::fromSecsSinceEpoch(t);
        int level = 0;
        for (const UsageSession &session : qAsConst(sessions))
            level += session.startSeconds() <= t && t < session.endSeconds() ? 1 : 0;
        // Seconds spent at each number of running sessions.
        ++atLevel[level];
        const int day = local.date().dayOfWeek() - 1;
        const int hour = local.time().hour();
        ++slotSeconds[day][hour];
        sessionSeconds[day][hour] += level;
        peak[day][hour] = std::max(peak[day][hour], level);
    }
    QVector<qint64> atLeast;
    // From the highest level down, each entry holds the seconds at that level or above; levels
    // never reached at the top are skipped, so the list is as long as the peak. Example: 100 s at
    // level 1 and 30 s at level 2 give [130, 30].
    for (int level = count; level >= 1; --level) {
        const qint64 above = atLeast.isEmpty() ? 0 : atLeast.first();
        if (atLevel[level] + above > 0 || !atLeast.isEmpty())
            atLeast.prepend(atLevel[level] + above);
    }
    QCOMPARE(figures.secondsAtLeast, atLeast);
    QCOMPARE(figures.busySeconds, atLeast.value(0));
    QCOMPARE(figures.secondsAtLeast.size(), figures.peakConcurrent);
    // Licences for a share: the fewest n such that time with more than n running is at most (1 −
    // share) of the busy time. Example: [1000, 40, 5] and share 0.95 give a limit of 50, so 1
    // licence; share 0.99 gives a limit of 10, so 2.
    for (const double share : {0.95, 0.99, 1.0}) {
        int licences = 0;
        while (atLeast.value(licences) > (1.0 - share) * double(atLeast.value(0)))
            ++licences;
        QCOMPARE(figures.licencesFor(share), licences);
    }
    // With share 1.0 the limit is 0, so every level reached needs a licence.
    QCOMPARE(figures.licencesFor(1.0), figures.peakConcurrent);
    for (int day = 0; day < 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            // Mean number running over the seconds that hour had; 0 for an hour that never
            // occurred.
            const double average =
                slotSeconds[day][hour] ? sessionSeconds[day][hour] / slotSeconds[day][hour] : 0;
            QVERIFY(cellMatches(figures.week, day + 1, hour, average, peak[day][hour]));
        }
    }
}

// Each dongle's sessions, hours, users and starts; idle when its last start lies more than the
// idle days before the end of the period's last day.
void TestUsageSessions::donglesAndIdleOnes()
{
    // D-1: anna 2 h and bo 1 h; D-2: bo 2 h across midnight; D-3: carl open; dora has no dongle;
    // D-4: emil without a start.
    const UsageSessionList sessions{
        UsageSession("anna", "D-1", at("2024-03-01 08:00"), at("2024-03-01 10:00")),
        UsageSession("bo", "D-1", at("2024-03-20 08:00"), at("2024-03-20 09:00")),
        UsageSession("bo", "D-2", at("2024-02-28 23:00"), at("2024-02-29 01:00")),
        UsageSession("carl", "D-3", at("2024-03-02 00:00")),
        UsageSession("dora", "", at("2024-03-05 08:00"), at("2024-03-05 09:00")),
        UsageSession("emil", "D-4", QDateTime(), at("2024-03-05 09:00"))};
    UsageSessions all;
    for (const UsageSession &session : sessions)
        all.addSession(kType, session);
    // The period ends with 31 March: 30 days before its end is 1 March, 24:00.
    const UsageSummary summary =
        UsageSummary::compute("DLV", all, QDate(2024, 2, 1), QDate(2024, 3, 31));
    // Dongles by name; dora's session names none and gets no entry.
    const QVector<ProductTypeFigures::Dongle> dongles = summary.productTypes.at(0).perDongle;
    QStringList described;
    for (const ProductTypeFigures::Dongle &dongle : dongles)
        described << QString("%1 %2 %3 %4 %5 %6 %7")
                         .arg(dongle.name)
                         .arg(dongle.closedSessions)
                         .arg(dongle.totalSeconds)
                         .arg(dongle.users)
                         .arg(dongle.firstStart.toString("MM-dd HH:mm"),
                              dongle.lastStart.toString("MM-dd HH:mm"))
                         .arg(dongle.idle ? "idle" : "used");
    // D-3's start at 00:00 on the 2nd is exactly 30 days before the end and not more, so it stays
    // used; D-2's is earlier and idle; D-4 has no start, shows empty times and is idle.
    QCOMPARE(described,
             (QStringList{"D-1 2 10800 2 03-01 08:00 03-20 08:00 used",
                          "D-2 1 7200 1 02-28 23:00 02-28 23:00 idle",
                          "D-3 0 0 1 03-02 00:00 03-02 00:00 used", "D-4 0 0 1   idle"}));
    // Twelve idle days put the limit at 00:00 on the 20th.
    const UsageSummary longer =
        UsageSummary::compute("DLV", all, QDate(2024, 2, 1), QDate(2024, 3, 31), 12);
    // D-1's last start at 08:00 on the 20th is after the limit, so it stays used.
    QCOMPARE(longer.productTypes.at(0).perDongle.at(0).idle, false);
    // Index 2 is D-3, whose start on the 2nd is now too early.
    QCOMPARE(longer.productTypes.at(0).perDongle.at(2).idle, true);
}
