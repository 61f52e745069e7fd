// Time and peak memory of the usage archive.
//   bench_archive ingest TARGET [sessions]   first ingest, then the same logs again
//   bench_archive history TARGET [sessions]  fills TARGET with ten years of sessions (unless
//                                            it holds them already), then times a one-month
//                                            load and summary and prints the query plan
//   bench_archive year TARGET [sessions]     fills TARGET with one year of sessions of four
//                                            machines (unless it holds them already), then
//                                            times that year's summary JSON, as
//                                            --from-archive --no-report --summary-json makes it
// TARGET is an SQLite file or a postgresql:// URL of an empty database (password from
// PGPASSWORD). Run each in a process of its own so the peak memory belongs to that run.

#include "localtimezone.h"
#include "summaryjsonwriter.h"
#include "usagearchive.h"
#include "usagesummary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

namespace {

const QString kProduct = QStringLiteral("BENCH");
const QDateTime kFirst(QDate(2015, 1, 1), QTime(8, 0));
const qint64 kTenYears = qint64(3653) * 24 * 3600;
const QDateTime kYearFirst(QDate(2024, 1, 1), QTime(0, 0));
const qint64 kYear = qint64(366) * 24 * 3600;

long peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// count sessions from number first on, spread evenly over span seconds from begin of total
// sessions, one hour each, over a few product types, users and dongles; every thousandth still
// open.
UsageArchive::LocationSessions makeLocation(const QString &location, qint64 first, int count,
                                            qint64 total, const QDateTime &begin = kFirst,
                                            qint64 span = kTenYears)
{
    UsageSessions sessions;
    const QStringList types = {QStringLiteral("Standard"), QStringLiteral("Professional"),
                               QStringLiteral("Viewer")};
    for (qint64 number = first; number < first + count; ++number) {
        const QDateTime start = begin.addSecs(number * span / total);
        const QString user = QStringLiteral("user%1@example.com").arg(number % 211);
        const QString dongle = QStringLiteral("D%1").arg(100000 + number % 53);
        const QString &type = types.at(int(number % types.size()));
        if (number % 1000 == 999)
            sessions.addSession(type, UsageSession(user, dongle, start));
        else
            sessions.addSession(type, UsageSession(user, dongle, start, start.addSecs(3600)));
    }
    return {qMakePair(location, sessions)};
}

double timed(const std::function<bool()> &step, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = step();
    return timer.elapsed() / 1000.0;
}

// Fills the archive with total sessions of 2024 from four machines, unless it holds some.
bool fillYear(UsageArchive &archive, qint64 total, QTextStream &out)
{
    QVector<UsageArchive::MachineShare> shares;
    if (!archive.listing(&shares))
        return false;
    if (!shares.isEmpty())
        return true;
    const qint64 share = (total + 3) / 4;
    bool ok = true;
    const double filled = timed(
        [&] {
            for (qint64 first = 0; first < total; first += share) {
                const int count = int(qMin<qint64>(share, total - first));
                if (!archive.ingest(
                        QStringLiteral("ws%1").arg(first / share), kProduct,
                        makeLocation("bench/usage.csv", first, count, total, kYearFirst, kYear)))
                    return false;
            }
            return true;
        },
        &ok);
    out << "filled with " << total << " sessions of 2024 in " << filled << " s\n";
    return ok;
}

// The year's summary JSON as the command line makes it from an archive: the sessions loaded and
// the rows counted (nothing prints them), the figures, the JSON.
int yearSummary(const QString &target, qint64 total, QTextStream &out)
{
    UsageArchive archive;
    if (!archive.open(target) || !fillYear(archive, total, out)) {
        out << archive.errorText() << "\n";
        return 1;
    }
    const QDate from(2024, 1, 1);
    const QDate to(2024, 12, 31);
    UsageSessions sessions;
    QMap<QString, int> rows;
    QByteArray json;
    double loaded = 0;
    bool ok = true;
    const double all = timed(
        [&] {
            QElapsedTimer step;
            step.start();
            if (!archive.load(kProduct, from, to, &sessions, nullptr, &rows))
                return false;
            loaded = step.elapsed() / 1000.0;
            json = SummaryJsonWriter::toJson(UsageSummary::compute(kProduct, sessions, from, to));
            return true;
        },
        &ok);
    if (!ok) {
        out << archive.errorText() << "\n";
        return 1;
    }
    out << "2024: " << sessions.sessionCount() << " sessions loaded in " << loaded
        << " s, summary JSON (" << json.size() << " bytes) in " << all << " s; peak resident "
        << "memory " << peakResidentMiB() << " MiB\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // As the programs do: the zone is looked up once, not on every moment.
    LocalTimeZone::pin();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() < 3 || !QStringList{"ingest", "history", "year"}.contains(args.at(1))) {
        out << "usage: bench_archive ingest|history|year TARGET [sessions]\n";
        return 64;
    }
    const bool history = args.at(1) == "history";
    const bool year = args.at(1) == "year";
    const QString target = args.at(2);
    const qint64 total = args.size() > 3 ? args.at(3).toLongLong() : history ? 10000000 : 1000000;
    if (year)
        return yearSummary(target, total, out);

