/*
 * Drives ZqfFileReader over temporary folders of log files and compares the resulting UsageTable,
 * as text from TestSupport::describe, with the rows each complete run should give. The helpers
 * build the three lines of a run: a start line with user and product type, a dongle line and an
 * end line. Data functions set out single files, whole folders, junk and every order of lines, and
 * each slot writes them to a fresh QTemporaryDir before reading that folder. The later tests set
 * the thread count and, through lastThreadCount, check that one and two threads give the same
 * table and place the repeated autumn hour alike, and that a set ReadCancel flag stops both.
 */
#include "readcancel.h"
#include "testsupport.h"
#include "usagesessions.h"
#include "zqffilereader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// A complete run: start with user and product type, then the dongle line and the end line. Each
// stamp has milliseconds, which the reader needs, as the row on stamps without a fraction shows.
const QByteArray kStart = "2024-03-05 08:00:01.250 userName=alice,productType=Standard\n";
const QByteArray kDongle = "2024-03-05 08:00:02.010 dogNum is 4711\n";
const QByteArray kEnd = "2024-03-05 09:30:00.500 Application run end\n";

QByteArray run(const QString &user, const QString &type, const QString &dongle, int hour)
{
    // Width 2 with fill '0' pads the hour, so 8 becomes "08" and the stamp keeps its fixed layout.
    const QString stamp =
        QStringLiteral("2024-03-05 %1:00:00.000 ").arg(hour, 2, 10, QLatin1Char('0'));
    // The end stamp reuses the first 19 characters, date and time without fraction, and adds .999,
    // so it stays in the start's second.
    return (stamp + QStringLiteral("userName=%1,productType=%2\n").arg(user, type) + stamp +
            QStringLiteral("dogNum is %1\n").arg(dongle) + stamp.left(19) +
            QStringLiteral(".999 Application run end\n"))
        .toUtf8();
}

// One use of user on dongle from start to end, both "yyyy-MM-dd hh:mm:ss".
QByteArray use(const QString &user, const QString &dongle, const QString &start, const QString &end)
{
    // Unlike run, the start and end are free and given to the second; the product type is always
    // Std and the dongle line comes 100 ms after the start.
    return (start + QStringLiteral(".000 userName=%1,productType=Std\n").arg(user) + start +
            QStringLiteral(".100 dogNum is %1\n").arg(dongle) + end +
            QStringLiteral(".000 Application run end\n"))
        .toUtf8();
}

// Every session in start order with the instants the zone gives its moments, then every row
// in the reader's order with its instant: what a report is made of.
QStringList describeInstants(const UsageTable &table)
{
    // Sessions are built from the table's rows and then sorted, so their order follows start times
    // only.
    UsageSessions sessions = UsageSessions::fromLocationRows(table);
    sessions.orderByStart();
    QStringList texts;
    // Each session line gives user, state name, start in seconds since the epoch and length in
    // seconds, such as "u7 closed 1729987800 2400".
    for (const UsageSessionList &list : sessions.sessions()) {
        for (const UsageSession &session : list)
            texts << QStringLiteral("%1 %2 %3 %4")
                         .arg(session.userName(), UsageSession::stateName(session.state()))
                         .arg(session.startSeconds())
                         .arg(session.seconds());
    }
    // The raw rows follow with their UTC seconds, so a row converted differently shows up even
    // when the sessions still agree.
    for (const UsageRecordList &rows : table) {
        for (const UsageRecord &row : rows)
            texts << row.userName() + QLatin1Char(' ') + row.logAction() + QLatin1Char(' ') +
                         QString::number(row.dateTime().toSecsSinceEpoch());
    }
    return texts;
}

} // namespace

class TestZqfFileReader : public QObject
{
    Q_OBJECT

private slots:
    void workedIllustration();
    void lineOrderDoesNotMatter_data();
    void lineOrderDoesNotMatter();
    void oneFile_data();
    void oneFile();
    void folder_data();
    void folder();
    void junkDoesNoHarm_data();
    void junkDoesNoHarm();
    void nothingToReadGivesEmptyTable();
    void manyNonMatchingFiles();
    void unreadableFileIsSkipped();
    void twoThreadsReadWhatOneReads();
    void twoThreadsPlaceTheRepeatedHourAsOneDoes();
    void cancelledReadStopsInBothThreads_data();
    void cancelledReadStopsInBothThreads();
};

