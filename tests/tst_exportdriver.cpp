/*
 * Checks how ExportDriver turns product configurations into log locations, reads each location
 * through the reader registered for the product code, merges the tables and orders rows by time.
 * Most tests write a temporary ProductConfig.ini, build a ProductConfigStore over it and a
 * ReaderRegistry holding a CannedReader, call collectUsage, and then inspect both the paths the
 * reader was asked for and the merged table. Other tests call the static logLocation, merge and
 * orderByTime directly. Others drive a whole export through ExportSite to watch its progress,
 * check that the configured report header reaches the PDF, and check how ExportOutcome shows
 * paths.
 */
#include "exportdriver.h"
#include "exportoutcome.h"
#include "exportsite.h"
#include "loggedmessages.h"
#include "pdfreader.h"
#include "productconfigstore.h"
#include "prxfilereader.h"
#include "readerregistry.h"
#include "sortkey.h"
#include "testsupport.h"
#include "timeorder.h"
#include "usagereportwriter.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <limits>

namespace {

// Public documents folder handed to the driver; every location the tests expect starts with it, as
// in "/pub/Maker/Tool/x64/a.log".
const QString kPublic = QStringLiteral("/pub");

// Answers every location with the table prepared for it and remembers what it was asked.
class CannedReader : public IFileReader
{
public:
    // Records the path before the lookup, so a test sees every call, including calls for locations
    // that have no table; a path without a table yields an empty table from QMap::value.
    LocationRead readLocation(const QString &path) override
    {
        asked << path;
        LocationRead read;
        read.table = tables.value(path);
        return read;
    }

