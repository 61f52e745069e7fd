/*
 * Checks the monthly and per-group usage figures against independent recounts, and checks the
 * pattern matching and group-file reading that put users into groups. A seeded generator builds
 * random sessions. These go through ProductTypeFigures::compute or UsageSummary::compute, and each
 * resulting month or group is compared with HandCount::of over the sessions that a plain filter
 * picks out. The trend test builds months with set licence counts, fits LicenceTrend, then fits
 * again by ordinary least squares to confirm the slope, the spread and the month the line passes
 * the licences owned. Pattern tests hold UserGroups::matches against fixed cases and against Qt's
 * wildcards, and GroupFile::parse is checked line by line.
 */
#include "groupfile.h"
#include "handcount.h"
#include "licencetrend.h"
#include "monthfigures.h"
#include "producttypefigures.h"
#include "usagesummary.h"
#include "usergroups.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

namespace {

// Product-type name under which every generated session is counted; groupsMatchACountByHand also
// files the sessions under it before summarising.
const QString kType = QStringLiteral("Suite");

// Sessions of ten users over about three years, many of them overlapping, some across a
// month's end or a change of the clocks, some open.
UsageSessionList generated(quint32 seed, int count)
{
    // A fixed seed gives the same sessions on every run, so a failing month or group can be
    // reproduced.
    QRandomGenerator random(seed);
    UsageSessionList sessions;
    // Starts spread over up to 3 × 365 × 24 hours from this instant, plus a random minute, which
    // covers 2023 to 2025.
    const QDateTime first(QDate(2023, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        // Starts crowd in the last hours of a month's last day, where months meet.
        QDateTime start =
            first.addSecs(qint64(random.bounded(3 * 365 * 24)) * 3600 + 60 * random.bounded(60));
        // Every fourth session is moved to 22:00 on the last day of its month plus up to 239
        // minutes. It can therefore start as late as 01:59 of the next month's first day, which
        // tests how starts on either side of midnight are attributed.
        if (i % 4 == 0) {
            const QDate date = start.date();
            const QDate last(date.year(), date.month(), date.daysInMonth());
            start = QDateTime(last, QTime(22, 0)).addSecs(60 * random.bounded(240));
        }
        // Only ten user names exist, user0 to user9; the group patterns in groupsMatchACountByHand
        // rely on this range.
        const QString user = QStringLiteral("user%1").arg(random.bounded(10));
        // Every seventeenth session (i = 0, 17, 34, …) has no end, so the figures must cope with
        // open sessions. Closed sessions last 0 to 599 minutes, so some last zero seconds.
        if (i % 17 == 0)
            sessions << UsageSession(user, QStringLiteral("1"), start);
        else
            sessions << UsageSession(user, QStringLiteral("1"), start,
                                     start.addSecs(60 * random.bounded(600)));
    }
    return sessions;
}

int monthNumber(const QDate &date)
{
    // A running month count lets two dates compare by month alone; e.g. 2024-02-29 and 2024-02-01
    // both give 2024 × 12 + 1 = 24289.
    return date.year() * 12 + date.month() - 1;
}

// The months a product type's figures count over [first, last].
QVector<MonthFigures> countedMonths(const UsageSessionList &sessions, const QDate &first,
                                    const QDate &last)
{
    // Only the months of the result are used; every caller passes the same fixed remaining
    // arguments.
    return ProductTypeFigures::compute(kType, sessions, 0, first, last, {}, true, nullptr).months;
}

QVector<MonthFigures> monthsOf(const QVector<int> &licences)
{
    QVector<MonthFigures> months;
    for (int at = 0; at < licences.size(); ++at) {
        MonthFigures month;
        // One month per entry, starting January 2024, with only licences99 set; e.g. {1, 2, 3}
        // gives 2024-01 to 2024-03 holding 1, 2 and 3 licences.
        month.month = QDate(2024, 1, 1).addMonths(at);
        month.licences99 = licences.at(at);
        months << month;
    }
    return months;
}

} // namespace

class TestMonthsAndGroups : public QObject
{
    Q_OBJECT

private slots:
    void monthsMatchACountByHand();
    void monthsCoverThePeriodOnly();
    void trendMatchesADirectFit_data();
    void trendMatchesADirectFit();
    void patternsMatch_data();
    void patternsMatch();
    void patternsAgreeWithQtWildcards();
    void firstMatchingPatternWins();
    void groupsMatchACountByHand();
    void groupFileLines_data();
    void groupFileLines();
};

// Each month's figures against a count by hand of the sessions that started in it, on the
// local clock (the test runs under UTC and under Berlin's).
void TestMonthsAndGroups::monthsMatchACountByHand()
{
    // 900 sessions over 2023–2025; the period below spans exactly those 36 months.
    const UsageSessionList sessions = generated(20261214, 900);
    const QDate first(2023, 1, 1);
    const QDate last(2025, 12, 31);
    const QVector<MonthFigures> months = countedMonths(sessions, first, last);
    QCOMPARE(months.size(), 36);
    for (const MonthFigures &month : months) {
        UsageSessionList own;
        for (const UsageSession &session : sessions) {
            // A session belongs to the month its start falls in, whatever its end; this is the
            // same rule that monthsCoverThePeriodOnly shows for a session running into March.
            if (monthNumber(session.start().date()) == monthNumber(month.month))
                own << session;
        }
        const HandCount count = HandCount::of(own);
        // The month as yyyy-MM becomes the failure message, so a mismatch names its month.
        const QByteArray name = month.month.toString("yyyy-MM").toUtf8();
        QVERIFY2(month.closedSessions == count.closedSessions, name);
        QVERIFY2(month.totalSeconds == count.totalSeconds, name);
        QVERIFY2(month.users == count.users, name);
        QVERIFY2(month.peakConcurrent == count.peak, name);
        QVERIFY2(month.licences99 == count.licences99, name);
    }
}

void TestMonthsAndGroups::monthsCoverThePeriodOnly()
{
    // 23:00 on a leap day: the two-hour session ends on 1 March but starts in February.
    const QDateTime start(QDate(2024, 2, 29), QTime(23, 0));
    // One session in the period, one 40 days earlier in January, and one 60 days later on 29
    // April. The last one is past the period's last day, yet it still counts in April.
    const UsageSessionList sessions{
        UsageSession("anna", "1", start, start.addSecs(7200)),
        UsageSession("bo", "1", start.addDays(-40), start.addDays(-40).addSecs(60)),
        UsageSession("carl", "1", start.addDays(60), start.addDays(60).addSecs(60))};
    // From mid-February to mid-April: February, March (empty) and April, and a session that
    // runs into March counts in February, where it started.
    const QVector<MonthFigures> months =
        countedMonths(sessions, QDate(2024, 2, 15), QDate(2024, 4, 15));
    QCOMPARE(months.size(), 3);
    QCOMPARE(months.at(0).month, QDate(2024, 2, 1));
    QCOMPARE(months.at(0).totalSeconds, qint64(7200));
    // 7200 seconds are two hours, read as 200 hundredths of an hour.
    QCOMPARE(months.at(0).hundredthsOfHours(), qint64(200));
    QCOMPARE(months.at(1).closedSessions, 0);
    QCOMPARE(months.at(1).licences99, 0);
    QCOMPARE(months.at(2).users, 1);
    // February is only partly inside 15 February to 15 April; March lies wholly within it.
    QVERIFY(!months.at(0).isWholeWithin(QDate(2024, 2, 15), QDate(2024, 4, 15)));
    QVERIFY(months.at(1).isWholeWithin(QDate(2024, 2, 15), QDate(2024, 4, 15)));
    // An invalid first date gives no months at all.
    QVERIFY(countedMonths(sessions, QDate(), QDate(2024, 4, 15)).isEmpty());
}

void TestMonthsAndGroups::trendMatchesADirectFit_data()
{
    QTest::addColumn<QVector<int>>("licences");
    // The period: from the first month's first day to lastDay of the last month.
    QTest::addColumn<int>("lastDay");
    // Licences owned; -1 marks a count not known, where no passing month may be given.
    QTest::addColumn<int>("owned");
    // The number of months the fit is expected to use; 0 where there are too few.
    QTest::addColumn<int>("fitted");
    QTest::addColumn<bool>("clear");
    // The month the line first reaches owned + 1, as yyyy-MM, or empty where none is expected.
    QTest::addColumn<QString>("passes");

    // Five whole months give no fit. So do six months whose last ends on 29 June: that month is
    // not whole, which leaves five.
    QTest::newRow("five whole months: none")
        << QVector<int>{1, 2, 3, 4, 5} << 31 << 3 << 0 << false << "";
    QTest::newRow("six, the last month cut short: none")
        << QVector<int>{1, 2, 3, 4, 5, 6} << 29 << 3 << 0 << false << "";
    // With the full June the line is y = 1 + x from January. It reaches owned + 1 = 9 at x = 8,
    // which is 2024-09.
    QTest::newRow("one a month, six months")
        << QVector<int>{1, 2, 3, 4, 5, 6} << 30 << 8 << 6 << true << "2024-09";
    QTest::newRow("flat") << QVector<int>{4, 4, 4, 4, 4, 4, 4} << 31 << 3 << 7 << false << "";
    QTest::newRow("falling") << QVector<int>{9, 8, 8, 6, 5, 4} << 30 << 3 << 6 << false << "";
    QTest::newRow("scatter hides the growth")
        << QVector<int>{3, 9, 1, 8, 2, 8} << 30 << 20 << 6 << false << "";
    QTest::newRow("the last twelve of fifteen")
        << QVector<int>{40, 40, 40, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6} << 31 << 10 << 12 << true
        << "2026-01";
    QTest::newRow("owned not known")
        << QVector<int>{1, 2, 3, 4, 5, 6} << 30 << -1 << 6 << true << "";
    // The slope is about 8/42 ≈ 0.19 a month, so from about 10.5 the line needs far beyond three
    // years to pass 40, and no month is expected.
    QTest::newRow("beyond three years")
        << QVector<int>{10, 10, 10, 10, 11, 11, 11, 11} << 31 << 40 << 8 << true << "";
}

// The line against one fitted from the sums of least squares, and the month it passes the
// licences owned against the line followed month by month.
void TestMonthsAndGroups::trendMatchesADirectFit()
{
    QFETCH(QVector<int>, licences);
    QFETCH(int, lastDay);
    QFETCH(int, owned);
    QFETCH(int, fitted);
    QFETCH(bool, clear);
    QFETCH(QString, passes);
    const QVector<MonthFigures> months = monthsOf(licences);
    const QDate lastMonth = months.constLast().month;
    // The period ends on lastDay of the last month, clamped to that month's length.
    const QDate last(lastMonth.year(), lastMonth.month(),
                     std::min(lastDay, lastMonth.daysInMonth()));
    const LicenceTrend trend = LicenceTrend::fit(months, QDate(2024, 1, 1), last, owned);
    QCOMPARE(trend.months, fitted);
    QCOMPARE(trend.growsClearly(), clear);
    QCOMPARE(trend.passesOwned.isValid() ? trend.passesOwned.toString("yyyy-MM") : QString(),
             passes);
    if (fitted == 0)
        return;
    // A last month cut short is dropped from the direct fit, e.g. six months ending 29 June give
    // whole = 5.
    const int whole = last.day() == last.daysInMonth() ? licences.size() : licences.size() - 1;
    double n = fitted;
    double sx = 0;
    double sy = 0;
    double sxy = 0;
    double sxx = 0;
    // x runs from 0 over the last `fitted` whole months, which are the months the trend is
    // expected to use.
    for (int x = 0; x < fitted; ++x) {
        const double y = licences.at(whole - fitted + x);
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += double(x) * x;
    }
    // The least-squares slope (nΣxy − ΣxΣy)/(nΣx² − (Σx)²) and its intercept; for 1..6 these are 1
    // and 1.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    double squares = 0;
    for (int x = 0; x < fitted; ++x) {
        const double off = licences.at(whole - fitted + x) - (intercept + slope * x);
        squares += off * off;
    }
    QVERIFY(std::abs(trend.perMonth - slope) < 1e-9);
    // The spread must equal the root mean square of the residuals, divided by n.
    QVERIFY(std::abs(trend.spread - std::sqrt(squares / n)) < 1e-9);
    if (!passes.isEmpty()) {
        const QDate month = QDate::fromString(passes, "yyyy-MM");
        // Turns the passing month into the fit's x; for 2024-09 in the six-month row, x = 8 − 0 =
        // 8, where the line gives 9.
        const int x = monthNumber(month) - monthNumber(QDate(2024, 1, 1)) - (whole - fitted);
        QVERIFY(intercept + slope * x >= owned + 1);
        // The month before must still fall short of owned + 1. The check is waived when the
        // passing month is the one right after the last month.
        QVERIFY(intercept + slope * (x - 1) < owned + 1 || month == lastMonth.addMonths(1));
    }
}

void TestMonthsAndGroups::patternsMatch_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    // The rows show these rules: * takes any run, including none; ? takes exactly one character; a
    // dot and a backslash are literal; case is ignored, also beyond ASCII; and the pattern must
    // cover the whole name.
    QTest::newRow("a name") << "anna"
                            << "anna" << true;
    QTest::newRow("case does not count") << "ANNA"
                                         << "Anna" << true;
    QTest::newRow("a name is whole") << "anna"
                                     << "annabel" << false;
    QTest::newRow("a domain") << "*@design.example"
                              << "jo@Design.Example" << true;
    QTest::newRow("another domain") << "*@design.example"
                                    << "jo@design.example.org" << false;
    QTest::newRow("a prefix") << "j.*"
                              << "j.smith" << true;
    QTest::newRow("a dot is a dot") << "j.*"
                                    << "jxsmith" << false;
    QTest::newRow("star takes nothing") << "j.*"
                                        << "j." << true;
    QTest::newRow("one character") << "u?"
                                   << "u7" << true;
    QTest::newRow("one character, not two") << "u?"
                                            << "u17" << false;
    // The first star must give characters back so that the final b lands on the name's last
    // character.
    QTest::newRow("stars that go back") << "*a*b"
                                        << "aaab_ab" << true;
    QTest::newRow("stars that fail") << "*a*b"
                                     << "aaaba" << false;
    QTest::newRow("a domain account") << "ACME\\*"
                                      << "acme\\jo" << true;
    QTest::newRow("the empty name") << "*"
                                    << "" << true;
    QTest::newRow("non-ASCII case") << "\u00c4rzte*"
                                    << "\u00e4rzte-team" << true;
}