void TestZqfFileReader::workedIllustration()
{
    // The illustration folder holds one run, whose rows carry the start and end seconds of its
    // lines.
    const UsageTable table =
        ZqfFileReader().read(TestSupport::dataPath(QStringLiteral("zqf/illustration")));
    QCOMPARE(TestSupport::describe(table),
             QStringList({
                 QStringLiteral("Standard: alice| 4711|2024-03-05|08:00:01|In"),
                 QStringLiteral("Standard: alice| 4711|2024-03-05|09:30:00|Out"),
             }));
    // The In instant must equal that moment in local time, so stamps are read in the local zone.
    QCOMPARE(table.first().at(0).dateTime(),
             QDateTime(QDate(2024, 3, 5), QTime(8, 0, 1), Qt::LocalTime));
}

void TestZqfFileReader::lineOrderDoesNotMatter_data()
{
    QTest::addColumn<QByteArray>("content");
    // Sorting first is needed: std::next_permutation goes from the smallest order to the largest
    // and then stops, so a sorted start yields all 3! = 6 orders.
    QList<QByteArray> lines{kStart, kDongle, kEnd};
    std::sort(lines.begin(), lines.end());
    int order = 0;
    // The do-while adds the sorted order itself before the first permutation step.
    do {
        QTest::addRow("order %d", ++order) << lines.join();
    } while (std::next_permutation(lines.begin(), lines.end()));
}

void TestZqfFileReader::lineOrderDoesNotMatter()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(TestSupport::writeFile(dir.filePath(QStringLiteral("Log1.log")), content));
    // Whatever the order, the start line dates In and the end line dates Out; the dongle line's
    // time appears in neither.
    QCOMPARE(TestSupport::describe(ZqfFileReader().read(dir.path())),
             QStringList({QStringLiteral("Standard: alice| 4711|2024-03-05|08:00:01|In"),
                          QStringLiteral("Standard: alice| 4711|2024-03-05|09:30:00|Out")}));
}

