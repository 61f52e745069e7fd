/*
 * Tests the usage export by calling ExportCommand::run in this process, with in-memory buffers
 * standing in for standard output and standard error, and then checking the exit code, the
 * one-line outcome on standard error and every file written. initTestCase writes a product
 * configuration and two CSV logs into a temporary folder once, and every test reads them. Each
 * test gets a fresh output folder from newFolder, so no test sees files from another. Some tests
 * build UsageSessions directly and print a summary through UsageSummaryWriter. Two start the built
 * program as a separate process and compare what it writes with the in-process run.
 */
#include "exportcommand.h"
#include "pdfreader.h"
#include "summaryjsonwriter.h"
#include "testsupport.h"
#include "usagecsvwriter.h"
#include "usagesummary.h"
#include "usagesummarywriter.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The configuration every test shares unless it names another. DLV has two locations, Main and
// Second, which differ only in Platform_Code. Their logs sit at
// public/Company/product/Platform_Code/log_name, the layout initTestCase writes and listProducts
// prints. ZQF reads a directory named Logs. NEW is listed but has no group of its own, and
// listProducts reports its reader as "none".
const QByteArray kIni =
    "[PRODUCT]\nproducts=DLV|NEW|ZQF\n"
    "[DLV]\nconfigs=Main|Second\n"
    "[Main]\nCompany=Acme\nproduct=DLV\nPlatform_Code=x64\nlog_name=usage.csv\n"
    "[Second]\nCompany=Acme\nproduct=DLV\nPlatform_Code=x86\nlog_name=usage.csv\n"
    "[ZQF]\nconfigs=Logs\n"
    "[Logs]\nCompany=Acme\nproduct=ZQF\nPlatform_Code=x64\nlog_name=Logs\n";

// Three uses on three days, one with a start moment that does not parse, and user names that
// need quoting in CSV.
const QByteArray kMainCsv = "anna,4711,Suite,2024-03-05 08:00,2024-03-05 09:30\n"
                            "\"bo\" b,4712,Suite,2024-03-06 13:15,2024-03-06 17:45\n"
                            "carl,  9 ,Suite,2024-03-07 10:00:00,2024-03-07 11:00\n";
// The second location's log writes its dates with slashes. The expected rows show it read as
// 2024-03-05 07:00, so both date forms parse. Together the two logs hold four uses, which make
// eight In/Out rows.
const QByteArray kSecondCsv = "dora,4714,Suite,2024/03/05 07:00,2024/03/05 07:30\n";

