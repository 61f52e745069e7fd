// Times what the months, the trend and the groups add to a product type's figures: ten years of
// one product type, 10,000 users and 10,000,000 sessions (as many as given) on two machines, as
// an archive hands them over, with a Groups.ini of a dozen patterns; and the peak memory they
// add. The figures are counted three times, without them, with the months, with both.
//
//   bench_trend [sessions]

#include "benchlogs.h"
#include "licencetrend.h"
#include "localtimezone.h"
#include "producttypefigures.h"
#include "usagesummary.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// The process's peak resident memory so far, in MB (Linux).
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    LocalTimeZone::pin();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 10000000;

    const QString type = QStringLiteral("Suite");
    UsageSessions sessions;
    const int machines[] = {sessions.machineNumber(QStringLiteral("ws-north")),
                            sessions.machineNumber(QStringLiteral("ws-south"))};
    QVector<QString> users;
    for (int user = 0; user < 10000; ++user)
        users << (user % 3 ? QStringLiteral("user%1@design.example").arg(user)
                           : QStringLiteral("j.user%1").arg(user));
    quint32 state = 7;
    auto next = [&state](quint32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    UsageSessionList list;
    list.reserve(count);
    const QDateTime first(QDate(2015, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        const QDateTime start = first.addSecs(qint64(next(3650)) * 86400 + 7 * 3600 + next(43200));
        UsageSession session(users.at(int(next(10000))), QString::number(next(2000)), start,
                             start.addSecs(60 + next(4 * 3600)));
        session.setMachine(machines[i % 2]);
        list << session;
    }
    sessions.addSessions(type, list);
    list = UsageSessionList();
    sessions.orderByStart();
    const double before = peakMegabytes();

    const QDate from(2015, 1, 1);
    const QDate to(2024, 12, 31);
    const UsageSessionList &site = sessions.sessions().value(type);
    // The product type's figures as the summary counts them, without the months and the groups,
    // with the months (and the trend fitted to them), and with the groups as well.
    ProductTypeFigures plain;
    const double plainSeconds = bestSeconds(
        [&] {
            plain = ProductTypeFigures::compute(type, site, 0, from, to, sessions.clocks(), false,
                                                nullptr);
        },
        1);
    const double plainPeak = peakMegabytes();
    ProductTypeFigures withMonths;
    const double monthSeconds = bestSeconds(
        [&] {
            withMonths = ProductTypeFigures::compute(type, site, 0, from, to, sessions.clocks(),
                                                     true, nullptr);
            withMonths.trend = LicenceTrend::fit(withMonths.months, from, to, 40);
        },
        1);
    QVector<UserGroups::Rule> rules;
    for (int rule = 0; rule < 12; ++rule)
        rules << UserGroups::Rule{QStringLiteral("user%1*@design.example").arg(rule + 1),
                                  QStringLiteral("Team %1").arg(rule % 6)};
    rules << UserGroups::Rule{QStringLiteral("j.*"), QStringLiteral("Engineering")};
    const UserGroups groups(rules);
    ProductTypeFigures withGroups;
    const double groupSeconds = bestSeconds(
        [&] {
            withGroups = ProductTypeFigures::compute(type, site, 0, from, to, sessions.clocks(),
                                                     true, &groups);
            withGroups.trend = LicenceTrend::fit(withGroups.months, from, to, 40);
        },
        1);
    const double partsPeak = peakMegabytes();
    // The whole summary, with each machine's figures too.
    UsageSummary summary;
    const double summarySeconds = bestSeconds(
        [&] {
            summary =
                UsageSummary::compute(QStringLiteral("SITE"), sessions, from, to, 30, {}, groups);
        },
        1);
    const double after = peakMegabytes();
    std::printf("%d sessions of %d users over ten years on two machines: %.0f MB\n",
                sessions.sessionCount(), int(users.size()), before);
    std::printf("the type's figures without months and groups: %.3f s (peak %.0f MB)\n",
                plainSeconds, plainPeak);
    std::printf("  with %d months and the trend (%d months fitted, %.3f a month): %.3f s, so "
                "+%.3f s\n",
                int(withMonths.months.size()), withMonths.trend.months, withMonths.trend.perMonth,
                monthSeconds, monthSeconds - plainSeconds);
    std::printf("  with the months and %d groups: %.3f s, so months and groups add %.3f s "
                "(peak %.0f MB, +%.0f MB)\n",
                int(withGroups.perGroup.size()), groupSeconds, groupSeconds - plainSeconds,
                partsPeak, partsPeak - plainPeak);
    std::printf("the whole summary with each machine's figures: %.3f s (peak %.0f MB, +%.0f MB "
                "over the sessions)\n",
                summarySeconds, after, after - before);
    return 0;
}