void TestZqfFileReader::oneFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    const QString in = QStringLiteral("Standard: alice| 4711|2024-03-05|08:00:01|In");
    const QString out = QStringLiteral("Standard: alice| 4711|2024-03-05|09:30:00|Out");

    // A file with no start line still adds the empty product-type key, with no rows, shown as ":
    // no rows".
    QTest::newRow("no start line") << kDongle + kEnd << QStringList{": no rows"};
    // Two starts and no end: only a key for the last start's product type appears, without rows.
    QTest::newRow("start lines, no complete run")
        << kStart + "2024-03-05 08:00:05.000 userName=bob,productType=Pro\n"
        << QStringList{"Pro: no rows"};
    QTest::newRow("CRLF line ends")
        << QByteArray(kStart + kDongle + kEnd).replace("\n", "\r\n") << QStringList{in, out};
    // The line with two userName items gives neither the user nor the product type; its dongle 9
    // is kept and joins the later start and end.
    QTest::newRow("two userName items: only the dongle and end parts count")
        << "2024-03-05 07:00:00.000 userName=x,userName=y,productType=Other,dogNum is 9\n" +
               kStart + kEnd
        << QStringList{"Standard: alice| 9|2024-03-05|08:00:01|In",
                       "Standard: alice| 9|2024-03-05|09:30:00|Out"};
    // With no comma the two settings make one item, and the expected rows take "alice
    // productType", the text between the first and second '=', as both user and product type.
    QTest::newRow("user and product type in one item")
        << "2024-03-05 08:00:01.250 userName=alice productType=Standard\n" + kDongle + kEnd
        << QStringList{"alice productType: alice productType| 4711|2024-03-05|08:00:01|In",
                       "alice productType: alice productType| 4711|2024-03-05|09:30:00|Out"};
    QTest::newRow("second start line replaces the first")
        << "2024-03-05 07:00:00.000 userName=bob,productType=Standard\n" + kStart + kDongle + kEnd
        << QStringList{in, out};
    // The end may come before the dongle line; the run completes once all three parts are in.
    QTest::newRow("end line before dongle line") << kStart + kEnd + kDongle << QStringList{in, out};
    QTest::newRow("dongle of an earlier incomplete run is kept")
        << "2024-03-05 07:00:00.000 userName=bob,productType=Standard\n" + kDongle + kStart + kEnd
        << QStringList{in, out};
    // Without milliseconds the start stamp does not parse: the run still completes, In is left
    // undated and Out is dated.
    QTest::newRow("stamp without fraction does not parse")
        << "2024-03-05 08:00:01 userName=alice,productType=Standard\n" + kDongle + kEnd
        << QStringList{"Standard: alice| 4711|||In", out};
    // A moment that does not parse leaves its run undated; the next run needs all its own lines.
    const QByteArray carol = "2024-03-05 05:00:00.000 userName=carol,productType=Standard\n"
                             "2024-03-05 05:00:01.000 dogNum is 3\n"
                             "2024-03-05 06:00:00.000 Application run end\n";
    const QStringList carolRows{"Standard: carol| 3|2024-03-05|05:00:00|In",
                                "Standard: carol| 3|2024-03-05|06:00:00|Out"};
    const QByteArray bobAfterStart = "2024-03-05 02:30:01.000 dogNum is 2\n"
                                     "2024-03-05 04:00:00.000 Application run end\n";
    const QStringList bobRows{"Standard: bob| 2|||In", "Standard: bob| 2|2024-03-05|04:00:00|Out"};
    // The undated start still completes a run with the dongle and end after it, and those lines
    // are then used up, so the later run needs its own dongle 3 and end.
    QTest::newRow("unparsable start lends no later run its dongle or end")
        << "2024-02-30 02:30:00.000 userName=bob,productType=Standard\n" + bobAfterStart + carol
        << bobRows + carolRows;
    // Under TZ=Europe/Berlin 02:30 of 2024-03-31 names no moment.
    if (TestSupport::askedZone() == "Europe/Berlin")
        QTest::newRow("start in the skipped hour lends no later run its dongle or end")
            << "2024-03-31 02:30:00.000 userName=bob,productType=Standard\n" + bobAfterStart + carol
            << bobRows + carolRows;
    // A bad end stamp still completes the first run with Out undated; the later run has a start
    // and an end but no dongle line after the first run completed, so it gives no rows.
    QTest::newRow("unparsable end lends no later run its dongle")
        << QByteArray("2024-03-05 01:50:00.000 userName=bob,productType=Standard\n"
                      "2024-03-05 01:50:01.000 dogNum is 2\n"
                      "2024-02-30 02:20:00.000 Application run end\n"
                      "2024-03-05 04:00:00.000 userName=carol,productType=Standard\n"
                      "2024-03-05 05:00:00.000 Application run end\n")
        << QStringList{"Standard: bob| 2|2024-03-05|01:50:00|In", "Standard: bob| 2|||Out"};
    // The dongle item is split at each "is" and the piece after the first one is kept: "Dispatcher
    // dogNum is 4711" gives "patcher dogNum ". The same rule turns "dogNum is 4711" into " 4711",
    // hence the blank before every dongle in these rows.
    QTest::newRow("every is cuts the dongle item")
        << kStart + "2024-03-05 08:00:02.010 Dispatcher dogNum is 4711\n" + kEnd
        << QStringList{"Standard: alice|patcher dogNum |2024-03-05|08:00:01|In",
                       "Standard: alice|patcher dogNum |2024-03-05|09:30:00|Out"};
    // An item without "=" or " is ", or with nothing after it, leaves its value empty and supplies
    // nothing; the early end line is kept, and the later start and dongle lines complete the run
    // with Out at 09:30.
    QTest::newRow("values without separator stay empty until supplied")
        << "2024-03-05 08:00:01.250 userName,productType=Standard\n"
           "2024-03-05 08:00:01.250 userName=alice,productType=\n"
           "2024-03-05 08:00:02.010 dogNum=4711\n"
           "2024-03-05 08:00:02.010 dogNum is\n" +
               kEnd + kStart + kDongle
        << QStringList{in, out};
    // Completing a run clears its parts: the second run waits for the dongle line at the file's
    // end and takes 4711 from it.
    QTest::newRow("two runs, each needs its own lines")
        << kStart + kDongle + kEnd + "2024-03-05 10:00:00.000 userName=bob,productType=Standard\n" +
               "2024-03-05 11:00:00.000 Application run end\n" + kDongle
        << QStringList{in, out, "Standard: bob| 4711|2024-03-05|10:00:00|In",
                       "Standard: bob| 4711|2024-03-05|11:00:00|Out"};
    // The rows stay under Standard, the type when their run completed; the later Pro start only
    // adds an empty Pro key, which describe lists first.
    QTest::newRow("rows filed under the type in force at completion")
        << kStart + kDongle + kEnd + "2024-03-05 10:00:00.000 userName=bob,productType=Pro\n"
        << QStringList{"Pro: no rows", in, out};
    // A productType item on a line without userName changes neither the run nor the key its rows
    // go under.
    QTest::newRow("a lone product type does not count")
        << kStart + kDongle + "2024-03-05 09:00:00.000 productType=Pro\n" + kEnd
        << QStringList{in, out};
    // Text after the NUL is not seen, so the start line loses its product type and no run
    // completes; only the empty key is left.
    QTest::newRow("NUL byte ends the line's text")
        << TestSupport::bytes("2024-03-05 08:00:01.250 userName=alice\0,productType=Standard\n") +
               kDongle + kEnd
        << QStringList{": no rows"};
    // Each invalid byte, a lone 0xFF and a 0xC3 cut off by the line end, becomes U+FFFD in both
    // user and type.
    QTest::newRow("invalid UTF-8")
        << "2024-03-05 08:00:01.250 userName=al\xff"
           "ce,productType=Std\xc3\n" +
               kDongle + kEnd
        << QStringList{QStringLiteral("Std\uFFFD: al\uFFFDce| 4711|2024-03-05|08:00:01|In"),
                       QStringLiteral("Std\uFFFD: al\uFFFDce| 4711|2024-03-05|09:30:00|Out")};
}

