/*
 * Tests PrxFileReader, which turns a log into a table of usage rows keyed by product type. A run
 * runs from a start-up message to a shutdown message; if a user-set message falls inside it, the
 * run gives an In row at its start, plus an Out row when a shutdown closes it, carrying the email
 * and dongle from the run's last user-set JSON. Tests write log text into a temporary directory
 * through readContent, then compare the table, flattened by rows or exactRows, with expected
 * strings. plainRules applies reference rules to the events from readEvents and serves as the
 * oracle for a generated log. QRegExp and QJsonDocument serve as oracles for jsonPart and
 * FlatJson::stringMembers.
 */
#include "flatjson.h"
#include "linepatternmatcher.h"
#include "prxfilereader.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// Start-up and shutdown messages that open and close a run; hooks checks that the reader uses
// exactly these texts.
const QByteArray kStart = "PRXUIPluginFacade::onStartup enter";
const QByteArray kEnd = "PRXUIPluginFacade::~PRXUIPluginFacade enter";

// Builds one stamped line that the reader's line pattern accepts: the date and time fill captures
// 1 and 2, and "12.345" and the four bracket groups fill the fixed middle. Everything after the
// last bracket group, its leading space included, becomes the message.
QByteArray line(const QByteArray &time, const QByteArray &message)
{
    return "2024-03-05 " + time + " 12.345[INFO][UI][0x1][Facade.cpp:1] " + message + "\n";
}

// The same line on a day that does not exist, so that its stamp does not parse in any zone, as
// one in the hour skipped in spring does not.
QByteArray undatedLine(const QByteArray &time, const QByteArray &message)
{
    return line(time, message).replace("2024-03-05", "2024-02-30");
}

// The user-set marker, a space, then the JSON text; the object itself is found later by its
// braces.
QByteArray user(const QByteArray &json)
{
    return "set User " + json;
}

// One row as text, for compact comparisons: key|user|dongle|date time|action.
QStringList rows(const UsageTable &table)
{
    QStringList out;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        for (const UsageRecord &record : it.value()) {
            out << QStringLiteral("%1|%2|%3|%4 %5|%6")
                       .arg(it.key(), record.userName(), record.dogNum(), record.dateText(),
                            record.timeText(), record.logAction());
        }
    }
    return out;
}

// The product's rules as they were written first: every user-set object read by QJsonDocument,
// rows appended run by run.
UsageTable plainRules(const QVector<LogEvent> &events)
{
    UsageTable table;
    // Both pointers point into events, which must outlive the walk; a null start means no run is
    // open, a null userEvent means the open run has no user yet.
    const LogEvent *start = nullptr;
    const LogEvent *userEvent = nullptr;
    // Adds the run's rows under its product type: an In row stamped with the start, and an Out row
    // only when end is given. Fields stay null when the message has no brace part or the text does
    // not parse; members missing or not strings also give null from toString.
    const auto append = [&](const LogEvent *end) {
        QString json = PrxFileReader::jsonPart(userEvent->message).toString();
        QString fields[3];
        if (!json.isNull()) {
            QByteArray bytes = json.toUtf8();
            // Only the text before the first NUL byte is parsed.
            if (bytes.indexOf('\0') >= 0)
                bytes.truncate(bytes.indexOf('\0'));
            const QJsonDocument document = QJsonDocument::fromJson(bytes);
            if (!document.isNull()) {
                const QJsonObject object = document.object();
                fields[0] = object.value("email").toString();
                fields[1] = object.value("dognum").toString();
                fields[2] = object.value("productType").toString();
            }
        }
        // A null product type puts the rows under a null key.
        UsageRecordList &rows = table[fields[2]];
        rows << UsageRecord(fields[0], fields[1], start->dateTime, "In");
        if (end)
            rows << UsageRecord(fields[0], fields[1], end->dateTime, "Out");
    };
    for (const LogEvent &event : events) {
        if (event.kind == RunStart) {
            // A second start closes the open run with an In row only, then opens a new run that
            // forgets the earlier user.
            if (start && userEvent && !userEvent->message.isEmpty())
                append(nullptr);
            start = &event;
            userEvent = nullptr;
        } else if (event.kind == RunEnd && start) {
            if (userEvent && !userEvent->message.isEmpty())
                append(&event);
            start = nullptr;
            userEvent = nullptr;
        } else if (event.kind == UserSet && start) {
            userEvent = &event;
        }
    }
    // A run still open after the last event gives no rows.
    return table;
}