// Everything one call of ExportCommand::run gave back: its exit code and the raw bytes it wrote to
// each stream.
struct Result
{
    // Starts at -1, a value no test expects, and run overwrites it with the real exit code.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestExportCommand : public QObject
{
    Q_OBJECT

private:
    // Holds the configuration, the public documents tree, every newFolder output and the ad hoc
    // configurations. It lives for the whole run, so files made by one test are still there for
    // the tests after it.
    QTemporaryDir m_dir;
    // Filled in by initTestCase, and passed by run whenever withPaths is true.
    QString m_config;
    QString m_public;

    // Builds a command line the way a shell would: the program name first, then the fixture's
    // --config and --public-documents when withPaths is set, then the test's own arguments. Some
    // tests pass their own --config while withPaths is still true. They rely on the later value
    // being the one used, as messagesSayWhatToDo's "configuration missing" row shows.
    Result run(const QStringList &arguments, bool withPaths = true)
    {
        QStringList all{"PlinthraUsageExport"};
        if (withPaths)
            all << "--config" << m_config << "--public-documents" << m_public;
        all << arguments;
        // Both buffers are opened write-only before the call, so the command can write into them.
        // Their bytes are then copied into the Result.
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        Result result;
        result.code = ExportCommand::run(all, &out, &err);
        result.out = out.data();
        result.err = err.data();
        return result;
    }

    // The static counter keeps counting across all tests and data functions, so every call gives a
    // new, empty folder (out1, out2, …) under the temporary directory. The folder is created here,
    // so tests can treat it as an existing export folder.
    QString newFolder()
    {
        static int counter = 0;
        const QString path = m_dir.filePath(QStringLiteral("out%1").arg(++counter));
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase();
    void writesReport();
    void dateRangeAndCsv_data();
    void dateRangeAndCsv();
    void csvFileHasByteOrderMark();
    void reportSaysWhatItIs_data();
    void reportSaysWhatItIs();
    void emptyPeriodIsSaid_data();
    void emptyPeriodIsSaid();
    void sessionsCsv_data();
    void sessionsCsv();
    void summaryJson();
    void summaryPdf();
    void pagesUseOnlyCarriedFonts();
    void unwritableSummaryKeepsEverything();
    void outcomes_data();
    void outcomes();
    void unreadableLogs();
    void noReader_data();
    void noReader();
    void missingExportFolder();
    void unwritableTargetsKeepPreviousFiles();
    void usageErrors_data();
    void usageErrors();
    void listProducts();
    void messagesSayWhatToDo_data();
    void messagesSayWhatToDo();
    void noReportWritesOnlyTheRest();
    void severalProductTypesInOneLogAreSaid();
    void licencesOwnedAndIdleDays();
    void monthsTrendAndGroups();
    void licenceMistakesAreSaid_data();
    void licenceMistakesAreSaid();
    void summaryKeepsEachTypesChartsOnOnePage();
    void summaryShowsLongNamesWhole();
    void weekAveragesPrintAsTheJsonSays_data();
    void weekAveragesPrintAsTheJsonSays();
    void concurrencyAsStretches();
    void sameLogUnderAnotherSpelling_data();
    void sameLogUnderAnotherSpelling();
    void helpAndVersion();
    void createFolderMakesOnlyTheFolder();
    void runsWithoutDisplay();
    void programEndsOnlyOnceEverythingIsWritten();
};

// Writes the fixture at the paths kIni leads to. ZQF gets no log here; listProducts later makes
// its Logs folder itself.
void TestExportCommand::initTestCase()
{
    m_config = m_dir.filePath("ProductConfig.ini");
    m_public = m_dir.filePath("public");
    TestSupport::writeFile(m_config, kIni);
    TestSupport::writeFile(m_public + "/Acme/DLV/x64/usage.csv", kMainCsv);
    TestSupport::writeFile(m_public + "/Acme/DLV/x86/usage.csv", kSecondCsv);
}

// A plain export writes only the report. The outcome line counts the 8 rows of both DLV locations
// and one product type, and shows the path with native separators. Standard output stays empty.
void TestExportCommand::writesReport()
{
    const QString folder = newFolder();
    const Result result = run({"DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::Success));
    const QString report = folder + "/DLV_UsageReport.pdf";
    QCOMPARE(result.err, QString("Wrote %1 (8 rows, 1 product type)\n")
                             .arg(QDir::toNativeSeparators(report))
                             .toUtf8());
    QVERIFY(result.out.isEmpty());
    QVERIFY(TestSupport::readFile(report).startsWith("%PDF"));
    // No other file, temporary or otherwise, may be left in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"DLV_UsageReport.pdf"});
}

// The expected CSV of rows, one row per In or Out. Rows from both locations are merged by time,
// which is why dora's 07:00 rows from the x86 log come first. The user "bo" b is wrapped in quotes
// with its inner quotes doubled. The dongle "  9 " keeps its spaces. carl's In row has no parsable
// moment, so its date and time are empty and it sorts last.
void TestExportCommand::dateRangeAndCsv_data()
{
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QByteArray>("csv");
    const QByteArray header = "Product type,Username,Dongle No.,Date,Time,Log\n";
    QTest::newRow("everything, in time order, unparsable last")
        << QStringList()
        << header + "Suite,dora,4714,2024-03-05,07:00:00,In\n"
                    "Suite,dora,4714,2024-03-05,07:30:00,Out\n"
                    "Suite,anna,4711,2024-03-05,08:00:00,In\n"
                    "Suite,anna,4711,2024-03-05,09:30:00,Out\n"
                    "Suite,\"\"\"bo\"\" b\",4712,2024-03-06,13:15:00,In\n"
                    "Suite,\"\"\"bo\"\" b\",4712,2024-03-06,17:45:00,Out\n"
                    "Suite,carl,  9 ,2024-03-07,11:00:00,Out\n"
                    "Suite,carl,  9 ,,,In\n";
    // Only the day both of bo's rows fall on.
    QTest::newRow("one day") << QStringList{"--from", "2024-03-06", "--to", "2024-03-06"}
                             << header + "Suite,\"\"\"bo\"\" b\",4712,2024-03-06,13:15:00,In\n"
                                         "Suite,\"\"\"bo\"\" b\",4712,2024-03-06,17:45:00,Out\n";
    // With --from given, carl's undated In row is dropped. His Out row on 2024-03-07 stays.
    QTest::newRow("from only drops undated rows")
        << QStringList{"--from", "2024-03-07"}
        << header + "Suite,carl,  9 ,2024-03-07,11:00:00,Out\n";
    // No row falls in the range, so only the header is written, and the export still succeeds.
    QTest::newRow("empty range") << QStringList{"--from", "2024-03-08", "--to", "2024-03-09"}
                                 << header;
}

void TestExportCommand::dateRangeAndCsv()
{
    QFETCH(QStringList, range);
    QFETCH(QByteArray, csv);
    const QString folder = newFolder();
    // "--csv -" sends the rows to standard output, which is what the test compares against the
    // data.
    const Result result = run(range + QStringList{"--csv", "-", "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::Success));
    QCOMPARE(result.out, csv);
    // Rows are the CSV's lines minus the header. The "one day" row has 3 lines, so 2 rows and the
    // text "(2 rows,". "from only" has 2 lines, so 1 row and the singular "(1 row,". "empty range"
    // gives "(0 rows,".
    const int rows = csv.count('\n') - 1;
    QVERIFY2(result.err.contains(QByteArray("(") + QByteArray::number(rows) +
                                 (rows == 1 ? " row," : " rows,")),
             result.err.constData());
}

// Each combination of --from and --to maps to the period wording the report prints.
void TestExportCommand::reportSaysWhatItIs_data()
{
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QString>("period");
    QTest::newRow("everything") << QStringList() << "everything in the logs";
    QTest::newRow("a period") << QStringList{"--from", "2024-03-05", "--to", "2024-03-06"}
                              << "2024-03-05 to 2024-03-06";
    QTest::newRow("from a day on") << QStringList{"--from", "2024-03-06"} << "from 2024-03-06 on";
    QTest::newRow("up to a day") << QStringList{"--to", "2024-03-05"} << "up to 2024-03-05";
    QTest::newRow("an empty period")
        << QStringList{"--from", "2030-01-01", "--to", "2030-01-31"} << "2030-01-01 to 2030-01-31";
}

// Under its title the report names its product, its period and when it was written, so that a
// filtered report is not taken for a whole one, nor an empty one for a failure.
void TestExportCommand::reportSaysWhatItIs()
{
    QFETCH(QStringList, range);
    QFETCH(QString, period);
    // Fixes the moment the report says it was written, so the expected line can be built. The
    // expected text formats the same seconds in local time with minute precision. The variable
    // stays set in this process for the tests that follow.
    qputenv("SOURCE_DATE_EPOCH", "1709884800");
    const QString written = QDateTime::fromSecsSinceEpoch(1709884800).toString("yyyy-MM-dd HH:mm");
    const QString folder = newFolder();
    QCOMPARE(run(range + QStringList{"DLV", folder}).code, int(ExportCommand::Success));
    const QString text = PdfReader::text(folder + "/DLV_UsageReport.pdf");
    const QString line = "DLV, " + period + ", written " + written;
    QVERIFY2(text.contains(line), qPrintable(text.left(400)));
    // The product, period and written line must come after the title, not before it.
    QVERIFY(text.indexOf("USAGE REPORT") < text.indexOf(line));
}

// Each row gives the warning for a period with no rows. The span "2024-03-05 to 2024-03-07" runs
// from dora's and anna's first day to carl's dated Out on the 7th.
void TestExportCommand::emptyPeriodIsSaid_data()
{
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QString>("warning");
    const QString logs = "; the logs hold rows from 2024-03-05 to 2024-03-07";
    QTest::newRow("a month") << QStringList{"--from", "2030-01-01", "--to", "2030-01-31"}
                             << "no rows between 2030-01-01 and 2030-01-31" + logs;
    QTest::newRow("from a day on")
        << QStringList{"--from", "2024-03-08"} << "no rows from 2024-03-08 on" + logs;
    QTest::newRow("up to a day") << QStringList{"--to", "2024-03-04"}
                                 << "no rows up to 2024-03-04" + logs;
    // A period that holds rows expects no warning, so the warning is left empty.
    QTest::newRow("a period with rows") << QStringList{"--from", "2024-03-06"} << QString();
    // The logs go into the archive first; the rows then come out of it, and it says where its
    // rows lie.
    QTest::newRow("a month, from an archive")
        << QStringList{"--archive", "ARCHIVE", "--from", "2030-01-01", "--to", "2030-01-31"}
        << "no rows between 2030-01-01 and 2030-01-31; the archive holds rows from 2024-03-05 to "
           "2024-03-07";
}

// A period without rows still gets its (empty) report, and the outcome and the summary say that
// the period was empty and where the logs' rows are, so that it is not taken for a failure.
void TestExportCommand::emptyPeriodIsSaid()
{
    QFETCH(QStringList, range);
    QFETCH(QString, warning);
    const QString folder = newFolder();
    // Each row that names ARCHIVE gets a new archive path inside a newly made, empty folder, so no
    // archive carries over from an earlier row.
    range.replaceInStrings("ARCHIVE", newFolder() + "/usage.sqlite");
    // The summary JSON goes to standard output, so its warnings array can be read from result.out.
    const Result result = run(range + QStringList{"--summary-json", "-", "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::Success));
    QVERIFY(QFile::exists(folder + "/DLV_UsageReport.pdf"));
    const QJsonArray warnings =
        QJsonDocument::fromJson(result.out).object().value("warnings").toArray();
    // A period with rows must say nothing about missing rows, either on standard error or in the
    // JSON.
    if (warning.isEmpty()) {
        QVERIFY2(!result.err.contains("no rows"), result.err.constData());
        QCOMPARE(warnings, QJsonArray());
        return;
    }
    // The warning is the last part of the single outcome line, after "; warning: ".
    QVERIFY2(result.err.endsWith("; warning: " + warning.toUtf8() + "\n"), result.err.constData());
    // With --summary-json asked for, the outcome also counts sessions, and here all three counts
    // are zero.
    QVERIFY2(result.err.contains("(0 rows, 0 product types, 0 sessions)"), result.err.constData());
    QCOMPARE(warnings, QJsonArray{warning});
}

// Written to a file, the CSV starts with the UTF-8 byte order mark; written to standard output in
// dateRangeAndCsv, it does not. --to 2024-03-05 keeps only that day's rows, and drops carl's
// undated row because a range is given.
void TestExportCommand::csvFileHasByteOrderMark()
{
    const QString folder = newFolder();
    const QString csvPath = folder + "/usage.csv";
    const Result result = run({"--csv", csvPath, "--to", "2024-03-05", "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::Success));
    QVERIFY(result.out.isEmpty());
    QCOMPARE(TestSupport::readFile(csvPath),
             QByteArray("\xEF\xBB\xBF"
                        "Product type,Username,Dongle No.,Date,Time,Log\n"
                        "Suite,dora,4714,2024-03-05,07:00:00,In\n"
                        "Suite,dora,4714,2024-03-05,07:30:00,Out\n"
                        "Suite,anna,4711,2024-03-05,08:00:00,In\n"
                        "Suite,anna,4711,2024-03-05,09:30:00,Out\n"));
}

// Sessions pair each In with its Out. Seconds are end minus start: 07:00 to 07:30 is 1800, 08:00
// to 09:30 is 5400, and 13:15 to 17:45 is 16200. carl has an end but no parsable start, so his
// session is "undated", with empty Start and Seconds, and sorts last.
void TestExportCommand::sessionsCsv_data()
{
    QTest::addColumn<QStringList>("range");
    QTest::addColumn<QByteArray>("csv");
    const QByteArray header = "Product type,Username,Dongle No.,Start,End,Seconds,State\n";
    // Each location's rows are paired on their own, then ordered by start, undated last.
    QTest::newRow("everything")
        << QStringList()
        << header + "Suite,dora,4714,2024-03-05 07:00:00,2024-03-05 07:30:00,1800,closed\n"
                    "Suite,anna,4711,2024-03-05 08:00:00,2024-03-05 09:30:00,5400,closed\n"
                    "Suite,\"\"\"bo\"\" b\",4712,2024-03-06 13:15:00,2024-03-06 17:45:00,16200,"
                    "closed\n"
                    "Suite,carl,  9 ,,2024-03-07 11:00:00,,undated\n";
    QTest::newRow("a range drops what has no start")
        << QStringList{"--from", "2024-03-06"}
        << header + "Suite,\"\"\"bo\"\" b\",4712,2024-03-06 13:15:00,2024-03-06 17:45:00,16200,"
                    "closed\n";
}

void TestExportCommand::sessionsCsv()
{
    QFETCH(QStringList, range);
    QFETCH(QByteArray, csv);
    const QString folder = newFolder();
    const Result toOut = run(range + QStringList{"--sessions", "-", "DLV", folder});
    QCOMPARE(toOut.code, int(ExportCommand::Success));
    QCOMPARE(toOut.out, csv);
    // For "everything", 5 lines minus the header gives 4 and the ending ", 4 sessions)". The
    // one-session row checks the singular form.
    const int sessions = csv.count('\n') - 1;
    QVERIFY2(toOut.err.endsWith(QByteArray(", ") + QByteArray::number(sessions) +
                                (sessions == 1 ? " session)\n" : " sessions)\n")),
             toOut.err.constData());

    // The same range written to a file must hold the same CSV with the byte order mark in front.
    const Result toFile = run(range + QStringList{"--sessions", folder + "/s.csv", "DLV", folder});
    QCOMPARE(toFile.code, int(ExportCommand::Success));
    QCOMPARE(TestSupport::readFile(folder + "/s.csv"), "\xEF\xBB\xBF" + csv);
}

// Only --to is given, so "from" must be JSON null. Giving a range drops carl's undated session,
// which leaves 3 closed sessions and 0 undated. totalSeconds is 1800 + 5400 + 16200 = 23400. No
// two sessions overlap, so the peak is 1, and its start is the earliest session, dora's at 07:00.
void TestExportCommand::summaryJson()
{
    const QString folder = newFolder();
    const Result result = run({"--summary-json", "-", "--to", "2024-03-31", "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::Success));
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(result.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(root.value("product").toString(), QString("DLV"));
    QVERIFY(root.value("from").isNull());
    QCOMPARE(root.value("to").toString(), QString("2024-03-31"));
    const QJsonArray types = root.value("productTypes").toArray();
    QCOMPARE(types.size(), 1);
    const QJsonObject suite = types.at(0).toObject();
    const QJsonObject expected{
        {"name", "Suite"},
        {"closedSessions", 3},
        {"openSessions", 0},
        {"undatedSessions", 0},
        {"invalidSessions", 0},
        {"unpairedEnds", 0},
        {"users", 3},
        {"dongles", 3},
        {"totalSeconds", 23400},
        {"peakConcurrent", 1},
        {"peakStart", "2024-03-05T07:00:00"},
    };
    // Only the listed keys are compared, so other fields in the object do not break the test.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(suite.value(it.key()), it.value());
    // The users are ordered by their seconds: bo with 16200 comes first and dora with 1800 last,
    // with anna between them.
    const QJsonArray users = suite.value("perUser").toArray();
    QCOMPARE(users.size(), 3);
    QCOMPARE(users.at(0).toObject(), QJsonObject({{"name", "\"bo\" b"},
                                                  {"closedSessions", 1},
                                                  {"totalSeconds", 16200},
                                                  {"peakConcurrent", 1},
                                                  {"firstStart", "2024-03-06T13:15:00"},
                                                  {"lastStart", "2024-03-06T13:15:00"}}));
    QCOMPARE(users.at(2).toObject().value("name").toString(), QString("dora"));
}

// --summary adds a second PDF beside the report. The outcome joins the two paths with " and ".
void TestExportCommand::summaryPdf()
{
    const QString folder = newFolder();
    const Result result = run({"--summary", "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::Success));
    const QString summary = folder + "/DLV_UsageSummary.pdf";
    QVERIFY2(result.err.contains(" and " + QDir::toNativeSeparators(summary).toUtf8()),
             result.err.constData());
    // The summary is an A4 page.
    QCOMPARE(PdfReader::pageSize(summary), QString("595 x 842 pts (A4)"));
    const QString text = PdfReader::text(summary);
    // With no range, the printed period runs over the dated starts, 03-05 to 03-06. 23400 seconds
    // make 6.5 hours.
    for (const char *expected :
         {"USAGE SUMMARY", "Product: DLV", "Period: 2024-03-05 to 2024-03-06",
          "Product type: Suite", "Total hours: 6.5",
          "Peak concurrent use: 1 at 2024-03-05 07:00:00", "Users by hours", "\"bo\" b"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    // The report itself is the one a plain export writes.
    const QString plain = newFolder();
    QCOMPARE(run({"DLV", plain}).code, int(ExportCommand::Success));
    // Asking for the summary must not change the report's text.
    QCOMPARE(PdfReader::text(folder + "/DLV_UsageReport.pdf"),
             PdfReader::text(plain + "/DLV_UsageReport.pdf"));
}

void TestExportCommand::pagesUseOnlyCarriedFonts()
{
    // Whatever fonts the machine has, the pages are laid out with those the program carries.
    const QString folder = newFolder();
    QCOMPARE(run({"--summary", "DLV", folder}).code, int(ExportCommand::Success));
    // Both PDFs are checked. The list must not be empty, so a file with no fonts found cannot
    // pass.
    for (const QString file : {"DLV_UsageReport.pdf", "DLV_UsageSummary.pdf"}) {
        const QStringList fonts = PdfReader::fonts(folder + "/" + file);
        QVERIFY2(!fonts.isEmpty(), qPrintable(file));
        for (const QString &font : fonts)
            QVERIFY2(font.startsWith("PlinthraSans") || font.startsWith("PlinthraSerif"),
                     qPrintable(file + ": " + fonts.join(", ")));
    }
}

// A folder made at the summary's path makes that one output impossible to write. The run must then
// fail with WriteFailed and leave the old report and sessions file as they were, instead of
// writing some outputs and not others.
void TestExportCommand::unwritableSummaryKeepsEverything()
{
    const QString folder = newFolder();
    TestSupport::writeFile(folder + "/DLV_UsageReport.pdf", "previous report");
    TestSupport::writeFile(folder + "/s.csv", "previous sessions");
    QVERIFY(QDir().mkpath(folder + "/DLV_UsageSummary.pdf"));
    const Result result = run({"--summary", "--sessions", folder + "/s.csv", "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::WriteFailed));
    QVERIFY2(
        result.err.startsWith("Could not write " +
                              QDir::toNativeSeparators(folder + "/DLV_UsageSummary.pdf").toUtf8()),
        result.err.constData());
    QCOMPARE(TestSupport::readFile(folder + "/DLV_UsageReport.pdf"), QByteArray("previous report"));
    QCOMPARE(TestSupport::readFile(folder + "/s.csv"), QByteArray("previous sessions"));
    // No temporary or half-written file may be left beside them.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"DLV_UsageReport.pdf", "s.csv"}));
}

// Each row pairs a setup with the exit code and the start of the sentence the command must print.
// The codes are compared as numbers.
void TestExportCommand::outcomes_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("publicFolder");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("no configuration") << "none.ini"
                                      << "public"
                                      << "folder" << 66 << "Cannot read the product configuration ";
    QTest::newRow("no log of the product") << "ProductConfig.ini"
                                           << "elsewhere"
                                           << "folder" << 4 << "No log of DLV was found";
    QTest::newRow("export folder is a file") << "ProductConfig.ini"
                                             << "public"
                                             << "file" << 2 << "Export folder is not a folder: ";
}

void TestExportCommand::outcomes()
{
    QFETCH(QString, config);
    QFETCH(QString, publicFolder);
    QFETCH(QString, target);
    QFETCH(int, code);
    QFETCH(QString, sentence);
    const QString folder = newFolder();
    // A report and a plain file are already in the folder before the run, so the test can see that
    // a failure touches neither.
    TestSupport::writeFile(folder + "/DLV_UsageReport.pdf", "last month's report");
    TestSupport::writeFile(folder + "/file", "a file");
    // withPaths is false because each row gives its own configuration and public folder. For
    // "file", the target is the regular file, not the folder.
    const Result result =
        run({"--config", m_dir.filePath(config), "--public-documents", m_dir.filePath(publicFolder),
             "DLV", target == "file" ? folder + "/file" : folder},
            false);
    QCOMPARE(result.code, code);
    QVERIFY2(result.err.startsWith(sentence.toUtf8()), result.err.constData());
    // The failure is reported in exactly one line.
    QCOMPARE(result.err.count('\n'), 1);
    // Nothing replaces the last good report.
    QCOMPARE(TestSupport::readFile(folder + "/DLV_UsageReport.pdf"),
             QByteArray("last month's report"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"DLV_UsageReport.pdf", "file"}));
}

void TestExportCommand::unreadableLogs()
{
#ifdef Q_OS_UNIX
    // One location is a FIFO (reading it would wait forever), the other a regular log.
    const QString publicFolder = m_dir.filePath("public-fifo");
    // The x64 location gets a real log with 3 uses.
    QVERIFY(TestSupport::writeFile(publicFolder + "/Acme/DLV/x64/usage.csv", kMainCsv));
    QVERIFY(QDir().mkpath(publicFolder + "/Acme/DLV/x86"));
    const QString fifo = publicFolder + "/Acme/DLV/x86/usage.csv";
    // mkfifo returns 0 on success. The FIFO sits where the x86 log is expected.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = newFolder();
    Result result =
        run({"--config", m_config, "--public-documents", publicFolder, "DLV", folder}, false);
    // The readable log still gives a report, made from 6 rows (3 uses, In and Out), but the exit
    // code tells that something could not be read. The outcome names the FIFO's path.
    QCOMPARE(result.code, int(ExportCommand::UnreadableLogs));
    QVERIFY2(
        result.err.endsWith("(6 rows, 1 product type); could not read " + fifo.toUtf8() + "\n"),
        result.err.constData());
    QVERIFY(QFileInfo::exists(folder + "/DLV_UsageReport.pdf"));

    // With nothing readable at all, nothing replaces the last report.
    QVERIFY(QFile::remove(publicFolder + "/Acme/DLV/x64/usage.csv"));
    TestSupport::writeFile(folder + "/DLV_UsageReport.pdf", "last month's report");
    result = run({"--config", m_config, "--public-documents", publicFolder, "DLV", folder}, false);
    // With only the FIFO left there are no logs to use, so the run fails with NoLogs and the old
    // report stays.
    QCOMPARE(result.code, int(ExportCommand::NoLogs));
    QVERIFY2(result.err.contains("could not read " + fifo.toUtf8()), result.err.constData());
    QCOMPARE(TestSupport::readFile(folder + "/DLV_UsageReport.pdf"),
             QByteArray("last month's report"));
#endif
}

// Three ways a code gets no reader: NEW is configured without a reader, PRX is not configured at
// all, and matching is case sensitive, so "dlv" is not DLV.
void TestExportCommand::noReader_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("configured but unknown") << "NEW";
    QTest::newRow("known but not configured") << "PRX";
    QTest::newRow("lower case") << "dlv";
}

void TestExportCommand::noReader()
{
    QFETCH(QString, code);
    const QString folder = newFolder();
    const Result result = run({code, folder});
    QCOMPARE(result.code, int(ExportCommand::NoReader));
    // The message lists the codes that do have a reader, in order.
    QVERIFY(result.err.contains("codes with a reader: DLV, ZQF"));
    QCOMPARE(result.err.count('\n'), 1);
    // Nothing is written to the export folder.
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

void TestExportCommand::missingExportFolder()
{
    // The folder does not exist and --create-folder is not given. The run must fail with
    // NoExportFolder and must not create it.
    const Result result = run({"DLV", m_dir.filePath("nowhere")});
    QCOMPARE(result.code, int(ExportCommand::NoExportFolder));
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY(!QFileInfo::exists(m_dir.filePath("nowhere")));
}

void TestExportCommand::unwritableTargetsKeepPreviousFiles()
{
    const QString folder = newFolder();
    const QString csvPath = folder + "/usage.csv";
    TestSupport::writeFile(csvPath, "previous csv");
    // A folder where the report should go: the report cannot be written, so the CSV stays too.
    QVERIFY(QDir().mkpath(folder + "/DLV_UsageReport.pdf"));
    // The report's path is a folder, so the report fails. The CSV must not be written either.
    Result result = run({"--csv", csvPath, "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::WriteFailed));
    QCOMPARE(result.err.count('\n'), 1);
    QCOMPARE(TestSupport::readFile(csvPath), QByteArray("previous csv"));
    QVERIFY(QFileInfo(folder + "/DLV_UsageReport.pdf").isDir());

    // A CSV path that is a folder: nothing is written, the previous report stays.
    const QString other = newFolder();
    TestSupport::writeFile(other + "/DLV_UsageReport.pdf", "previous report");
    QVERIFY(QDir().mkpath(other + "/csv"));
    // This time the CSV's path is a folder, so the run fails before anything replaces the report.
    // No stray file appears.
    result = run({"--csv", other + "/csv", "DLV", other});
    QCOMPARE(result.code, int(ExportCommand::WriteFailed));
    QCOMPARE(TestSupport::readFile(other + "/DLV_UsageReport.pdf"), QByteArray("previous report"));
    QCOMPARE(QDir(other).entryList(QDir::Files), QStringList{"DLV_UsageReport.pdf"});
}

// Every row is a command line that must be rejected as a usage error. "/tmp" is only there to fill
// the folder argument and is never written to, because the command stops first. The rows cover bad
// or missing values, dates that do not exist or come in another form, a reversed range, two
// outputs both sent to "-", --no-report with nothing else to write, missing licence or group
// files, bad --idle-days values, and an ingest-only run asked for months.
void TestExportCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--bogus", "DLV", "/tmp"};
    QTest::newRow("missing folder argument") << QStringList{"DLV"};
    QTest::newRow("too many arguments") << QStringList{"DLV", "/tmp", "extra"};
    QTest::newRow("bad date") << QStringList{"--from", "2024-13-01", "DLV", "/tmp"};
    QTest::newRow("date in another form") << QStringList{"--to", "05.03.2024", "DLV", "/tmp"};
    QTest::newRow("option without value") << QStringList{"DLV", "/tmp", "--csv"};
    QTest::newRow("list with arguments") << QStringList{"--list-products", "DLV"};
    QTest::newRow("a date that does not exist")
        << QStringList{"--from", "2024-02-30", "DLV", "/tmp"};
    QTest::newRow("reversed range")
        << QStringList{"--from", "2024-03-08", "--to", "2024-03-01", "DLV", "/tmp"};
    QTest::newRow("two outputs on standard output")
        << QStringList{"--csv", "-", "--sessions", "-", "DLV", "/tmp"};
    QTest::newRow("summary JSON and sessions on standard output")
        << QStringList{"--summary-json", "-", "--sessions", "-", "DLV", "/tmp"};
    QTest::newRow("sessions without a file name") << QStringList{"--sessions=", "DLV", "/tmp"};
    QTest::newRow("no report and nothing else") << QStringList{"--no-report", "DLV", "/tmp"};
    QTest::newRow("licence file that is not there")
        << QStringList{"--licences", "/nonexistent/Licences.ini", "--summary", "DLV", "/tmp"};
    QTest::newRow("idle days not a number")
        << QStringList{"--idle-days", "a month", "--summary", "DLV", "/tmp"};
    QTest::newRow("idle days below zero") << QStringList{"--idle-days=-1", "DLV", "/tmp"};
    QTest::newRow("concurrency and CSV on standard output")
        << QStringList{"--concurrency", "-", "--csv", "-", "DLV", "/tmp"};
    QTest::newRow("months and JSON on standard output")
        << QStringList{"--months", "-", "--summary-json", "-", "DLV", "/tmp"};
    QTest::newRow("group file that is not there")
        << QStringList{"--groups", "/nonexistent/Groups.ini", "--summary", "DLV", "/tmp"};
    QTest::newRow("months from an ingest that writes nothing")
        << QStringList{"--archive", "/tmp/never.sqlite", "--ingest-only", "--months", "-", "DLV"};
}

void TestExportCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Result result = run(arguments);
    // Each rejection gives Usage and one line on standard error.
    QCOMPARE(result.code, int(ExportCommand::Usage));
    QCOMPARE(result.err.count('\n'), 1);
}

void TestExportCommand::listProducts()
{
    // An empty Logs folder for ZQF's location, so its directory reader finds it.
    QDir().mkpath(m_public + "/Acme/ZQF/x64/Logs");
    const Result result = run({"--list-products"});
    QCOMPARE(result.code, int(ExportCommand::Success));
    const QString p = m_public;
    // Each code is printed with its reader kind after a tab, and then each of its locations,
    // indented, with its state. NEW has no reader and no locations.
    QCOMPARE(QString::fromUtf8(result.out), QString("DLV\tCSV\n"
                                                    "  %1/Acme/DLV/x64/usage.csv\tfound\n"
                                                    "  %1/Acme/DLV/x86/usage.csv\tfound\n"
                                                    "NEW\tnone\n"
                                                    "ZQF\tdirectory\n"
                                                    "  %1/Acme/ZQF/x64/Logs\tfound\n")
                                                .arg(p));
    // A name without its group, and locations that are not what their reader reads, are not
    // "found".
    TestSupport::writeFile(m_dir.filePath("list.ini"),
                           "[PRODUCT]\nproducts=DLV|ZQF\n[DLV]\nconfigs=Main|Lost|Dir\n"
                           "[ZQF]\nconfigs=File\n"
                           "[Main]\nCompany=Acme\nproduct=DLV\nPlatform_Code=x64\n"
                           "log_name=usage.csv\n"
                           "[Dir]\nCompany=Acme\nproduct=DLV\nPlatform_Code=x64\nlog_name=.\n"
                           "[File]\nCompany=Acme\nproduct=DLV\nPlatform_Code=x64\n"
                           "log_name=usage.csv\n");
    // In this configuration Lost is listed with no group. Dir points the CSV reader at a folder.
    // ZQF's File config points the directory reader at a file. Each gets its own state instead of
    // "found".
    const Result states = run(
        {"--config", m_dir.filePath("list.ini"), "--public-documents", m_public, "--list-products"},
        false);
    QCOMPARE(QString::fromUtf8(states.out), QString("DLV\tCSV\n"
                                                    "  %1/Acme/DLV/x64/usage.csv\tfound\n"
                                                    "  [Lost]\tno such group in the configuration\n"
                                                    "  %1/Acme/DLV/x64/.\ta folder, not a file\n"
                                                    "ZQF\tdirectory\n"
                                                    "  %1/Acme/DLV/x64/usage.csv\tnot a folder\n")
                                                .arg(p));
#ifdef Q_OS_UNIX
    // A log the export could not read is found, but not readable.
    const QString pipe = m_public + "/Acme/DLV/x64/pipe.csv";
    // A FIFO at pipe.csv exists but cannot be read the way the export reads logs.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    TestSupport::writeFile(m_dir.filePath("pipe.ini"),
                           "[PRODUCT]\nproducts=DLV\n[DLV]\nconfigs=Main|Pipe\n"
                           "[Main]\nCompany=Acme\nproduct=DLV\nPlatform_Code=x64\n"
                           "log_name=usage.csv\n"
                           "[Pipe]\nCompany=Acme\nproduct=DLV\nPlatform_Code=x64\n"
                           "log_name=pipe.csv\n");
    const Result pipes = run(
        {"--config", m_dir.filePath("pipe.ini"), "--public-documents", m_public, "--list-products"},
        false);
    QCOMPARE(QString::fromUtf8(pipes.out),
             QString("DLV\tCSV\n"
                     "  %1/Acme/DLV/x64/usage.csv\tfound\n"
                     "  %1/Acme/DLV/x64/pipe.csv\tfound, not readable\n")
                 .arg(p));
    // Removed so that no FIFO is left in the shared public tree for later tests.
    QFile::remove(pipe);
#endif
    // Without a configuration there is nothing to list, and the tool says why.
    const Result missing = run({"--config", m_dir.filePath("none.ini"), "--list-products"}, false);
    QCOMPARE(missing.code, int(ExportCommand::NoConfiguration));
    QVERIFY(missing.out.isEmpty());
    QVERIFY2(missing.err.startsWith("Cannot read the product configuration"),
             missing.err.constData());
}

// Each message names what went wrong in the words of what the user typed, and what to do.
void TestExportCommand::messagesSayWhatToDo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The folder is made here, in the data function, so the "folder exists" row can expect the
    // advice that PRODUCT_CODE comes first.
    const QString folder = newFolder();
    QTest::newRow("date forgotten after --from")
        << QStringList{"--from", "DLV", folder} << int(ExportCommand::Usage)
        << "--from needs a date written yyyy-MM-dd, not \"DLV\"";
    QTest::newRow("arguments swapped, folder exists")
        << QStringList{folder, "DLV"} << int(ExportCommand::Usage)
        << QString("\"DLV\" is a product code and \"%1\" is not: PRODUCT_CODE comes first")
               .arg(folder);
    QTest::newRow("arguments swapped, folder missing")
        << QStringList{"reports/march", "DLV"} << int(ExportCommand::Usage)
        << "\"DLV\" is a product code and \"reports/march\" is not";
    QTest::newRow("a path for the code")
        << QStringList{folder, folder + "/x"} << int(ExportCommand::Usage)
        << QString("\"%1\" looks like a folder, not a product code").arg(folder);
    // A folder argument that is really a product code is reported as a missing folder, with a hint
    // that the code comes first.
    QTest::newRow("folder named like a product code")
        << QStringList{"DLV", "ZQF"} << int(ExportCommand::NoExportFolder)
        << "Export folder does not exist: ZQF (ZQF is a product code: PRODUCT_CODE comes first";
    // A CSV path whose folder does not exist fails as WriteFailed, and the message says that the
    // folder is missing.
    QTest::newRow("CSV into a folder that does not exist")
        << QStringList{"--csv", m_dir.filePath("nowhere/x.csv"), "DLV", folder}
        << int(ExportCommand::WriteFailed)
        << QString("Could not write %1: its folder does not exist")
               .arg(QDir::toNativeSeparators(m_dir.filePath("nowhere/x.csv")));
    QTest::newRow("configuration missing")
        << QStringList{"--config", m_dir.filePath("none.ini"), "DLV", folder}
        << int(ExportCommand::NoConfiguration) << "name another with --config FILE";
    // A name with no group is only warned about when another location still leads to a log, so DLV
    // succeeds.
    QTest::newRow("configuration name without its group")
        << QStringList{"--config", m_dir.filePath("lost-group.ini"), "DLV", folder}
        << int(ExportCommand::Success) << "the configuration lists Lost but has no group [Lost]";
    // HWN lists only names without groups, so no log is found. The message names every missing
    // group.
    QTest::newRow("only names without their group")
        << QStringList{"--config", m_dir.filePath("lost-group.ini"), "HWN", folder}
        << int(ExportCommand::NoLogs)
        << "No log of HWN was found (the configuration lists Gone, Lost but has no groups "
           "[Gone], [Lost]); nothing was written";
}

void TestExportCommand::messagesSayWhatToDo()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Written before each row runs, since the last three rows point --config at this file.
    TestSupport::writeFile(m_dir.filePath("lost-group.ini"),
                           "[PRODUCT]\nproducts=DLV|HWN\n[DLV]\nconfigs=Main|Lost\n"
                           "[HWN]\nconfigs=Gone|Lost\n"
                           "[Main]\nCompany=Acme\nproduct=DLV\nPlatform_Code=x64\n"
                           "log_name=usage.csv\n");
    const Result result = run(arguments);
    // The message is checked before the code, so a failure shows the whole standard error text.
    QVERIFY2(QString::fromUtf8(result.err).contains(message), result.err.constData());
    QCOMPARE(result.code, code);
    // Each message, whatever the outcome, is a single line.
    QCOMPARE(result.err.count('\n'), 1);
}

// Only the summary, and no report: a report already there is left as it was.
void TestExportCommand::noReportWritesOnlyTheRest()
{
    // --no-report with --summary and --csv writes only those two outputs. The outcome's first path
    // is then the summary's.
    const QString folder = newFolder();
    TestSupport::writeFile(folder + "/DLV_UsageReport.pdf", "last month's report");
    const Result result =
        run({"--no-report", "--summary", "--csv", folder + "/rows.csv", "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::Success));
    const QString summary = folder + "/DLV_UsageSummary.pdf";
    QVERIFY2(result.err.startsWith("Wrote " + QDir::toNativeSeparators(summary).toUtf8() + " ("),
             result.err.constData());
    QCOMPARE(TestSupport::readFile(folder + "/DLV_UsageReport.pdf"),
             QByteArray("last month's report"));
    QVERIFY(PdfReader::text(summary).contains("USAGE SUMMARY"));
    // The CSV must have been written, not only named.
    QVERIFY(QFileInfo(folder + "/rows.csv").size() > 0);
    // Text alone: the sentence names what was written.
    const Result json =
        run({"--no-report", "--summary-json", folder + "/figures.json", "DLV", folder});
    QCOMPARE(json.code, int(ExportCommand::Success));
    QVERIFY2(json.err.startsWith("Wrote " + QDir::toNativeSeparators(folder).toUtf8() +
                                 QDir::separator().toLatin1() + "figures.json ("),
             json.err.constData());
}

// One CSV log of a viewer's use and three professional uses: all are counted as the viewer,
// as the logs of one type per file have always been read, and the outcome, the summary PDF and
// the JSON say so.
void TestExportCommand::severalProductTypesInOneLogAreSaid()
{
    // A configuration of its own, whose single location is a log holding one viewer use and three
    // professional uses.
    const QString config = m_dir.filePath("mixed.ini");
    TestSupport::writeFile(config, "[PRODUCT]\nproducts=DLV\n[DLV]\nconfigs=Main\n"
                                   "[Main]\nCompany=Mixed\nproduct=DLV\nPlatform_Code=x64\n"
                                   "log_name=usage.csv\n");
    const QString log = m_public + "/Mixed/DLV/x64/usage.csv";
    TestSupport::writeFile(log, "anna,1,Delivery Viewer,2024-03-05 08:00,2024-03-05 09:00\n"
                                "bo,2,Delivery Suite Professional,2024-03-05 08:00,2024-03-05 "
                                "09:00\n"
                                "carl,3,Delivery Suite Professional,2024-03-05 08:00,2024-03-05 "
                                "09:00\n"
                                "dora,4,Delivery Suite Professional,2024-03-05 08:00,2024-03-05 "
                                "09:00\n");
    const QString folder = newFolder();
    const Result result = run({"--config", config, "--summary", "--summary-json",
                               folder + "/figures.json", "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::Success));
    const QString warning = log + " holds rows of Delivery Suite Professional besides Delivery "
                                  "Viewer; all of them were counted as Delivery Viewer";
    // The warning names the log's path, the extra type and the type every row was counted as.
    QVERIFY2(result.err.endsWith("; warning: " + warning.toUtf8() + "\n"), result.err.constData());
    const QJsonObject json =
        QJsonDocument::fromJson(TestSupport::readFile(folder + "/figures.json")).object();
    QCOMPARE(json.value("warnings").toArray(), QJsonArray{warning});
    // All four rows count as one type and all run from 08:00 to 09:00, so four run at once.
    QCOMPARE(json.value("productTypes").toArray().at(0).toObject().value("peakConcurrent").toInt(),
             4);
    // The PDF's text joins "f" and "i" of a path as one ligature; compatibility form splits it.
    const QString text = PdfReader::text(folder + "/DLV_UsageSummary.pdf")
                             .normalized(QString::NormalizationForm_KC)
                             .simplified()
                             .remove(' ');
    QVERIFY2(text.contains(QString("Warning: " + warning).remove(' ')), qPrintable(text));
    // A log of one type has none.
    const Result plain = run({"--summary-json", "-", "DLV", newFolder()});
    QCOMPARE(QJsonDocument::fromJson(plain.out).object().value("warnings").toArray(), QJsonArray());
}

// The licence file beside the configuration is read for the summary: what is owned, the time
// over it, and a line that is not a count said and left out. A dongle is idle by --idle-days.
// Eight months of a growing site with groups beside its configuration: the months in the JSON
// and in --months, the trend in the JSON and on the months page, the groups in both, and the
// group file's mistakes said.
void TestExportCommand::monthsTrendAndGroups()
{
    // The site folder holds ProductConfig.ini, Licences.ini and Groups.ini together. No option
    // names the licence or group file, so they are found beside the configuration. The groups file
    // has one wildcard rule, one rule that matches nobody, and one line with no "=".
    const QString site = m_dir.filePath("grouped");
    TestSupport::writeFile(site + "/ProductConfig.ini", kIni);
    TestSupport::writeFile(site + "/Licences.ini", "[DLV]\nSuite = 2\n");
    TestSupport::writeFile(site + "/Groups.ini",
                           "[Groups]\n*@design.example = Design\nnobody = Sales\nno rule\n");
    // Month m (1 to 8 of 2024) has m users at once on its 10th, from 09:00 for an hour.
    QByteArray log;
    // Month m has m users, all from 09:00 to 10:00 on its 10th. Users with an odd index get a
    // design.example address, so the wildcard rule puts them in Design.
    for (int month = 1; month <= 8; ++month) {
        for (int user = 0; user < month; ++user)
            log += QStringLiteral("%1,%2,Suite,2024-%3-10 09:00,2024-%3-10 10:00\n")
                       .arg(user % 2 ? QStringLiteral("u%1@design.example").arg(user)
                                     : QStringLiteral("u%1").arg(user))
                       .arg(4700 + user)
                       .arg(month, 2, 10, QLatin1Char('0'))
                       .toUtf8();
    }
    TestSupport::writeFile(site + "/public/Acme/DLV/x64/usage.csv", log);
    const QString folder = newFolder();
    const QString months = folder + "/months.csv";
    const Result result =
        run({"--config", site + "/ProductConfig.ini", "--public-documents", site + "/public",
             "--from", "2024-01-01", "--to", "2024-08-31", "--summary", "--summary-json", "-",
             "--months", months, "DLV", folder},
            false);
    QCOMPARE(result.code, int(ExportCommand::Success));
    // The JSON went to standard output, so result.out is parsed.
    const QJsonObject suite = QJsonDocument::fromJson(result.out)
                                  .object()
                                  .value("productTypes")
                                  .toArray()
                                  .at(0)
                                  .toObject();
    const QJsonArray monthArray = suite.value("months").toArray();
    QCOMPARE(monthArray.size(), 8);
    // March is index 2. It has 3 users for one hour each: 3 sessions, 3 hours, a peak of 3, and 3
    // licences for 99 %.
    QCOMPARE(monthArray.at(2).toObject(), QJsonObject({{"month", "2024-03"},
                                                       {"sessions", 3},
                                                       {"hours", 3},
                                                       {"users", 3},
                                                       {"peak", 3},
                                                       {"licences99", 3}}));
    const QJsonObject trend = suite.value("trend").toObject();
    QCOMPARE(trend.value("months").toInt(), 8);
    // The peak grows by exactly one each month, so the rise per month is 1.0 with no spread. The
    // PDF states the same as 12.0 a year.
    QCOMPARE(trend.value("perMonth").toDouble(), 1.0);
    QCOMPARE(trend.value("spread").toDouble(), 0.0);
    QCOMPARE(trend.value("passesOwned").toString(), QString("2024-09"));
    const QJsonArray groups = suite.value("perGroup").toArray();
    QCOMPARE(groups.size(), 2);
    // "(no group)" comes before Design in the JSON's order.
    QCOMPARE(groups.at(0).toObject().value("name").toString(), QString("(no group)"));
    QCOMPARE(groups.at(1).toObject().value("name").toString(), QString("Design"));
    // In August, users 1, 3, 5 and 7 are the odd ones, so 4 Design users run at once.
    QCOMPARE(groups.at(1).toObject().value("peakConcurrent").toInt(), 4);
    // All hours are 1 + 2 + … + 8 = 36. Design's odd users per month are 0, 1, 1, 2, 2, 3, 3, 4,
    // which is 16 hours, so the share is 16/36.
    QCOMPARE(groups.at(1).toObject().value("share").toDouble(), 16.0 / 36.0);
    const QString groupFile = QDir::toNativeSeparators(site + "/Groups.ini");
    // Both mistakes in the group file are said, prefixed with its native path.
    QVERIFY2(result.err.contains(groupFile.toUtf8() + ": \"nobody\" matches no user"),
             result.err.constData());
    QVERIFY2(result.err.contains("\"no rule\" in [Groups] is not"), result.err.constData());

    const QByteArray csv = TestSupport::readFile(months);
    // The months CSV starts with the byte order mark and the header. January has one session, one
    // hour, one user, a peak of 1 and a need of 1, against the 2 owned from Licences.ini.
    QVERIFY(csv.startsWith(UsageCsvWriter::byteOrderMark() +
                           "Product type,Month,Sessions,Hours,Users,Peak,Licences for 99%,Owned\n"
                           "Suite,2024-01,1,1.00,1,1,1,2\n"));
    // One header line and eight month lines.
    QCOMPARE(csv.count('\n'), 9);
    // The trend's sentence may wrap.
    const QString text = PdfReader::text(folder + "/DLV_UsageSummary.pdf").remove(' ').remove('\n');
    for (const char *line :
         {"Groups by hours", "Hours by group", "Product type: Suite, month by month",
          "Licences for 99% of busy time are growing by 12.0 a year; at this rate they pass the 2 "
          "owned in 2024-09"})
        QVERIFY2(text.contains(QString(line).remove(' ')), qPrintable(text));
}

void TestExportCommand::licencesOwnedAndIdleDays()
{
    // The configuration is copied into its own folder so a Licences.ini can sit beside it without
    // affecting other tests.
    QDir().mkpath(m_dir.filePath("owned"));
    const QString config = m_dir.filePath("owned/ProductConfig.ini");
    QVERIFY(QFile::copy(m_config, config));
    // Suite owns 0 licences and Viewer gives no number. ZQF's line belongs to another product and
    // does not count for DLV.
    TestSupport::writeFile(m_dir.filePath("owned/Licences.ini"),
                           "[DLV]\nSuite = 0\nViewer = many\n[ZQF]\nPro = 3\n");
    const QString folder = newFolder();
    const Result result = run({"--config", config, "--summary", "--summary-json", "-",
                               "--idle-days", "1", "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::Success));
    const QString problem = QDir::toNativeSeparators(m_dir.filePath("owned/Licences.ini")) +
                            ": \"Viewer = many\" in [DLV] is not a number of licences; it was "
                            "left out";
    QVERIFY2(result.err.contains("; warning: " + problem.toUtf8()), result.err.constData());
    const QJsonObject json = QJsonDocument::fromJson(result.out).object();
    const QJsonObject suite = json.value("productTypes").toArray().at(0).toObject();
    // toInt(-1) makes sure the 0 is really present in the JSON and not a missing value.
    QCOMPARE(suite.value("owned").toInt(-1), 0);
    // With 0 owned, every busy second is over what is owned: 6.5 hours, as 6.5 * 3600 seconds.
    QCOMPARE(suite.value("secondsOverOwned").toDouble(), 6.5 * 3600);
    QCOMPARE(suite.value("busySeconds").toDouble(), 6.5 * 3600);
    // Coverage entry 1 needs one licence, as no sessions overlap.
    QCOMPARE(suite.value("coverage").toArray().at(1).toObject().value("licences").toInt(), 1);
    QCOMPARE(json.value("warnings").toArray(), QJsonArray{problem});
    // The period ends on 6 March: only what started on its last day is in use; carl's dongle
    // has no dated start at all.
    QStringList idle;
    // Only the dongles flagged idle are collected, in the JSON's order.
    for (const QJsonValue &dongle : suite.value("perDongle").toArray()) {
        if (dongle.toObject().value("idle").toBool())
            idle << dongle.toObject().value("name").toString();
    }
    QCOMPARE(idle, (QStringList{"4711", "4714", "  9 "}));
    const QString text = PdfReader::text(folder + "/DLV_UsageSummary.pdf");
    // The PDF must print the need, the owned count with the time over it, the utilisation and week
    // charts, the busiest hour and the idle dongles section.
    for (const char *line :
         {"Licences for 99% of busy time: 1", "Licences owned: 0; over 0 for 6.5 hours",
          "Utilisation: share of busy time with at least N sessions running", "0 owned",
          "The working week: sessions running on average, by weekday and hour",
          "Busiest hour: Tue 08:00 to 09:00, 1.00 running on average, at most 1 at once",
          "Idle dongles", "never used"})
        QVERIFY2(text.contains(line), qPrintable(text));
    // Without a licence file nothing is owned, and the JSON says it is not known.
    const Result plain = run({"--summary-json", "-", "DLV", newFolder()});
    // The plain run uses m_config, whose folder holds no Licences.ini.
    const QJsonObject unknown = QJsonDocument::fromJson(plain.out)
                                    .object()
                                    .value("productTypes")
                                    .toArray()
                                    .at(0)
                                    .toObject();
    // Both fields are JSON null, which marks them as not known rather than zero.
    QVERIFY(unknown.value("owned").isNull() && unknown.value("secondsOverOwned").isNull());
    // The licence file is read, never replaced by an output.
    const Result clash = run({"--config", config, "--summary", "--csv",
                              m_dir.filePath("owned/Licences.ini"), "DLV", newFolder()});
    QCOMPARE(clash.code, int(ExportCommand::Usage));
}

// How many sessions ran at once, one line for each stretch at one level, gaps at none
// included: from the logs of two locations, and with sessions that touch (an end and a start
// in one second are one change) and one of no length (never running).
void TestExportCommand::concurrencyAsStretches()
{
    // From the fixture, dora's 07:00 to 07:30 and anna's 08:00 to 09:30 leave a stretch at 0
    // between them. The list ends at bo's end, with no trailing line at 0, and carl's undated
    // session does not appear.
    const Result result = run({"--concurrency", "-", "DLV", newFolder()});
    QCOMPARE(result.code, int(ExportCommand::Success));
    QCOMPARE(QString::fromUtf8(result.out),
             QString("Product type,From,To,Running\n"
                     "Suite,2024-03-05 07:00:00,2024-03-05 07:30:00,1\n"
                     "Suite,2024-03-05 07:30:00,2024-03-05 08:00:00,0\n"
                     "Suite,2024-03-05 08:00:00,2024-03-05 09:30:00,1\n"
                     "Suite,2024-03-05 09:30:00,2024-03-06 13:15:00,0\n"
                     "Suite,2024-03-06 13:15:00,2024-03-06 17:45:00,1\n"));
    const QString config = m_dir.filePath("overlap.ini");
    TestSupport::writeFile(config, "[PRODUCT]\nproducts=DLV\n[DLV]\nconfigs=Main\n"
                                   "[Main]\nCompany=Overlap\nproduct=DLV\nPlatform_Code=x64\n"
                                   "log_name=usage.csv\n");
    // a runs 08:00 to 10:00 and b 09:00 to 10:00. c starts at 10:00, the second a and b end. d
    // starts and ends at 10:30.
    TestSupport::writeFile(m_public + "/Overlap/DLV/x64/usage.csv",
                           "a,1,=Pro,2024-03-05 08:00,2024-03-05 10:00\n"
                           "b,2,=Pro,2024-03-05 09:00,2024-03-05 10:00\n"
                           "c,3,=Pro,2024-03-05 10:00,2024-03-05 11:00\n"
                           "d,4,=Pro,2024-03-05 10:30,2024-03-05 10:30\n");
    const QString file = newFolder() + "/steps.csv";
    QCOMPARE(run({"--config", config, "--concurrency", file, "DLV", newFolder()}).code,
             int(ExportCommand::Success));
    // Written to a file, the CSV gets the byte order mark, and the type's leading "=" gets an
    // apostrophe in front. Both sessions ending at 10:00 and c starting then make one step from 2
    // to 1, with no line at 0. d, having no length, never splits the 10:00 to 11:00 stretch.
    QCOMPARE(TestSupport::readFile(file),
             UsageCsvWriter::byteOrderMark() +
                 QByteArray("Product type,From,To,Running\n"
                            "'=Pro,2024-03-05 08:00:00,2024-03-05 09:00:00,1\n"
                            "'=Pro,2024-03-05 09:00:00,2024-03-05 10:00:00,2\n"
                            "'=Pro,2024-03-05 10:00:00,2024-03-05 11:00:00,1\n"));
}

// Each row is a Platform_Code that leads to the same x64 folder by another spelling: a trailing
// dot segment, a doubled separator, or a symbolic link.
void TestExportCommand::sameLogUnderAnotherSpelling_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::newRow("a dot segment") << QByteArray("x64/.");
    QTest::newRow("a doubled separator") << QByteArray("x64//");
    QTest::newRow("a link to the folder") << QByteArray("link64");
}

// The log reached twice by two spellings is read once: its rows are not counted twice.
void TestExportCommand::sameLogUnderAnotherSpelling()
{
    QFETCH(QByteArray, platform);
    // The link is made by the first row. The result is not checked, and later rows use the same
    // link, since it stays in the temporary directory.
    QFile::link(m_public + "/Acme/DLV/x64", m_public + "/Acme/DLV/link64");
    const QString config = m_dir.filePath("alias.ini");
    // The configuration lists Main and its alias only. Second's log is left out, so only one log's
    // rows are expected.
    TestSupport::writeFile(config, "[PRODUCT]\nproducts=DLV\n[DLV]\nconfigs=Main|Alias\n"
                                   "[Main]\nCompany=Acme\nproduct=DLV\nPlatform_Code=x64\n"
                                   "log_name=usage.csv\n"
                                   "[Alias]\nCompany=Acme\nproduct=DLV\nPlatform_Code=" +
                                       platform + "\nlog_name=usage.csv\n");
    const QString folder = newFolder();
    const Result result = run({"--config", config, "DLV", folder});
    QCOMPARE(result.code, int(ExportCommand::Success));
    // Main's 3 uses make 6 rows. Reading the log twice would give 12.
    QVERIFY2(result.err.contains("(6 rows, 1 product type)"), result.err.constData());
}

// A dated folder for each month's report is made when asked for; nothing above it is, and a
// link at its name is never followed to make a folder elsewhere.
void TestExportCommand::createFolderMakesOnlyTheFolder()
{
    const QString month = m_dir.filePath("made/2024-03");
    QVERIFY(QDir().mkpath(m_dir.filePath("made")));
    // Without --create-folder, a missing folder is an error and nothing is made.
    const Result without = run({"DLV", month});
    QCOMPARE(without.code, int(ExportCommand::NoExportFolder));
    QVERIFY(!QFileInfo::exists(month));
    const Result made = run({"--create-folder", "DLV", month});
    QCOMPARE(made.code, int(ExportCommand::Success));
    QVERIFY(QFileInfo(month + "/DLV_UsageReport.pdf").isFile());
    // Again: the folder is there, and the report is replaced.
    QCOMPARE(run({"--create-folder", "DLV", month}).code, int(ExportCommand::Success));

    // The parent "nowhere" does not exist either. The run must fail, with the message naming the
    // path, and must not make the parent.
    const QString orphan = m_dir.filePath("nowhere/2024-03");
    const Result missing = run({"--create-folder", "DLV", orphan});
    QCOMPARE(missing.code, int(ExportCommand::NoExportFolder));
    QVERIFY2(missing.err.startsWith("Export folder does not exist and could not be made: " +
                                    QDir::toNativeSeparators(orphan).toUtf8()),
             missing.err.constData());
    QVERIFY(!QFileInfo::exists(m_dir.filePath("nowhere")));
#ifdef Q_OS_UNIX
    const QString elsewhere = m_dir.filePath("elsewhere");
    const QString planted = m_dir.filePath("made/planted");
    // planted is a link to a path that does not exist. The run must refuse it instead of creating
    // elsewhere through it.
    QVERIFY(QFile::link(elsewhere, planted));
    const Result linked = run({"--create-folder", "DLV", planted});
    QCOMPARE(linked.code, int(ExportCommand::NoExportFolder));
    QVERIFY(!QFileInfo::exists(elsewhere));
#endif
}

void TestExportCommand::helpAndVersion()
{
    // Help goes to standard output and succeeds. It must name the options, the two positional
    // arguments and every form of the command.
    const Result help = run({"--help"}, false);
    QCOMPARE(help.code, int(ExportCommand::Success));
    for (const char *option : {"--config", "--public-documents", "--csv", "--from", "--to",
                               "--list-products", "PRODUCT_CODE", "EXPORT_FOLDER"})
        QVERIFY2(help.out.contains(option), option);
    // Every form of the command is shown, not only the export's.
    for (const char *form :
         {"PlinthraUsageExport [options] --list-products [--archive DB]",
          "PlinthraUsageExport [options] --archive DB --ingest-only PRODUCT_CODE"})
        QVERIFY2(help.out.contains(form), help.out.constData());
    const Result version = run({"--version"}, false);
    QCOMPARE(version.code, int(ExportCommand::Success));
    // The version line starts with the program's name.
    QVERIFY(version.out.startsWith("PlinthraUsageExport "));
}

void TestExportCommand::runsWithoutDisplay()
{
    // Started by name, Windows adds ".exe" itself; looked for, the file needs its whole name.
    const QString program =
        QStringLiteral(PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport" PLINTHRA_EXECUTABLE_SUFFIX);
    QVERIFY(QFileInfo::exists(program));
    // The variables a GUI platform plugin could use are removed, so the run checks that the
    // program works with no display at all.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME"})
        environment.remove(name);
    const QString folder = newFolder();
    struct Case
    {
        QStringList arguments;
        int code;
    };
    // Each case pairs a command line with the exit code the real process must return, compared as
    // a number: a good export, a code without a reader, a missing folder, and a bad date. The
    // third case gives no --public-documents.
    const QList<Case> cases = {
        {{"--config", m_config, "--public-documents", m_public, "DLV", folder}, 0},
        {{"--config", m_config, "--public-documents", m_public, "NEW", folder}, 1},
        {{"--config", m_config, "DLV", m_dir.filePath("nowhere")}, 2},
        {{"--from", "x", "DLV", folder}, 64},
    };
    for (const Case &c : cases) {
        QProcess process;
        process.setProcessEnvironment(environment);
        QVERIFY(TestSupport::startProcess(&process, program, c.arguments));
        // Waits up to 60 seconds. A process that hangs fails here instead of blocking the test
        // run.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), c.code);
        const QByteArray said = process.readAllStandardError();
        // Even as a separate process, each case writes exactly one line to standard error.
        QVERIFY2(said.count('\n') == 1, said.constData());
    }
    // The first case really wrote its report.
    QVERIFY(QFileInfo::exists(folder + "/DLV_UsageReport.pdf"));
}

// The program leaves its rows to the system as it ends: what it wrote on standard output and
// into files is all there, as the command run in this process writes it.
void TestExportCommand::programEndsOnlyOnceEverythingIsWritten()
{
    const QString program =
        QStringLiteral(PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport" PLINTHRA_EXECUTABLE_SUFFIX);
    const QString here = newFolder();
    const QString there = newFolder();
    // The same command for two folders, with the CSV on standard output, sessions and JSON in
    // files, and the report.
    const auto arguments = [this](const QString &folder) {
        return QStringList{"--config",
                           m_config,
                           "--public-documents",
                           m_public,
                           "--csv",
                           "-",
                           "--sessions",
                           folder + "/sessions.csv",
                           "--summary-json",
                           folder + "/summary.json",
                           "DLV",
                           folder};
    };
    // mid(4) drops --config, m_config, --public-documents and m_public, because run adds them
    // itself. The in-process run writes into "here".
    const Result expected = run(arguments(here).mid(4));
    QCOMPARE(expected.code, int(ExportCommand::Success));
    QProcess process;
    QVERIFY(TestSupport::startProcess(&process, program, arguments(there)));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The in-process output must be substantial, so that two empty outputs cannot compare equal.
    QVERIFY(expected.out.size() > 100);
    // Standard output is a text stream on Windows, with CR LF line ends.
    QCOMPARE(process.readAllStandardOutput().replace("\r\n", "\n"), expected.out);
    QCOMPARE(process.readAllStandardError().count('\n'), 1);
    // Sizes are compared. A file cut short when the process ended would be smaller than the
    // in-process one.
    for (const char *name : {"/sessions.csv", "/DLV_UsageReport.pdf"})
        QCOMPARE(QFileInfo(there + name).size(), QFileInfo(here + name).size());
    const QByteArray json = TestSupport::readFile(there + "/summary.json");
    // The JSON must end with its closing brace, which shows it was written whole.
    QVERIFY(json.trimmed().endsWith('}'));
}

// QTEST_MAIN generates main, which creates the test object and runs its private slots. The slot
// definitions after it are in the same translation unit, with the moc output included at the end.
QTEST_MAIN(TestExportCommand)
// A product type's figures and its three charts share one page, whatever the tables before them
// took: the page goes on a slide. The tables of many users run on over the next pages.
void TestExportCommand::licenceMistakesAreSaid_data()
{
    // Each row gives the Licences.ini text and the warnings, in order, that it must produce. A
    // warning starting with a space follows the file's path directly; any other follows it after
    // ": ".
    QTest::addColumn<QByteArray>("licences");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("right") << QByteArray("[DLV]\nSuite = 2\n[ZQF]\nPro = 1\n") << QStringList();
    // A type differing only in letter case is left out, with the right spelling suggested.
    QTest::newRow("case of a type")
        << QByteArray("[DLV]\nsuite = 2\n")
        << QStringList{"\"suite\" in [DLV] is no product type the logs hold; it was left out; "
                       "did you mean 'Suite'?"};
    QTest::newRow("a type misspelt")
        << QByteArray("[DLV]\nSuit = 2\n")
        << QStringList{"\"Suit\" in [DLV] is no product type the logs hold; it was left out; "
                       "did you mean 'Suite'?"};
    // A type the logs do not hold is left out with no suggestion, while the right Suite line still
    // counts.
    QTest::newRow("a type the logs do not hold")
        << QByteArray("[DLV]\nSuite = 2\nDelivery Viewer = 4\n")
        << QStringList{"\"Delivery Viewer\" in [DLV] is no product type the logs hold; it was "
                       "left out"};
    QTest::newRow("a colon")
        << QByteArray("[DLV]\nSuite: 2\n")
        << QStringList{"\"Suite: 2\" in [DLV] is not \"product type = licences\"; it was left "
                       "out"};
    // A misspelt group both gets its own warning and leaves DLV with no licence group, so two
    // warnings are expected.
    QTest::newRow("a group misspelt")
        << QByteArray("[DLW]\nSuite = 2\n")
        << QStringList{"[DLW] is no configured product; it was left out; did you mean 'DLV'?",
                       " has no [DLV] group; no licences owned are known for DLV"};
    QTest::newRow("lines before any group")
        << QByteArray("Suite = 2\n[DLV]\nSuite = 2\n")
        << QStringList{"the lines before the first group belong to no product; they were left "
                       "out"};
    QTest::newRow("nothing for the product")
        << QByteArray("[ZQF]\nPro = 1\n")
        << QStringList{" has no [DLV] group; no licences owned are known for DLV"};
}

// A line of Licences.ini that counts for nothing is said, with the name it was likely meant to
// be, in the outcome and in the summary's warnings: a count silently left out would make the
// licences owned look fewer than they are.
void TestExportCommand::licenceMistakesAreSaid()
{
    QFETCH(QByteArray, licences);
    QFETCH(QStringList, warnings);
    // Each row gets a folder named by its data tag, so its Licences.ini sits beside its own copy
    // of the configuration.
    const QString folder = m_dir.filePath(QString("licences-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString config = folder + "/ProductConfig.ini";
    QVERIFY(QFile::copy(m_config, config));
    const QString path = folder + "/Licences.ini";
    QVERIFY(TestSupport::writeFile(path, licences));
    const Result result = run({"--config", config, "--summary-json", "-", "DLV", newFolder()});
    QCOMPARE(result.code, int(ExportCommand::Success));
    const QJsonArray said =
        QJsonDocument::fromJson(result.out).object().value("warnings").toArray();
    // The counts must match, so an extra warning also fails the test.
    QCOMPARE(said.size(), warnings.size());
    const QString shown = QDir::toNativeSeparators(path);
    for (int index = 0; index < warnings.size(); ++index) {
        const QString &warning = warnings.at(index);
        // For example, the "nothing for the product" row gives the path followed directly by " has
        // no [DLV] group…", while the "a colon" row gives the path, ": " and the sentence.
        const QString expected =
            shown + (warning.startsWith(' ') ? warning : QStringLiteral(": ") + warning);
        QCOMPARE(said.at(index).toString(), expected);
        // Each warning also appears in the outcome line after "; warning: ".
        QVERIFY2(result.err.contains("; warning: " + expected.toUtf8()), result.err.constData());
    }
}

// Two long addresses that share their first twenty characters must not look alike in the
// summary's users: a name takes the lines it needs, up to 120 characters.
void TestExportCommand::summaryShowsLongNamesWhole()
{
    // The two addresses share their first twenty characters and differ after them.
    const QString longer = "omar.haddad@examples-of-a-rather-long-department.example.com";
    const QString other = "omar.haddad@examples-of-another-long-department.example.com";
    // 15 characters of prefix and 150 x, 165 characters in all.
    const QString endless = QString("very-long-name-") + QString(150, QChar('x'));
    const QString publicFolder = m_dir.filePath("long-names");
    QByteArray log;
    for (const QString &name : {longer, other, endless})
        log += name.toUtf8() + ",4711,Suite,2024-03-05 08:00,2024-03-05 09:30\n";
    // The three names share one dongle and one time, in a public folder of their own.
    QVERIFY(TestSupport::writeFile(publicFolder + "/Acme/DLV/x64/usage.csv", log));
    const QString folder = newFolder();
    const Result result =
        run({"--config", m_config, "--public-documents", publicFolder, "--summary", "DLV", folder},
            false);
    QCOMPARE(result.code, int(ExportCommand::Success));
    // Each name takes the lines it needs in its cell: the parts that tell them apart show.
    const QString text = PdfReader::text(folder + "/DLV_UsageSummary.pdf");
    // Each part lies past the shared start or near the end of the addresses, so it only shows if
    // the name is printed whole.
    for (const QString &part : {QString("ples-of-a-rather-long-"), QString("ples-of-another-long-"),
                                QString("department.example.")})
        QVERIFY2(text.contains(part), qPrintable(text.mid(text.indexOf("Users by hours"))));
    // The endless name shows to its 119th character, marked as cut: 104 of its 150 x.
    QCOMPARE(text.count(QChar(0x2026)), 1);
    const int xs = text.count(QChar('x'));
    // The upper bound allows a few x from other text, such as in "example", but stays well below
    // the 150 a whole name would show.
    QVERIFY2(xs >= 104 && xs < 130, qPrintable(QString::number(xs)));
}

void TestExportCommand::summaryKeepsEachTypesChartsOnOnePage()
{
    // Built directly, not from logs: three types of 45 users each, enough that the user tables run
    // over several pages.
    UsageSessions sessions;
    const QStringList types{"Alpha", "Beta", "Gamma"};
    const QDateTime monday(QDate(2024, 3, 4), QTime(8, 0));
    for (const QString &type : types) {
        for (int user = 0; user < 45; ++user) {
            // User n starts n × 10 minutes after Monday 08:00 and runs 3600 + 60n seconds. User 44
            // starts at 15:20 and runs 6240 seconds. Dongles repeat every 7 users.
            const QDateTime start = monday.addSecs(user * 600);
            sessions.addSession(type,
                                UsageSession(QString("user%1").arg(user), QString::number(user % 7),
                                             start, start.addSecs(3600 + user * 60)));
        }
    }
    // Empty from and to, and no licences or groups, so the figures come from the sessions alone.
    const UsageSummary summary = UsageSummary::compute("DLV", sessions, {}, {});
    const QString path = m_dir.filePath("slides.pdf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(UsageSummaryWriter(UsageReportWriter::defaultHeader()).print(summary, &file));
    file.close();
    // The text is split into pages at form feeds.
    const QStringList pages = PdfReader::text(path).split(QLatin1Char('\f'));
    // More than four pages shows the tables did run over, so the check below means something.
    QVERIFY2(pages.size() > 4, qPrintable(QString::number(pages.size())));
    for (const QString &type : types) {
        int holding = 0;
        for (const QString &page : pages) {
            if (!page.contains("Product type: " + type))
                continue;
            ++holding;
            for (const char *part :
                 {"Total hours:", "Licences for 99% of busy time:",
                  "Sessions running at once: the peak of each day",
                  "Utilisation:", "The working week:", "Busiest hour:", "running on average: 0"})
                QVERIFY2(page.contains(part), qPrintable(type + ": " + part + "\n" + page));
        }
        // Each type's heading appears on exactly one page, and that page holds all its figures and
        // charts.
        QCOMPARE(holding, 1);
    }
}

// Each row gives the sessions and seconds in one hour, and the two-decimal average to print. For
// example, 1 × 2034 / 3600 = 0.565 prints as 0.57, and 3 × 3210 / 3600 = 2.675 prints as 2.68.
void TestExportCommand::weekAveragesPrintAsTheJsonSays_data()
{
    QTest::addColumn<int>("sessions");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("average");
    // Each an exact half hundredth of the hour's 3,600 seconds, which the binary double holds
    // a little below or above.
    QTest::newRow("0.565") << 1 << 2034 << "0.57";
    QTest::newRow("1.005") << 2 << 1809 << "1.01";
    QTest::newRow("1.525") << 2 << 2745 << "1.53";
    QTest::newRow("2.675") << 3 << 3210 << "2.68";
    // 15 / 3600 is about 0.00417, which rounds down to 0.00. 18 / 3600 is exactly 0.005, which
    // rounds up to 0.01.
    QTest::newRow("0.004 and a bit") << 1 << 15 << "0.00";
    QTest::newRow("0.005") << 1 << 18 << "0.01";
}

// The working week's averages round the exact ratio half up, once: the summary's PDF and its
// JSON say the same number.
void TestExportCommand::weekAveragesPrintAsTheJsonSays()
{
    QFETCH(int, sessions);
    QFETCH(int, seconds);
    QFETCH(QString, average);
    const QDate monday(2024, 3, 4);
    UsageSessions all;
    // All sessions start at 09:00 on one Monday and last the row's seconds, so they all fall in
    // that one hour.
    for (int index = 0; index < sessions; ++index) {
        const QDateTime start(monday, QTime(9, 0));
        all.addSession("Suite", UsageSession(QString("user%1").arg(index), QString::number(index),
                                             start, start.addSecs(seconds)));
    }
    // The period is that one Monday, so the Monday 09:00 average is the total seconds divided by
    // 3600.
    const UsageSummary summary = UsageSummary::compute("DLV", all, monday, monday);
    const QJsonObject type = QJsonDocument::fromJson(SummaryJsonWriter::toJson(summary))
                                 .object()
                                 .value("productTypes")
                                 .toArray()
                                 .at(0)
                                 .toObject();
    // week[0] is Monday and index 9 is the hour from 09:00, as the expected busiest hour "Mon
    // 09:00 to 10:00" confirms.
    const QJsonValue cell =
        type.value("week").toArray().at(0).toArray().at(9).toObject().value("average");
    // The JSON's number must equal the rounded text, not the raw ratio.
    QCOMPARE(cell.toDouble(), average.toDouble());
    const QString path = m_dir.filePath("week.pdf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(UsageSummaryWriter(UsageReportWriter::defaultHeader()).print(summary, &file));
    file.close();
    const QString text = PdfReader::text(path);
    // The PDF prints the same rounded average as the JSON, in the busiest hour line.
    QVERIFY2(text.contains("Busiest hour: Mon 09:00 to 10:00, " + average + " running on average"),
             qPrintable(text));
}

#include "tst_exportcommand.moc"