void TestZqfFileReader::oneFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(TestSupport::writeFile(dir.filePath(QStringLiteral("Log1.log")), content));
    QCOMPARE(TestSupport::describe(ZqfFileReader().read(dir.path())), expected);
}

void TestZqfFileReader::folder_data()
{
    // File name, then its content, for each file.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    // Three one-run files at hours 8, 10 and 12; the first two share type Std and the third is
    // Pro.
    const QString alice = QString::fromUtf8(
        run(QStringLiteral("alice"), QStringLiteral("Std"), QStringLiteral("1"), 8));
    const QString bob = QString::fromUtf8(
        run(QStringLiteral("bob"), QStringLiteral("Std"), QStringLiteral("2"), 10));
    const QString carol = QString::fromUtf8(
        run(QStringLiteral("carol"), QStringLiteral("Pro"), QStringLiteral("3"), 12));
    const QStringList aliceRows{"Std: alice| 1|2024-03-05|08:00:00|In",
                                "Std: alice| 1|2024-03-05|08:00:00|Out"};
    const QStringList bobRows{"Std: bob| 2|2024-03-05|10:00:00|In",
                              "Std: bob| 2|2024-03-05|10:00:00|Out"};
    const QStringList carolRows{"Pro: carol| 3|2024-03-05|12:00:00|In",
                                "Pro: carol| 3|2024-03-05|12:00:00|Out"};

    // Files are read in name order, where "Log10" sorts before "Log2", so the second file's rows
    // come first.
    QTest::newRow("one type, rows in listing order, Log10 before Log2")
        << QStringList{"Log2.log", alice, "Log10.log", bob} << bobRows + aliceRows;
    // The name pattern is matched regardless of case, so "log1.LOG" and "LOG2.log" are both read.
    QTest::newRow("name matched without regard to case")
        << QStringList{"log1.LOG", alice, "LOG2.log", bob} << aliceRows + bobRows;
    // Pro is listed before Std, and within Std the rows keep file order.
    QTest::newRow("two types keep their own rows")
        << QStringList{"Log1.log", alice, "Log2.log", carol, "Log3.log", bob}
        << carolRows + aliceRows + bobRows;
    // A file with no start line adds the empty key, listed before Std.
    QTest::newRow("a file without start line adds the empty key")
        << QStringList{"Log1.log", alice, "Log2.log", QStringLiteral("nothing here\n")}
        << QStringList{": no rows"} + aliceRows;
    // The start and dongle of Log1.log leave only an empty Standard key, and the end alone in
    // Log2.log counts as a file with no start, giving the empty key.
    QTest::newRow("a run never continues into the next file")
        << QStringList{"Log1.log", QString::fromUtf8(kStart + kDongle), "Log2.log",
                       QString::fromUtf8(kEnd)}
        << QStringList{": no rows", "Standard: no rows"};
    // Only files named LogN.log directly in the folder are read: app.log, Log1.txt, a file in sub
    // and a file inside a folder named Log1.log are passed over.
    QTest::newRow("other names and subfolders are not read")
        << QStringList{"app.log",           alice, "Log1.txt", alice, "sub/Log1.log", alice,
                       "Log1.log/Log2.log", alice, "Log3.log", carol}
        << carolRows;
}