// Every row's texts, with whether each is null, and its moment.
QStringList exactRows(const UsageTable &table)
{
    QStringList out;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        for (const UsageRecord &record : it.value()) {
            out << QStringLiteral("%1 %2|%3 %4|%5 %6|%7|%8")
                       .arg(it.key())
                       .arg(it.key().isNull())
                       .arg(record.userName())
                       .arg(record.userName().isNull())
                       .arg(record.dogNum())
                       .arg(record.dogNum().isNull())
                       .arg(record.dateTime().toString(Qt::ISODate))
                       .arg(record.logAction());
        }
    }
    return out;
}

// Two user-set messages with distinct users and dongles but one product type, so their rows share
// the "Pro" key.
const QByteArray kAnna = user(R"({"email":"anna@x.org","dognum":"D1","productType":"Pro"})");
const QByteArray kBo = user(R"({"email":"bo@x.org","dognum":"D2","productType":"Pro"})");

} // namespace

class TestPrxFileReader : public QObject
{
    Q_OBJECT

private:
    // Holds every file the tests write.
    QTemporaryDir m_dir;
    // Numbers readContent's files so each call writes a file of its own.
    int m_counter = 0;

    // Writes content to a fresh file and reads it with a new reader, so no reader state carries
    // over between calls.
    UsageTable readContent(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("prx%1.log").arg(++m_counter));
        TestSupport::writeFile(path, content);
        return PrxFileReader().read(path);
    }

private slots:
    void hooks();
    void sampleLog();
    void runRules_data();
    void runRules();
    void jsonOverSeveralLines();
    void nonAsciiUserAndProductType();
    void runsOfSeveralProductTypes();
    void badInput_data();
    void badInput();
    void longLineWithoutLineEnds();
    void continuationOfUserMessageIsBounded();
    void jsonTextIsWhatThePatternCaptures();
    void flatJsonSameAsQJsonDocument();
    void generatedLogSameAsPlainRules();
};

void TestPrxFileReader::hooks()
{
    const PrxFileReader reader;
    QCOMPARE(reader.runStartPattern(), QString(kStart));
    QCOMPARE(reader.runEndPattern(), QString(kEnd));
    QCOMPARE(reader.userSetPattern(), QString("set User"));
    // These indexes are the pattern's three groups: date, time, then the message after the four
    // bracketed fields.
    QCOMPARE(reader.dateCaptureIndex(), 1);
    QCOMPARE(reader.timeCaptureIndex(), 2);
    QCOMPARE(reader.messageCaptureIndex(), 3);
    QCOMPARE(reader.linePattern(),
             QString("(\\d{4}-\\d{1,2}-\\d{1,2}) (\\d{1,2}:\\d{1,2}:\\d{1,2}) "
                     "\\d{1,3}\\.\\d{1,3}\\[[\\S\\s]+\\]\\[[\\S\\s]+\\]\\[[\\S\\s]+\\]"
                     "\\[[\\S\\s]+\\]([\\S\\s]+)"));
    // The reader's lines go through the linear scan, not QRegExp's quadratic retries.
    QVERIFY(LinePatternMatcher(reader.linePattern()).isLinear());
}