    // Keyed by the full location exactly as the driver builds it, kPublic prefix included.
    QMap<QString, UsageTable> tables;
    // Kept in call order with duplicates, so a location read twice shows up twice.
    QStringList asked;
};

// Every row gets the same second field and, by default, the same action, so rows differ only by
// user and time; the user name then identifies a row after ordering.
UsageRecord row(const QString &user, const QDateTime &when, const QString &action = "In")
{
    return UsageRecord(user, QStringLiteral("42"), when, action);
}

// Qt::ISODateWithMs keeps fractions of a second, so "2024-03-05T12:00:00.900" lies 900 ms after
// the whole second.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// Turns rows into their user names in order, so a test can compare order as a plain string list.
QStringList users(const UsageRecordList &rows)
{
    QStringList names;
    for (const UsageRecord &record : rows)
        names << record.userName();
    return names;
}

// A configuration file with the given text in a folder that lives as long as the test.
class ConfigFixture
{
public:
    // m_folder is constructed before this body runs, so path() already names a real folder; the
    // folder and the file go away with the fixture, so a store over it must not outlive it.
    explicit ConfigFixture(const QByteArray &ini) { TestSupport::writeFile(path(), ini); }
    QString path() const { return m_folder.path() + QStringLiteral("/ProductConfig.ini"); }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

// PRX lists Main and Second, which differ in platform and log name and so give two locations,
// ".../x64/a.log" and ".../x86/b.log"; ABC is configured, but no test registers a reader for it.
const QByteArray kTwoConfigs = "[PRODUCT]\n"
                               "products=PRX|ABC\n"
                               "[PRX]\n"
                               "configs=Main|Second\n"
                               "[ABC]\n"
                               "configs=Main\n"
                               "[Main]\n"
                               "Company=Maker\nproduct=Tool\nPlatform_Code=x64\nlog_name=a.log\n"
                               "[Second]\n"
                               "Company=Maker\nproduct=Tool\nPlatform_Code=x86\nlog_name=b.log\n";

} // namespace

// QTEST_MAIN runs these slots in the order declared; each _data slot supplies the rows for the
// slot of the same name.
class TestExportDriver : public QObject
{
    Q_OBJECT

private slots:
    void largeLogTellsHowFarItIs();
    void outcomeShowsNativePaths_data();
    void outcomeShowsNativePaths();
    void logLocation_data();
    void logLocation();
    void readsEveryConfigurationWithOneReader();
    void readsEachLocationOnce_data();
    void readsEachLocationOnce();
    void mergesAndOrdersByTime();
    void keepsKeyWithEmptyList();
    void mergeByMoveSameAsByCopy();
    void orderInPlaceSameAsStableSort();
    void unknownCodeReadsNothing();
    void canExport_data();
    void canExport();
    void reportCarriesConfiguredHeader();
    void readingTwiceReadsAfresh();
};

// A log of many megabytes is one step among the logs: its reading tells how far it is, block by
// block, up to its whole size, so that the window's bar moves while it is read.
void TestExportDriver::largeLogTellsHowFarItIs()
{
    // Each line takes about 50 bytes, so 120000 lines come to roughly 6 MB, enough for the reading
    // to report progress several times.
    QByteArray log;
    for (int line = 0; line < 120000; ++line)
        log += "user" + QByteArray::number(line % 97) +
               ",4711,Suite,2024-03-05 08:00,"
               "2024-03-05 09:00\n";
    const ExportSite site(log);
    QVector<qint64> read;
    qint64 size = 0;
    ExportRequest request;
    // Without a report, only the reading and the CSV written to csvPath remain.
    request.report = false;
    request.csvPath = site.out() + "/rows.csv";
    const ExportOutcome outcome = site.run(request, [&](const ExportJob::Progress &step) {
        // Only reading steps that know the total size count; steps of other stages and steps with
        // a byte total of 0 are skipped.
        if (step.stage != ExportJob::Progress::Reading || step.bytes == 0)
            return;
        // The site has one configuration, so every reading step is for the first log.
        QCOMPARE(step.current, 1);
        read << step.bytesRead;
        size = step.bytes;
    });
    QVERIFY(outcome.succeeded());
    QCOMPARE(size, qint64(log.size()));
    // At least three reports show that progress comes in blocks and not only at the start and the
    // end.
    QVERIFY2(read.size() >= 3, qPrintable(QString::number(read.size())));
    QVERIFY(std::is_sorted(read.cbegin(), read.cend()));
    // The last report must reach the whole size, so the bar ends full.
    QCOMPARE(read.last(), size);
}

void TestExportDriver::logLocation_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("logName");
    QTest::addColumn<QString>("expected");
    // The members are joined with "/" and nothing else: empty members still leave their separators
    // ("///x"), and separators inside members are kept, so "A/" + "/" + "\\B" gives "A//\\B".
    QTest::newRow("all set") << "Maker"
                             << "Tool"
                             << "x64"
                             << "run.log"
                             << "Maker/Tool/x64/run.log";
    QTest::newRow("empty members") << ""
                                   << ""
                                   << ""
                                   << "x"
                                   << "///x";
    QTest::newRow("separators kept") << "A/"
                                     << "\\B"
                                     << "C"
                                     << "D/"
                                     << "A//\\B/C/D/";
}

void TestExportDriver::logLocation()
{
    QFETCH(QString, company);
    QFETCH(QString, product);
    QFETCH(QString, platform);
    QFETCH(QString, logName);
    QFETCH(QString, expected);
    // The aggregate order is company, product, platform, log name.
    const ProductConfigStruct config{company, product, platform, logName};
    QCOMPARE(ExportDriver::logLocation(config), expected);
}

void TestExportDriver::readsEveryConfigurationWithOneReader()
{
    // Bare sets only log_name, so its other members are empty and its location is "/pub" + "/" +
    // "///x" = "/pub////x".
    const ConfigFixture ini(
        "[PRODUCT]\nproducts=PRX\n[PRX]\nconfigs=Main|Bare\n"
        "[Main]\nCompany=Maker\nproduct=Tool\nPlatform_Code=x64\nlog_name=a.log\n"
        "[Bare]\nlog_name=x\n");
    const ProductConfigStore store(ini.path());
    ReaderRegistry registry;
    QSharedPointer<CannedReader> reader(new CannedReader);
    registry.registerReader(QStringLiteral("PRX"), reader);

    bool hasReader = false;
    // hasReader reports whether a reader is registered for the code; the locations are asked in
    // the order of the configs list.
    ExportDriver(store, registry, kPublic).collectUsage(QStringLiteral("PRX"), &hasReader);
    QVERIFY(hasReader);
    QCOMPARE(reader->asked, QStringList({"/pub/Maker/Tool/x64/a.log", "/pub////x"}));

    // Without a public documents folder every location starts with the separator.
    reader->asked.clear();
    // The hasReader argument is left out; with an empty public folder, "" + "/" + "///x" gives
    // "////x".
    ExportDriver(store, registry, QString()).collectUsage(QStringLiteral("PRX"));
    QCOMPARE(reader->asked, QStringList({"/Maker/Tool/x64/a.log", "////x"}));
}