    UsageArchive archive;
    if (!archive.open(target)) {
        out << archive.errorText() << "\n";
        return 1;
    }
    bool ok = true;
    if (!history) {
        const UsageArchive::LocationSessions logs =
            makeLocation(QStringLiteral("bench/usage.csv"), 0, int(total), total);
        out << "sessions in memory: peak " << peakResidentMiB() << " MiB\n";
        const double first = timed([&] { return archive.ingest("ws1", kProduct, logs); }, &ok);
        out << "first ingest of " << total << " sessions: " << first << " s\n";
        const double again = timed([&] { return archive.ingest("ws1", kProduct, logs); }, &ok);
        out << "re-ingest of the same sessions: " << again << " s\n";
        out << "peak resident memory: " << peakResidentMiB() << " MiB\n";
        if (!ok)
            out << archive.errorText() << "\n";
        return ok ? 0 : 1;
    }

    QVector<UsageArchive::MachineShare> shares;
    archive.listing(&shares);
    if (shares.isEmpty()) {
        // A million at a time, as ten machines' logs, so memory stays that of one million.
        const int chunk = 1000000;
        const double filled = timed(
            [&] {
                for (qint64 first = 0; first < total; first += chunk) {
                    const int count = int(qMin<qint64>(chunk, total - first));
                    if (!archive.ingest(QStringLiteral("ws%1").arg(first / chunk), kProduct,
                                        makeLocation("bench/usage.csv", first, count, total)))
                        return false;
                }
                return true;
            },
            &ok);
        out << "filled with " << total << " sessions in " << filled << " s\n";
        if (!ok) {
            out << archive.errorText() << "\n";
            return 1;
        }
    }
    const QDate from(2020, 6, 1);
    const QDate to(2020, 6, 30);
    out << "query plan for " << from.toString(Qt::ISODate) << " to " << to.toString(Qt::ISODate)
        << ":\n";
    for (const QString &line : archive.queryPlan(kProduct, from, to))
        out << "    " << line << "\n";
    UsageSessions sessions;
    UsageTable rows;
    UsageSummary summary;
    const double month = timed(
        [&] {
            if (!archive.load(kProduct, from, to, &sessions, &rows))
                return false;
            summary = UsageSummary::compute(kProduct, sessions, from, to);
            return true;
        },
        &ok);
    out << "one month: " << sessions.sessionCount() << " sessions loaded and summed up in " << month
        << " s; peak resident memory " << peakResidentMiB() << " MiB\n";
    if (!ok)
        out << archive.errorText() << "\n";
    return ok ? 0 : 1;
}