void TestPrxFileReader::sampleLog()
{
    PrxFileReader reader;
    const UsageTable table = reader.read(TestSupport::dataPath("prx/sample.log"));
    // Rows come key by key, so Professional's three rows precede Standard's two even though the
    // Standard run lies between them in time.
    QCOMPARE(rows(table),
             (QStringList{
                 "Professional|anna.berg@example.com|D-10042|2024-03-05 08:00:01|In",
                 "Professional|anna.berg@example.com|D-10042|2024-03-05 09:30:10|Out",
                 // Closed by the next start-up: no end is known, so only its start is reported.
                 "Professional|anna.berg@example.com|D-10042|2024-03-05 12:00:00|In",
                 "Standard|li.wei@example.com|D-20077|2024-03-05 10:00:00|In",
                 "Standard|li.wei@example.com|D-20077|2024-03-05 11:45:30|Out",
             }));
}

void TestPrxFileReader::runRules_data()
{
    // Each row holds log text and the rows() strings expected, in order; runRules reads it with LF
    // and with CRLF line ends.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("start, user, end")
        << line("08:00:00", kStart) + line("08:00:05", kAnna) + line("09:00:00", kEnd)
        << QStringList{"Pro|anna@x.org|D1|2024-03-05 08:00:00|In",
                       "Pro|anna@x.org|D1|2024-03-05 09:00:00|Out"};
    QTest::newRow("no user, no row")
        << line("08:00:00", kStart) + line("09:00:00", kEnd) << QStringList();
    // The first run's user gives the In row; the new run has no user and is still open at the end,
    // so it adds nothing.
    QTest::newRow("second start closes run without Out")
        << line("08:00:00", kStart) + line("08:00:05", kAnna) + line("10:00:00", kStart)
        << QStringList{"Pro|anna@x.org|D1|2024-03-05 08:00:00|In"};
    QTest::newRow("open run at end is dropped")
        << line("08:00:00", kStart) + line("08:00:05", kAnna) << QStringList();
    // Anna is set before the first start and after that run's end; the second shutdown finds no
    // open run, so nothing is reported.
    QTest::newRow("user outside runs ignored")
        << line("07:00:00", kAnna) + line("08:00:00", kStart) + line("09:00:00", kEnd) +
               line("09:30:00", kAnna) + line("09:40:00", kEnd)
        << QStringList();
    QTest::newRow("later user wins")
        << line("08:00:00", kStart) + line("08:00:01", kAnna) +
               line("08:00:02", user(R"({"email":"bo@x.org","dognum":"D2","productType":"Std"})")) +
               line("09:00:00", kEnd)
        << QStringList{"Std|bo@x.org|D2|2024-03-05 08:00:00|In",
                       "Std|bo@x.org|D2|2024-03-05 09:00:00|Out"};
    // Without braces there is no JSON part, so every field is empty and the rows land under the
    // empty key.
    QTest::newRow("no braces: empty fields")
        << line("08:00:00", kStart) + line("08:00:01", "set User anna") + line("09:00:00", kEnd)
        << QStringList{"|||2024-03-05 08:00:00|In", "|||2024-03-05 09:00:00|Out"};
    QTest::newRow("invalid json: empty fields")
        << line("08:00:00", kStart) + line("08:00:01", user("{email: anna}")) +
               line("09:00:00", kEnd)
        << QStringList{"|||2024-03-05 08:00:00|In", "|||2024-03-05 09:00:00|Out"};
    // The JSON part runs from the first { to the last }, which holds two objects and fails to
    // parse as one.
    QTest::newRow("two objects do not parse")
        << line("08:00:00", kStart) + line("08:00:01", user(R"({"email":"a"} {"dognum":"1"})")) +
               line("09:00:00", kEnd)
        << QStringList{"|||2024-03-05 08:00:00|In", "|||2024-03-05 09:00:00|Out"};
    // A member that is not a string reads as empty text while the string members are kept.
    QTest::newRow("number dongle is empty")
        << line("08:00:00", kStart) +
               line("08:00:01", user(R"({"email":"a@x","dognum":4711,"productType":"P"})")) +
               line("09:00:00", kEnd)
        << QStringList{"P|a@x||2024-03-05 08:00:00|In", "P|a@x||2024-03-05 09:00:00|Out"};
    QTest::newRow("object and array members give empty texts")
        << line("08:00:00", kStart) +
               line("08:00:01", user(R"({"email":{"a":1},"dognum":["1"],"productType":"P"})")) +
               line("09:00:00", kEnd)
        << QStringList{"P|||2024-03-05 08:00:00|In", "P|||2024-03-05 09:00:00|Out"};
    // The file lists end, user, start, yet the rows match the in-order case, so the reader orders
    // events by their stamps before applying the run rules.
    QTest::newRow("events out of file order")
        << line("09:00:00", kEnd) + line("08:00:05", kAnna) + line("08:00:00", kStart)
        << QStringList{"Pro|anna@x.org|D1|2024-03-05 08:00:00|In",
                       "Pro|anna@x.org|D1|2024-03-05 09:00:00|Out"};
    // The end stamped 2024-02-30 does not parse; it sorts after the 09:00 end, which closes the
    // run, and then finds no open run.
    QTest::newRow("unparsable end stamp sorts last")
        << line("08:00:00", kStart) + line("08:00:05", kAnna) +
               line("08:00:06", kEnd).replace("2024-03-05", "2024-02-30") + line("09:00:00", kEnd)
        << QStringList{"Pro|anna@x.org|D1|2024-03-05 08:00:00|In",
                       "Pro|anna@x.org|D1|2024-03-05 09:00:00|Out"};
    // The undated start and user still pair with the 04:00 end that follows them in the file; Bo's
    // run from 05:00 is still open at the end and gives no rows.
    QTest::newRow("unparsable start: its run keeps its own end")
        << undatedLine("02:30:00", kStart) + undatedLine("02:30:05", kAnna) +
               line("04:00:00", kEnd) + line("05:00:00", kStart) + line("05:00:05", kBo)
        << QStringList{"Pro|anna@x.org|D1| |In", "Pro|anna@x.org|D1|2024-03-05 04:00:00|Out"};
    // Were the undated end merely sorted last, it would close Bo's run; instead it closes the
    // 01:50 run it follows in the file, giving an Out row without stamp.
    QTest::newRow("unparsable end: its run ends undated, the running one stays open")
        << line("01:50:00", kStart) + line("01:50:05", kAnna) + undatedLine("02:20:00", kEnd) +
               line("04:00:00", kStart) + line("04:00:05", kBo)
        << QStringList{"Pro|anna@x.org|D1|2024-03-05 01:50:00|In", "Pro|anna@x.org|D1| |Out"};
    QTest::newRow("unparsable user and end stay in their run")
        << line("01:50:00", kStart) + undatedLine("01:50:05", kAnna) +
               undatedLine("02:20:00", kEnd) + line("04:00:00", kStart) + line("04:00:05", kBo)
        << QStringList{"Pro|anna@x.org|D1|2024-03-05 01:50:00|In", "Pro|anna@x.org|D1| |Out"};
    // Both runs are reported under Pro, Bo's dated run first and then Anna's fully undated one.
    QTest::newRow("unparsable start, user and end")
        << line("01:00:00", kStart) + line("01:00:05", kBo) + line("01:30:00", kEnd) +
               undatedLine("02:30:00", kStart) + undatedLine("02:30:05", kAnna) +
               undatedLine("02:40:00", kEnd)
        << QStringList{"Pro|bo@x.org|D2|2024-03-05 01:00:00|In",
                       "Pro|bo@x.org|D2|2024-03-05 01:30:00|Out", "Pro|anna@x.org|D1| |In",
                       "Pro|anna@x.org|D1| |Out"};
    // A shutdown serves one run: the run before keeps the end it has by time.
    QTest::newRow("unparsable start takes no end another run has")
        << line("01:00:00", kStart) + line("01:00:05", kBo) + undatedLine("02:30:00", kStart) +
               undatedLine("02:30:05", kAnna) + line("04:00:00", kEnd)
        << QStringList{"Pro|bo@x.org|D2|2024-03-05 01:00:00|In",
                       "Pro|bo@x.org|D2|2024-03-05 04:00:00|Out"};
    QTest::newRow("shutdown without run ignored")
        << line("07:00:00", kEnd) + line("08:00:00", kStart) + line("08:00:05", kAnna) +
               line("09:00:00", kEnd)
        << QStringList{"Pro|anna@x.org|D1|2024-03-05 08:00:00|In",
                       "Pro|anna@x.org|D1|2024-03-05 09:00:00|Out"};
}