void TestExportDriver::readsEachLocationOnce_data()
{
    QTest::addColumn<QByteArray>("configs");
    QTest::addColumn<QStringList>("asked");
    // Same has Main's members, so both names lead to location a.
    const QString a = QStringLiteral("/pub/Maker/Tool/x64/a.log");
    const QString b = QStringLiteral("/pub/Maker/Tool/x86/b.log");
    QTest::newRow("one configuration listed twice") << QByteArray("Main|Main") << QStringList{a};
    QTest::newRow("two names for one location") << QByteArray("Main|Same") << QStringList{a};
    // Five names but only two locations, asked in the order they are first seen.
    QTest::newRow("listed again later")
        << QByteArray("Main|Second|Same|Main|Second") << QStringList{a, b};
}

// The same location listed twice used to be read twice, and every one of its rows counted
// twice.
void TestExportDriver::readsEachLocationOnce()
{
    QFETCH(QByteArray, configs);
    QFETCH(QStringList, asked);
    // The appended [PRX] section carries the row's configs list; the expectations rely on the
    // store using this list, because Main|Second from kTwoConfigs would also ask for b.
    const ConfigFixture ini(kTwoConfigs +
                            "[Same]\nCompany=Maker\nproduct=Tool\n"
                            "Platform_Code=x64\nlog_name=a.log\n"
                            "[PRX]\nconfigs=" +
                            configs + "\n");
    const ProductConfigStore store(ini.path());
    ReaderRegistry registry;
    QSharedPointer<CannedReader> reader(new CannedReader);
    registry.registerReader(QStringLiteral("PRX"), reader);
    // Only location a has rows: one row under K. A second read of a would show up in the merged
    // list as a second copy of the same name.
    reader->tables["/pub/Maker/Tool/x64/a.log"][QStringLiteral("K")]
        << row("anna", at("2024-03-05T08:00:00"));
    UsageSessions sessions;
    // A sessions table is passed as the third argument; this test checks only the locations asked
    // and the merged rows.
    const UsageTable merged =
        ExportDriver(store, registry, kPublic).collectUsage("PRX", nullptr, &sessions);
    QCOMPARE(reader->asked, asked);
    QCOMPARE(users(merged.value("K")), QStringList{"anna"});
}