void TestZqfFileReader::folder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // The list holds name and content pairs; the test i + 1 < size skips a last name that has no
    // content.
    for (int i = 0; i + 1 < files.size(); i += 2)
        QVERIFY(TestSupport::writeFile(dir.filePath(files.at(i)), files.at(i + 1).toUtf8()));
    QCOMPARE(TestSupport::describe(ZqfFileReader().read(dir.path())), expected);
}

void TestZqfFileReader::junkDoesNoHarm_data()
{
    QTest::addColumn<QByteArray>("content");

    // A quarter MiB of junk (1 << 18 bytes) in Log1.log must not keep Log2.log's run from being
    // read.
    QTest::newRow("binary junk") << TestSupport::junk(1 << 18, 777);
    QTest::newRow("only NUL bytes") << QByteArray(4096, '\0');
    QTest::newRow("one long line of commas") << QByteArray(100000, ',');
    // All three keys appear with empty values amid 100000 commas.
    QTest::newRow("keys between many commas") << QByteArray(50000, ',') +
                                                     "userName=" + QByteArray(50000, ',') +
                                                     "productType=,dogNum is\n";
}

void TestZqfFileReader::junkDoesNoHarm()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(TestSupport::writeFile(dir.filePath(QStringLiteral("Log1.log")), content));
    QVERIFY(TestSupport::writeFile(
        dir.filePath(QStringLiteral("Log2.log")),
        run(QStringLiteral("alice"), QStringLiteral("Std"), QStringLiteral("1"), 8)));
    const UsageTable table = ZqfFileReader().read(dir.path());
    QVERIFY(table.contains(QStringLiteral("Std")));
    // Exactly the In and Out rows of the good file land under Std; the junk adds none there.
    QCOMPARE(table.value(QStringLiteral("Std")).size(), 2);
}

void TestZqfFileReader::nothingToReadGivesEmptyTable()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Log1.log"));
    QVERIFY(TestSupport::writeFile(file, kStart + kDongle + kEnd));
    ZqfFileReader reader;
    // A missing path, a path to a file rather than a folder, an empty path and an empty folder all
    // give a table with no keys, unlike a folder holding a log with no start line.
    QVERIFY(reader.read(dir.filePath(QStringLiteral("missing"))).isEmpty());
    QVERIFY(reader.read(file).isEmpty());
    QVERIFY(reader.read(QString()).isEmpty());
    QTemporaryDir empty;
    QVERIFY(reader.read(empty.path()).isEmpty());
}