void TestPrxFileReader::runRules()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QCOMPARE(rows(readContent(content)), expected);
    // Windows line ends change nothing.
    QCOMPARE(rows(readContent(QByteArray(content).replace("\n", "\r\n"))), expected);
}

void TestPrxFileReader::jsonOverSeveralLines()
{
    // The user-set line ends with the opening brace and the object continues on unstamped lines,
    // which the reader joins to the user-set message so the JSON part is whole.
    const QByteArray content = line("08:00:00", kStart) + line("08:00:01", "set User {") +
                               "  \"email\": \"multi@x.org\",\n  \"dognum\": \"77\",\n" +
                               "  \"productType\": \"Lab\"\n}\n" + line("09:00:00", kEnd);
    QCOMPARE(rows(readContent(content)),
             (QStringList{"Lab|multi@x.org|77|2024-03-05 08:00:00|In",
                          "Lab|multi@x.org|77|2024-03-05 09:00:00|Out"}));
}

void TestPrxFileReader::nonAsciiUserAndProductType()
{
    // The JSON is read as UTF-8 whatever the machine's local encoding is.
    QTextCodec *previous = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    const QByteArray json =
        QStringLiteral(R"({"email":"jürgen.groß@x.de","dognum":"№7","productType":"Édition 東京"})")
            .toUtf8();
    const UsageTable table = readContent(line("08:00:00", kStart) + line("08:00:01", user(json)) +
                                         line("09:00:00", kEnd));
    // The locale codec is restored before any check: a failing QCOMPARE returns from the test and
    // would leave ISO-8859-1 set for later tests.
    QTextCodec::setCodecForLocale(previous);
    // Decoding the JSON as Latin-1 would change all three texts, which these comparisons would
    // catch.
    QCOMPARE(table.keys(), QStringList{QStringLiteral("Édition 東京")});
    const UsageRecordList list = table.first();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).userName(), QStringLiteral("jürgen.groß@x.de"));
    QCOMPARE(list.at(0).dogNum(), QStringLiteral("№7"));
}