void TestExportDriver::mergesAndOrdersByTime()
{
    const ConfigFixture ini(kTwoConfigs);
    const ProductConfigStore store(ini.path());
    ReaderRegistry registry;
    QSharedPointer<CannedReader> reader(new CannedReader);
    registry.registerReader(QStringLiteral("PRX"), reader);

    // a.log is read before b.log, so its rows come first in the merged list; its invalid row lies
    // between two valid ones.
    UsageTable first;
    first[QStringLiteral("K")] << row("k-late", at("2024-03-05T12:00:00"))
                               << row("k-invalid", QDateTime())
                               << row("k-early", at("2024-03-05T08:00:00"));
    first[QStringLiteral("L")] << row("l-late", at("2024-03-06T00:00:00"));
    UsageTable second;
    // 12:00:00.900 falls in the same second as k-late's 12:00:00, and the years 1969 and 2107 lie
    // outside the range of the 32-bit keys.
    second[QStringLiteral("K")] << row("k-middle", at("2024-03-05T10:00:00"))
                                << row("k-same-second", at("2024-03-05T12:00:00.900"))
                                << row("k-before-1970", at("1969-12-31T00:00:00"))
                                << row("k-after-2106", at("2107-01-01T00:00:00"));
    second[QStringLiteral("L")] << row("l-early", at("2024-03-01T00:00:00"));
    reader->tables.insert("/pub/Maker/Tool/x64/a.log", first);
    reader->tables.insert("/pub/Maker/Tool/x86/b.log", second);

    // With two locations, collectUsage merges both tables before it orders each list.
    const UsageTable merged = ExportDriver(store, registry, kPublic).collectUsage("PRX");
    // QMap keeps its keys sorted, so the order K, L does not depend on reading order.
    QCOMPARE(merged.keys(), QStringList({"K", "L"}));
    // Equal seconds keep their merged order, whatever the year; invalid date-times go last.
    QCOMPARE(users(merged.value("K")),
             QStringList({"k-before-1970", "k-early", "k-middle", "k-late", "k-same-second",
                          "k-after-2106", "k-invalid"}));
    QCOMPARE(users(merged.value("L")), QStringList({"l-early", "l-late"}));
}

void TestExportDriver::keepsKeyWithEmptyList()
{
    // B already holds one row before the merge.
    UsageTable merged;
    merged[QStringLiteral("B")] << row("b", at("2024-03-05T12:00:00"));
    UsageTable part;
    part[QStringLiteral("A")] = UsageRecordList();
    part[QStringLiteral("B")] = UsageRecordList();
    // Merging empty lists still creates key A, and it neither clears nor changes B's existing row.
    ExportDriver::merge(merged, part);
    QCOMPARE(merged.keys(), QStringList({"A", "B"}));
    QVERIFY(merged.value("A").isEmpty());
    QCOMPARE(users(merged.value("B")), QStringList{"b"});
}

// Parts of several keys, some empty, some new to the merged table.
void TestExportDriver::mergeByMoveSameAsByCopy()
{
    // Part p holds keys K0..Kp with (p+k)%3*2 rows each: p=0,k=0 gives an empty list, and p=1,k=0
    // gives 2 rows. The times are offset by (p*7+r*5)%11 seconds.
    QVector<UsageTable> parts(4);
    for (int p = 0; p < parts.size(); ++p) {
        for (int k = 0; k <= p; ++k) {
            UsageRecordList &rows = parts[p][QStringLiteral("K%1").arg(k)];
            for (int r = 0; r < (p + k) % 3 * 2; ++r)
                rows << row(QStringLiteral("p%1k%2r%3").arg(p).arg(k).arg(r),
                            at("2024-03-05T12:00:00").addSecs((p * 7 + r * 5) % 11));
        }
    }
    UsageTable byCopy;
    UsageTable byMove;
    for (const UsageTable &part : parts) {
        ExportDriver::merge(byCopy, part);
        // Passing a temporary copy makes the argument an rvalue, so merge may take over its rows;
        // the result must match the merge that copies.
        ExportDriver::merge(byMove, UsageTable(part));
    }
    QCOMPARE(TestSupport::describe(byMove), TestSupport::describe(byCopy));
    // Guards the comparison: the merged tables are not both empty.
    QVERIFY(TestSupport::describe(byCopy).size() > 10);
}