void TestZqfFileReader::manyNonMatchingFiles()
{
    QTemporaryDir dir;
    // Ten thousand complete runs in files named appN.log, none of which fits LogN.log, so the
    // table stays empty.
    for (int i = 0; i < 10000; ++i) {
        QFile file(dir.filePath(QStringLiteral("app%1.log").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kStart + kDongle + kEnd);
    }
    QVERIFY(ZqfFileReader().read(dir.path()).isEmpty());
}

void TestZqfFileReader::unreadableFileIsSkipped()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no mode bits that take reading away");
#endif
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("Log2.log"));
    QVERIFY(TestSupport::writeFile(
        dir.filePath(QStringLiteral("Log1.log")),
        run(QStringLiteral("alice"), QStringLiteral("Std"), QStringLiteral("1"), 8)));
    QVERIFY(TestSupport::writeFile(
        locked, run(QStringLiteral("carol"), QStringLiteral("Pro"), QStringLiteral("3"), 12)));
    QVERIFY(TestSupport::writeFile(
        dir.filePath(QStringLiteral("Log3.log")),
        run(QStringLiteral("bob"), QStringLiteral("Std"), QStringLiteral("2"), 10)));
    // Clearing every permission bit takes reading away; the probe skips the test when this user,
    // such as root, can still open the file.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    QFile probe(locked);
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("This user can read a file without read permission.");
    // The unreadable Pro file leaves no trace, not even an empty Pro key, and reading goes on with
    // Log3.log.
    QCOMPARE(TestSupport::describe(ZqfFileReader().read(dir.path())),
             QStringList(
                 {"Std: alice| 1|2024-03-05|08:00:00|In", "Std: alice| 1|2024-03-05|08:00:00|Out",
                  "Std: bob| 2|2024-03-05|10:00:00|In", "Std: bob| 2|2024-03-05|10:00:00|Out"}));
}

void TestZqfFileReader::twoThreadsReadWhatOneReads()
{
    // Files that end mid-run, name no start, switch product type, hold CR LF and junk: the
    // halves must join to exactly the table of one reader going through them in order.
    QTemporaryDir dir;
    // More than twice ParallelFileCount files, with an odd number left over.
    const int files = ZqfFileReader::ParallelFileCount * 2 + 7;
    for (int i = 0; i < files; ++i) {
        QByteArray content;
        // Every third file is Pro and file i holds i % 5 runs; file 6, for example, is Pro with
        // one run of user u9, since (6 * 7 + 0) % 11 = 9, on dongle 6 at hour 6.
        const QString type = i % 3 == 0 ? QStringLiteral("Pro") : QStringLiteral("Std");
        for (int r = 0; r < i % 5; ++r)
            content += run(QStringLiteral("u%1").arg((i * 7 + r) % 11), type,
                           QString::number(i % 13), (i + r) % 24);
        // Files with i % 4 == 1 end on a start and dongle with no end, a run left open at the end
        // of the file.
        if (i % 4 == 1)
            content += kStart + kDongle;
        // CR LF line ends go into files with i % 6 == 2, and junk is appended to files with i % 9
        // == 3, file 3 being the first.
        if (i % 6 == 2)
            content.replace("\n", "\r\n");
        if (i % 9 == 3)
            content += TestSupport::junk(300, quint32(i));
        QVERIFY(TestSupport::writeFile(dir.filePath(QStringLiteral("Log%1.log").arg(i)), content));
    }
    ZqfFileReader one;
    // One thread gives the reference table, and lastThreadCount confirms that no helper thread
    // took part.
    one.setMaxThreads(1);
    const QStringList expected = TestSupport::describe(one.read(dir.path()));
    QCOMPARE(one.lastThreadCount(), 1);
    ZqfFileReader two;
    two.setMaxThreads(2);
    QCOMPARE(TestSupport::describe(two.read(dir.path())), expected);
    // The second core must really be used, or the speed-up is gone.
    QCOMPARE(two.lastThreadCount(), 2);
    // There are more described lines than files, so the comparison covers real rows and not only
    // empty keys.
    QVERIFY(expected.size() > files);
}