void TestPrxFileReader::runsOfSeveralProductTypes()
{
    QByteArray content;
    // Four runs from 10:00 to 13:00, users u0 to u3; the first and last share product type "b" and
    // the third has an empty one.
    const QList<QByteArray> types = {"b", "A", "", "b"};
    for (int i = 0; i < types.size(); ++i) {
        const QByteArray hour = QByteArray::number(10 + i);
        content +=
            line(hour + ":00:00", kStart) +
            line(hour + ":00:01", user(R"({"email":"u)" + QByteArray::number(i) +
                                       R"(","dognum":"1","productType":")" + types.at(i) + "\"}")) +
            line(hour + ":30:00", kEnd);
    }
    const UsageTable table = readContent(content);
    // The expected key order is by code point, the empty key first and "A" before "b"; the empty
    // product type gets a key of its own.
    QCOMPARE(table.keys(), (QStringList{"", "A", "b"}));
    // "b" holds In and Out rows of u0, then of u3, so index 2 is u3's In row.
    QCOMPARE(table.value("b").size(), 4);
    QCOMPARE(table.value("b").at(0).userName(), QString("u0"));
    QCOMPARE(table.value("b").at(2).userName(), QString("u3"));
}

void TestPrxFileReader::badInput_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("expectRows");
    // The same junk, from TestSupport::junk with a fixed seed, serves both rows, so a failure
    // repeats.
    const QByteArray junk = TestSupport::junk(64 * 1024, 12345);
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("binary junk") << junk << false;
    QTest::newRow("nul bytes") << QByteArray(100000, '\0') << false;
    // Bytes that are not valid UTF-8 inside the email must not cost the run its rows.
    QTest::newRow("invalid utf-8 in a user field")
        << line("08:00:00", kStart) + line("08:00:01", user("{\"email\":\"a\xff\xfe\"}")) +
               line("09:00:00", kEnd)
        << true;
    // The newline after the leading junk lets the start line begin a line of its own.
    QTest::newRow("junk around a run")
        << junk + "\n" + line("08:00:00", kStart) + line("08:00:01", kAnna) +
               line("09:00:00", kEnd) + junk
        << true;
}