void TestMonthsAndGroups::patternsMatch()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(UserGroups::matches(pattern, name), matches);
}

// On patterns of the characters both know, the matcher agrees with Qt's wildcards.
void TestMonthsAndGroups::patternsAgreeWithQtWildcards()
{
    QRandomGenerator random(4242);
    // Only characters that both matchers read alike: letters in two cases, * and ?.
    const QString letters = QStringLiteral("abAB*?");
    for (int round = 0; round < 3000; ++round) {
        QString pattern;
        QString name;
        // Patterns have 1 to 6 characters; names have 0 to 7 and use only the four letters.
        for (int i = int(random.bounded(6)); i >= 0; --i)
            pattern += letters.at(int(random.bounded(letters.size())));
        for (int i = int(random.bounded(8)); i > 0; --i)
            name += letters.at(int(random.bounded(4)));
        // Qt's wildcard conversion is anchored to the whole name, matching the rule that a pattern
        // covers the whole name.
        const QRegularExpression qt(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(UserGroups::matches(pattern, name) == qt.match(name).hasMatch(),
                 qPrintable(pattern + " " + name));
    }
}

void TestMonthsAndGroups::firstMatchingPatternWins()
{
    // Rules are tried in the order given. The third rule's name is also caught by j.*, so that
    // group never wins. Group names are listed in first-appearance order without repeats, with (no
    // group) last.
    const UserGroups groups({{"j.*", "Engineering"},
                             {"*@design.example", "Design"},
                             {"j.doe@design.example", "Design leads"},
                             {"nobody", "Engineering"}});
    QCOMPARE(groups.groupNames(),
             (QStringList{"Engineering", "Design", "Design leads", "(no group)"}));
    // Matched whatever its case by j.*, the first rule, so index 0.
    QCOMPARE(groups.groupOf("J.Doe@design.example"), 0);
    QCOMPARE(groups.groupOf("ann@design.example"), 1);
    // A name that no rule matches gets the index of the (no group) entry.
    QCOMPARE(groups.groupOf("carl"), 3);
    // Only patterns that none of the given names matches are returned: j.x and the domain address
    // cover the first two rules.
    QCOMPARE(groups.patternsMatchingNone({"carl", "j.x", "ann@design.example"}),
             (QStringList{"j.doe@design.example", "nobody"}));
}

// Each group's figures against a count by hand of its users' sessions, and its place by hours.
void TestMonthsAndGroups::groupsMatchACountByHand()
{
    const UsageSessionList sessions = generated(777, 400);
    UsageSessions all;
    all.addSessions(kType, sessions);
    // user[5] matches no generated name, because [ is literal. user? catches every name not taken
    // by user1 or user3, which shadows user0. Neither Never nor Shadowed gets sessions, though
    // user0 still matches its own pattern.
    const UserGroups groups({{"user1", "Odd"},
                             {"user3", "Odd"},
                             {"user[5]", "Never"},
                             {"user?", "Rest"},
                             {"user0", "Shadowed"}});
    const UsageSummary summary =
        UsageSummary::compute("DLV", all, QDate(), QDate(), 30, {}, groups);
    const QVector<ProductTypeFigures::Group> perGroup = summary.productTypes.at(0).perGroup;
    // Only the two groups that received sessions appear.
    QCOMPARE(perGroup.size(), 2);
    QStringList names;
    for (const ProductTypeFigures::Group &group : perGroup) {
        names << group.name;
        UsageSessionList own;
        for (const UsageSession &session : sessions) {
            // Odd holds user1 and user3; Rest holds the other eight users.
            const bool odd = session.userName() == "user1" || session.userName() == "user3";
            if (odd == (group.name == "Odd"))
                own << session;
        }
        const HandCount count = HandCount::of(own);
        QCOMPARE(group.closedSessions, count.closedSessions);
        QCOMPARE(group.totalSeconds, count.totalSeconds);
        QCOMPARE(group.users, count.users);
        QCOMPARE(group.peakConcurrent, count.peak);
        QCOMPARE(group.licences99, count.licences99);
    }
    QCOMPARE(names, (QStringList{"Rest", "Odd"}));
    // Groups are ordered by total hours, most first.
    QVERIFY(perGroup.at(0).totalSeconds >= perGroup.at(1).totalSeconds);
    // user0's pattern matches a user even though it wins no one, so only user[5] counts as
    // matching none.
    QCOMPARE(summary.patternsMatchingNone, (QStringList{"user[5]"}));
}

void TestMonthsAndGroups::groupFileLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<int>("problems");
    // CRLF line ends are accepted, and the rules keep their file order.
    QTest::newRow("in file order")
        << "[Groups]\r\n*@design.example = Design\r\nj.* = Engineering\r\n"
        << QStringList{"*@design.example=Design", "j.*=Engineering"} << 0;
    // The section name matches in lower case too. Lines starting with ; or # and blank lines are
    // skipped, and blanks around pattern and group are trimmed.
    QTest::newRow("comments and blanks")
        << "; sites\n\n[groups]\n# a note\n  anna   =  Sales team  \n"
        << QStringList{"anna=Sales team"} << 0;
    // Three problems: a line with no =, one with no pattern, and one with no group.
    QTest::newRow("a line that is no rule") << "[Groups]\nanna\n= Sales\nbo =\ncarl = Sales\n"
                                            << QStringList{"carl=Sales"} << 3;
    // Rules before any section and inside another section are each a problem, not a rule.
    QTest::newRow("outside [Groups]")
        << "anna = Sales\n[Other]\nbo = Sales\n[Groups]\ncarl = Sales\n"
        << QStringList{"carl=Sales"} << 2;
    // Only the first = splits pattern from group.
    QTest::newRow("an equals sign in the group") << "[Groups]\nanna = R=D\n"
                                                 << QStringList{"anna=R=D"} << 0;
}

void TestMonthsAndGroups::groupFileLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rules);
    QFETCH(int, problems);
    const GroupFile file = GroupFile::parse("Groups.ini", text);
    QStringList read;
    for (const GroupFile::Rule &rule : file.rules())
        read << rule.pattern + "=" + rule.group;
    QCOMPARE(read, rules);
    QCOMPARE(file.problems().size(), problems);
}

QTEST_GUILESS_MAIN(TestMonthsAndGroups)
#include "tst_monthsandgroups.moc"