void TestZqfFileReader::twoThreadsPlaceTheRepeatedHourAsOneDoes()
{
    // Guards the comparison: it means something only where 02:00 to 03:00 of 2024-10-27 occurs
    // twice.
    if (TestSupport::askedZone() != "Europe/Berlin")
        QSKIP("Runs only under TZ=Europe/Berlin.");
    // Each file: a summer use, two uses inside the repeated hour and a winter use. The summer
    // and winter moments differ from file to file, so that each thread keeps converting new
    // ordinary moments while the other meets the repeated hour.
    QTemporaryDir dir;
    // 200 files, each with four uses; the second and third fall between 02:00 and 03:00 of
    // 2024-10-27, the hour that occurs twice under Europe/Berlin.
    const int files = 200;
    for (int i = 0; i < files; ++i) {
        const QString user = QStringLiteral("u%1").arg(i);
        const QString dongle = QString::number(i);
        // The ordinary moments move on 7 seconds per file, and the summer and winter days cycle
        // through 28 dates.
        const QTime ordinary = QTime(9, 0).addSecs(i * 7);
        const QString summer = QDate(2024, 7, 1 + i % 28).toString(Qt::ISODate) + QLatin1Char(' ');
        const QString winter = QDate(2024, 12, 1 + i % 28).toString(Qt::ISODate) + QLatin1Char(' ');
        const QString change = QStringLiteral("2024-10-27 ");
        QVERIFY(TestSupport::writeFile(
            dir.filePath(QStringLiteral("Log%1.log").arg(i, 3, 10, QLatin1Char('0'))),
            use(user, dongle, summer + ordinary.toString(Qt::ISODate),
                summer + ordinary.addSecs(3600).toString(Qt::ISODate)) +
                use(user, dongle, change + QStringLiteral("02:10:00"),
                    change + QStringLiteral("02:50:00")) +
                use(user, dongle, change + QStringLiteral("02:20:00"),
                    change + QStringLiteral("02:40:00")) +
                use(user, dongle, winter + ordinary.toString(Qt::ISODate),
                    winter + ordinary.addSecs(1800).toString(Qt::ISODate))));
    }
    ZqfFileReader one;
    one.setMaxThreads(1);
    const QStringList expected = describeInstants(one.read(dir.path()));
    // Each file gives 4 sessions and 8 rows, an In and an Out per use, so 200 files give 2400
    // lines.
    QCOMPARE(expected.size(), files * 4 + files * 8);
    // Both uses of the repeated hour are taken in summer time, as one thread reads them.
    QVERIFY(expected.contains(QStringLiteral("u7 closed 1729987800 2400")));
    QVERIFY(expected.contains(QStringLiteral("u7 closed 1729988400 1200")));
    ZqfFileReader two;
    two.setMaxThreads(2);
    // Twenty rounds give the two threads more chances to meet the repeated hour at the same time;
    // every round must match the one-thread list.
    for (int round = 0; round < 20; ++round) {
        const QStringList got = describeInstants(two.read(dir.path()));
        QCOMPARE(two.lastThreadCount(), 2);
        if (got == expected)
            continue;
        // The first difference, with its place, says more than the whole lists.
        for (int k = 0; k < expected.size(); ++k)
            QCOMPARE(QStringLiteral("round %1, line %2: ").arg(round).arg(k) + got.value(k),
                     QStringLiteral("round %1, line %2: ").arg(round).arg(k) + expected.at(k));
        QCOMPARE(got.size(), expected.size());
    }
}

PLINTHRA_ZONED_TEST_MAIN(TestZqfFileReader)
#include "tst_zqffilereader.moc"

void TestZqfFileReader::cancelledReadStopsInBothThreads_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("two threads") << 2;
}

// A cancelled export reads nothing more, in the helper thread too.
void TestZqfFileReader::cancelledReadStopsInBothThreads()
{
    QFETCH(int, threads);
    QTemporaryDir dir;
    // Twice ParallelFileCount files, each holding one Pro run on dongle 7.
    for (int i = 0; i < ZqfFileReader::ParallelFileCount * 2; ++i)
        QVERIFY(TestSupport::writeFile(
            dir.filePath(QStringLiteral("Log%1.log").arg(i)),
            run(QStringLiteral("u%1").arg(i), QStringLiteral("Pro"), QStringLiteral("7"), i % 24)));
    ZqfFileReader reader;
    reader.setMaxThreads(threads);
    // An uncancelled read first shows that this folder does give rows.
    QVERIFY(!TestSupport::describe(reader.read(dir.path())).isEmpty());
    const std::atomic_bool cancel{true};
    // With the flag already set, the read gives an empty table, yet lastThreadCount still equals
    // threads: that many threads were used and none added a row.
    const ReadCancel::Scope scope(&cancel);
    QCOMPARE(TestSupport::describe(reader.read(dir.path())), QStringList());
    QCOMPARE(reader.lastThreadCount(), threads);
}