void TestPrxFileReader::badInput()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, expectRows);
    const UsageTable table = readContent(content);
    // Only whether any record appears is checked, not the texts.
    int count = 0;
    for (const UsageRecordList &list : table)
        count += list.size();
    QCOMPARE(count > 0, expectRows);
}

void TestPrxFileReader::longLineWithoutLineEnds()
{
    // Ten megabytes without a line end are one line: read once, matched once, no rows.
    QByteArray content = line("08:00:00", kStart);
    // Chopping the newline lets the ten megabytes of x continue the start line.
    content.chop(1);
    content += QByteArray(10 * 1024 * 1024, 'x');
    // No user is set and no end follows, so the table is empty.
    QVERIFY(readContent(content).isEmpty());
    // A missing file and a directory both read as an empty table.
    QVERIFY(PrxFileReader().read(m_dir.filePath("missing.log")).isEmpty());
    QVERIFY(PrxFileReader().read(m_dir.path()).isEmpty());
}

// Unstamped lines after a user-set line used to be joined into one message without end.
void TestPrxFileReader::continuationOfUserMessageIsBounded()
{
    const QByteArray userLine = line("08:00:01", kAnna);
    QByteArray unstamped;
    // Forty thousand unstamped lines, over three MiB in all, follow the user-set line before the
    // shutdown.
    for (int i = 0; i < 40000; ++i)
        unstamped += "an unstamped line of a hundred characters or so, repeated many times over "
                     "and over again, ending\n";
    const QString path = m_dir.filePath(QStringLiteral("continued.log"));
    QVERIFY(TestSupport::writeFile(path, line("08:00:00", kStart) + userLine + unstamped +
                                             line("09:00:00", kEnd)));
    QVector<LogEvent> events;
    // readEvents gives the events before the run rules: start, user and end, the unstamped lines
    // joined to the user-set message.
    QVERIFY(PrxFileReader().readEvents(path, &events));
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(1).kind, qint32(UserSet));
    QVERIFY(unstamped.size() > 3 * (1 << 20));
    // The joined message is cut at exactly 1 << 20, that is 1048576, characters.
    QCOMPARE(events.at(1).message.size(), 1 << 20);
    // The message keeps the user-set text with its leading space, then a newline, then the
    // unstamped lines.
    QVERIFY(events.at(1).message.startsWith(
        QString::fromUtf8(" " + kAnna + "\n" + unstamped.left(99))));
    // The kept tail holds no braces, so the JSON part is still Anna's object and the rows are the
    // usual two.
    QCOMPARE(rows(PrxFileReader().read(path)),
             (QStringList{"Pro|anna@x.org|D1|2024-03-05 08:00:00|In",
                          "Pro|anna@x.org|D1|2024-03-05 09:00:00|Out"}));
}

void TestPrxFileReader::jsonTextIsWhatThePatternCaptures()
{
    // The oracle is a greedy capture from the first { to the last } with at least one character
    // between: "{}}" gives "{}}", while "{}" alone gives no match.
    const QRegExp pattern("(\\{[\\S\\s]+\\})");
    const QString alphabet = QStringLiteral("{}{}a \n\"é");
    quint32 seed = 99;
    for (int i = 0; i < 20000; ++i) {
        QString message;
        // A fixed linear congruential sequence makes the 20000 messages the same on every run;
        // seed >> 28 gives lengths from 0 to 15.
        seed = seed * 1103515245u + 12345u;
        const int length = int(seed >> 28);
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Four of the nine alphabet characters are braces; the rest add a letter, space,
            // newline, quote and a non-ASCII letter.
            message += alphabet.at(int((seed >> 16) % uint(alphabet.size())));
        }
        const QString expected = pattern.indexIn(message) >= 0 ? pattern.cap(1) : QString();
        QCOMPARE(PrxFileReader::jsonPart(message).toString(), expected);
        // No match must give a null text, not merely an empty one.
        QCOMPARE(PrxFileReader::jsonPart(message).toString().isNull(), expected.isNull());
    }
}