// The rows are put in order in place, cycle by cycle; any permutation must come out as the
// plain stable sort by seconds since the epoch gives it, invalid last. Sets of ordinary dates
// keep the quick 32-bit keys; a row before 1970 or after 2106 needs the wide ones.
void TestExportDriver::orderInPlaceSameAsStableSort()
{
    // A fixed seed makes every run draw the same rows.
    QRandomGenerator random(99);
    // The reference key: whole seconds since the epoch, with invalid times mapped to the largest
    // qint64 so that they sort last.
    const auto seconds = [](const UsageRecord &record) {
        return record.dateTime().isValid() ? record.dateTime().toSecsSinceEpoch()
                                           : std::numeric_limits<qint64>::max();
    };
    // Without far, every valid time lies between 12:00:00 and 12:00:49 on one day; with far, about
    // a quarter of the rows start at 30 seconds before the epoch, plus 0 or 138 years, so they lie
    // around 1970 or in 2107.
    for (const bool far : {false, true}) {
        for (int size : {0, 1, 2, 7, 100, 2000}) {
            UsageTable table;
            UsageRecordList &rows = table[QStringLiteral("K")];
            for (int i = 0; i < size; ++i) {
                // About one row in ten is left invalid.
                QDateTime when = random.bounded(10) == 0
                                     ? QDateTime()
                                     : at("2024-03-05T12:00:00").addSecs(random.bounded(50));
                if (far && random.bounded(4) == 0)
                    when = at("1969-12-31T23:59:30")
                               .addYears(random.bounded(2) * 138)
                               .addSecs(random.bounded(50));
                rows << row(QString::number(i), when);
            }
            UsageRecordList expected = rows;
            std::stable_sort(expected.begin(), expected.end(),
                             [&](const UsageRecord &a, const UsageRecord &b) {
                                 return seconds(a) < seconds(b);
                             });
            // The wide keys are needed only for a valid row whose seconds are negative or reach
            // SortKey::Invalid.
            const bool needsWide = std::any_of(rows.begin(), rows.end(), [&](const UsageRecord &r) {
                return r.dateTime().isValid() &&
                       (seconds(r) < 0 || seconds(r) >= qint64(SortKey::Invalid));
            });
            // Captures messages in the ordering category, so the test can count how often the wide
            // keys were chosen.
            const LoggedMessages log("plinthra.rows.order");
            ExportDriver::orderByTime(table);
            QCOMPARE(users(table.value("K")), users(expected));
            // Exactly one "64-bit keys" message for a table that needs them, none otherwise.
            QCOMPARE(log.count("64-bit keys"), needsWide ? 1 : 0);
            // Guards the comparison: the far sets do hold rows the 32-bit keys cannot.
            QVERIFY(needsWide == (far && size >= 100) || size < 100);
        }
    }
}

void TestExportDriver::unknownCodeReadsNothing()
{
    const ConfigFixture ini(kTwoConfigs);
    const ProductConfigStore store(ini.path());
    ReaderRegistry registry;
    QSharedPointer<CannedReader> reader(new CannedReader);
    registry.registerReader(QStringLiteral("PRX"), reader);

    // collectUsage is called on a const driver.
    const ExportDriver driver(store, registry, kPublic);
    // ABC is configured, but no reader serves it; prx is not PRX.
    for (const QString code : {"ABC", "prx", ""}) {
        bool hasReader = true;
        QVERIFY(driver.collectUsage(code, &hasReader).isEmpty());
        QVERIFY(!hasReader);
    }
    // No reader was asked, not even PRX's for "prx".
    QVERIFY(reader->asked.isEmpty());
}

void TestExportDriver::canExport_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("expected");
    // An existing folder is accepted, a missing one is refused, an empty string counts as the
    // working folder, and a file is refused.
    QTest::newRow("existing") << QDir::tempPath() << true;
    QTest::newRow("missing") << QDir::tempPath() + "/plinthra-no-such-folder/x" << false;
    QTest::newRow("empty text is the working folder") << QString() << true;
    QTest::newRow("a file") << QStringLiteral(PLINTHRA_TEST_DATA "/../CMakeLists.txt") << false;
}

void TestExportDriver::canExport()
{
    QFETCH(QString, folder);
    QFETCH(bool, expected);
    // The answer depends only on the folder: a known code and an unknown one give the same result.
    QCOMPARE(::canExport(QStringLiteral("PRX"), folder), expected);
    QCOMPARE(::canExport(QStringLiteral("unknown"), folder), expected);
}