// Where the direct reading of a user-set object answers, it answers what QJsonDocument does,
// missing members (null) and all; on the objects the product writes it does answer.
void TestPrxFileReader::flatJsonSameAsQJsonDocument()
{
    // The keys asked for, in the order of the three found slots.
    const QString keys[] = {QStringLiteral("email"), QStringLiteral("dognum"),
                            QStringLiteral("productType")};
    // Besides the three real names: another name, an empty one, an escaped spelling of email, an
    // unquoted one and one in other case.
    const QStringList names = {"\"email\"", "\"dognum\"",      "\"productType\"", "\"other\"",
                               "\"\"",      "\"e\\u006dail\"", "email",           "\"Email\""};
    // Besides the three plain texts: escapes, non-string JSON values, raw control characters and
    // single quotes, some of them invalid JSON.
    const QStringList values = {"\"anna@x.org\"",
                                "\"D-1\"",
                                "\"Pro\"",
                                "\"\"",
                                "\" \"",
                                "\"a\\\"b\"",
                                "\"a\\u0041\"",
                                QString::fromUtf8("\"\xc3\xa9\""),
                                "5",
                                "true",
                                "null",
                                "{}",
                                "[\"x\"]",
                                "\"tab\there\"",
                                "\"x\x7fy\"",
                                "'single'"};
    // Form feed and no-break space are not JSON whitespace, so a text with them between tokens
    // must not be read directly.
    const QStringList spaces = {"", " ", "\t", "\n  ", "\r\n", "\f", QString(QChar(0xA0))};
    QRandomGenerator random(20261211);
    int direct = 0;
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        // Three times in four no space is added.
        const auto space = [&] {
            return random.bounded(4) == 0 ? spaces.at(int(random.bounded(spaces.size())))
                                          : QString();
        };
        QString text = "{" + space();
        const int members = int(random.bounded(0, 6));
        for (int m = 0; m < members; ++m) {
            // About one separator in forty is a semicolon, which makes the object invalid.
            if (m > 0)
                text += space() + (random.bounded(40) == 0 ? ";" : ",") + space();
            // Mostly the three members with plain texts, as the product writes them.
            const bool plain = random.bounded(3) != 0;
            text += plain ? names.at(int(random.bounded(3)))
                          : names.at(int(random.bounded(names.size())));
            // About one colon in fifty is left out.
            text += space() + (random.bounded(50) == 0 ? "" : ":") + space();
            text += plain ? values.at(int(random.bounded(3)))
                          : values.at(int(random.bounded(values.size())));
        }
        // Now and then a trailing comma; below, sometimes text after the brace or space before the
        // object.
        text += space() + (random.bounded(30) == 0 ? "," : "") + "}";
        if (random.bounded(20) == 0)
            text += space() + (random.bounded(2) ? "x" : "");
        if (random.bounded(20) == 0)
            text.prepend(space());

        QStringRef found[3];
        // Texts not read directly go to QJsonDocument as they did before; only those read are
        // compared (some malformed ones make Qt 5.15's parser leak, which the sanitizer build
        // would report).
        if (!FlatJson::stringMembers(QStringRef(&text), keys, 3, found))
            continue;
        ++direct;
        // Whenever stringMembers answers, QJsonDocument must accept the text as an object and
        // agree on each found text, including null for a member missing or not a string.
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        QVERIFY2(!document.isNull() && document.isObject(), qPrintable(text));
        const QJsonObject object = document.object();
        for (int k = 0; k < 3; ++k) {
            const QString expected = object.value(keys[k]).toString();
            QCOMPARE(found[k].toString(), expected);
            QCOMPARE(found[k].isNull(), expected.isNull());
            compared += !expected.isNull();
        }
    }
    // Both counts must pass 2000, so the loop cannot pass by refusing nearly every text.
    QVERIFY2(direct > 2000 && compared > 2000, qPrintable(QString::number(direct)));

    // The layout the product writes, with line breaks between members, must be read directly.
    const QString written = R"({"email":"user0000001@example.com",
  "dognum":"D-0000001",
  "productType":"Professional"})";
    QStringRef found[3];
    QVERIFY(FlatJson::stringMembers(QStringRef(&written), keys, 3, found));
    QCOMPARE(found[2].toString(), QStringLiteral("Professional"));
}

// Runs as a busy machine writes them, users written plainly or not, over one line or several:
// the rows are those of the plain rules.
void TestPrxFileReader::generatedLogSameAsPlainRules()
{
    QRandomGenerator random(20261212);
    // Odd objects: a number dongle, empty texts, escapes, non-ASCII, a duplicate key, a nested
    // extra member, invalid JSON, text after an object, a lone member and an empty object.
    const QList<QByteArray> odd = {
        R"({"email":"a@x","dognum":4711,"productType":"P"})",
        R"({"email":"","dognum":"D","productType":""})",
        R"({"email":"esc\"aped","dognum":"D\u0031","productType":"P"})",
        "{\"email\":\"\xc3\xa9@x\",\"dognum\":\"1\",\"productType\":\"\xc3\x9c\"}",
        R"({"email":"a","email":"b","productType":"P"})",
        R"({"email":"a", "dognum":"1", "productType":"P", "extra":{"x":[1,2]}})",
        R"({email: anna})",
        R"({"productType":"P"} trailing })",
        R"({"dognum":"only"})",
        "{}"};
    QByteArray content;
    int second = 0;
    // Each stamped line moves the clock on by zero to two seconds, so neighbouring events often
    // share a stamp.
    const auto stamped = [&](const QByteArray &message) {
        second += int(random.bounded(3));
        const QTime time = QTime(0, 0).addSecs(second % 86400);
        return line(time.toString("hh:mm:ss").toUtf8(), message);
    };
    // Starts and ends are each left out one time in ten and users one in eight, so runs get closed
    // by the next start, lack a user or stay open.
    for (int run = 0; run < 3000; ++run) {
        if (random.bounded(10) != 0)
            content += stamped(kStart);
        for (int i = int(random.bounded(3)); i > 0; --i)
            content += stamped("Ordinary work [x]");
        if (random.bounded(8) != 0) {
            // One user in six is odd; the rest are plain, with a run-numbered user and product
            // type A, B or C.
            QByteArray json = random.bounded(6) == 0
                                  ? odd.at(int(random.bounded(odd.size())))
                                  : R"({"email":"user)" + QByteArray::number(run) +
                                        R"(@x.org","dognum":"D-)" + QByteArray::number(run) +
                                        R"(","productType":")" +
                                        QByteArray("ABC").mid(int(random.bounded(3)), 1) + "\"}";
            if (random.bounded(2))
                content += stamped("set User " + json);
            else
                content += stamped("set User") + json.replace(",", ",\n  ") + "\n";
        }
        if (random.bounded(10) != 0)
            content += stamped(kEnd);
    }
    const QString path = m_dir.filePath(QStringLiteral("generated.log"));
    QVERIFY(TestSupport::writeFile(path, content));
    PrxFileReader reader;
    QVector<LogEvent> events;
    QVERIFY(reader.readEvents(path, &events));
    // The expected rows come from plainRules on the same events the reader reads, so only the run
    // rules and user parsing are compared.
    const QStringList expected = exactRows(plainRules(events));
    // Over 3000 rows ensures the log exercises many runs.
    QVERIFY(expected.size() > 3000);
    QCOMPARE(exactRows(reader.read(path)), expected);
}

QTEST_GUILESS_MAIN(TestPrxFileReader)
#include "tst_prxfilereader.moc"