void TestExportDriver::reportCarriesConfiguredHeader()
{
    // Adds a header section with a company, line1 and line7; the lines between are left unset.
    const ConfigFixture ini(kTwoConfigs +
                            "[REPORT_HEADER]\ncompany=Plinth Works\nline1=1 Quarry Lane\n"
                            "line7=Reg. 123\n");
    const ProductConfigStore store(ini.path());
    ReaderRegistry registry;
    QSharedPointer<CannedReader> reader(new CannedReader);
    reader->tables["/pub/Maker/Tool/x64/a.log"]["K"] << row("ann", at("2024-03-05T12:00:00"));
    registry.registerReader(QStringLiteral("PRX"), reader);
    QTemporaryDir out;

    // The header block the export road hands the report writer.
    const ExportDriver driver(store, registry, kPublic);
    // Follows the same path as an export: the store's header goes to the writer, which writes the
    // report for PRX into out.
    QVERIFY(UsageReportWriter(store.reportHeader())
                .writeReport(out.path(), "PRX", driver.collectUsage("PRX")));
    const QString text = PdfReader::text(UsageReportWriter::reportFilePath(out.path(), "PRX"));
    // The configured values must be in the PDF text, and "Company Name" must not be.
    QVERIFY2(text.contains("Plinth Works") && text.contains("1 Quarry Lane") &&
                 text.contains("Reg. 123") && !text.contains("Company Name"),
             qPrintable(text));
}

void TestExportDriver::readingTwiceReadsAfresh()
{
    const ConfigFixture ini(kTwoConfigs);
    const ProductConfigStore store(ini.path());
    ReaderRegistry registry;
    QSharedPointer<CannedReader> reader(new CannedReader);
    registry.registerReader(QStringLiteral("PRX"), reader);
    const ExportDriver driver(store, registry, kPublic);

    // The driver keeps nothing between calls: the second collectUsage must see the changed table.
    reader->tables["/pub/Maker/Tool/x64/a.log"]["K"] << row("before", at("2024-03-05T12:00:00"));
    QCOMPARE(users(driver.collectUsage("PRX").value("K")), QStringList{"before"});
    reader->tables["/pub/Maker/Tool/x64/a.log"]["K"] = {row("after", at("2024-03-05T12:00:00"))};
    QCOMPARE(users(driver.collectUsage("PRX").value("K")), QStringList{"after"});
    // Two calls, each reading a.log and b.log, make four reads.
    QCOMPARE(reader->asked.size(), 4);
}

void TestExportDriver::outcomeShowsNativePaths_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");
    // A folder as the user typed it, joined with a file name by a slash.
    QTest::newRow("written") << int(ExportOutcome::Written) << "C:/Reports/DLV_UsageReport.pdf";
    QTest::newRow("write failed") << int(ExportOutcome::WriteFailed)
                                  << "C:/Reports/DLV_UsageReport.pdf";
    QTest::newRow("no export folder") << int(ExportOutcome::NoExportFolder) << "C:/Reports";
}

void TestExportDriver::outcomeShowsNativePaths()
{
    QFETCH(int, status);
    QFETCH(QString, shown);
    ExportOutcome outcome;
    outcome.status = ExportOutcome::Status(status);
    // The folder is given with a backslash, joined to the file name by a slash.
    outcome.path = "C:\\Reports";
    outcome.writtenPaths << "C:\\Reports/DLV_UsageReport.pdf";
    outcome.failedPath = "C:\\Reports/DLV_UsageReport.pdf";
    // A failed write has no written paths, so the sentence can only be showing failedPath.
    if (outcome.status == ExportOutcome::WriteFailed)
        outcome.writtenPaths.clear();
        // On Windows every separator is a backslash; elsewhere the paths stay as given.
#ifdef Q_OS_WIN
    shown.replace('/', '\\');
#else
    // Off Windows the path is shown as given: only the typed backslash remains,
    // "C:\\Reports/DLV_UsageReport.pdf".
    shown.replace("C:/", "C:\\");
#endif
    QVERIFY2(outcome.sentence().contains(shown), qPrintable(outcome.sentence()));
}

// Generates main(), which runs every slot of TestExportDriver.
QTEST_MAIN(TestExportDriver)
#include "tst_exportdriver.moc"
