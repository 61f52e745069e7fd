/*
 * Tests FileReaderByRegular by writing small logs into a temporary directory and checking the
 * events read from them. The events() helper reads each log with both Scan::Fast and
 * Scan::EveryLine and compares their describe() texts with each other. It also compares them with
 * plainEvents(), a reference reader built from LineReader, LinePatternMatcher and QRegExp, and
 * then returns the EveryLine result. EventEchoReader passes events into the table unchanged so
 * that read() can be checked. BracketPatternReader supplies other patterns and capture numbers
 * through the hooks. The slots cover unreadable paths, classification order, continuation blocks,
 * ordering by time, line ends, NUL bytes, bad stamps and a seeded random comparison.
 */
#include "datetimecodec.h"
#include "linepatternmatcher.h"
#include "linereader.h"
#include "prxfilereader.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QRegExp>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <limits>

namespace {

// The product rules are not under test here: the table lists the events it was given.
class EventEchoReader : public PrxFileReader
{
public:
    // Puts every event into a single "events" list, with the kind as decimal text and a fixed "In"
    // column, so a read() result shows exactly which events reached the rules and in what order.
    UsageTable buildUsageTable(const QVector<LogEvent> &events) const override
    {
        UsageTable table;
        // The list is taken by reference before the loop, so the "events" key exists even when no
        // events were found; emptyAndUnmatchedFilesGiveNoEvents relies on that.
        UsageRecordList &rows = table["events"];
        for (const LogEvent &event : events)
            rows.append(
                UsageRecord(event.message, QString::number(event.kind), event.dateTime, "In"));
        return table;
    }
};

// Patterns with special characters, other capture numbers and a message before the stamp.
class BracketPatternReader : public FileReaderByRegular
{
public:
    // Returns nothing, because this reader is only driven through readEvents.
    UsageTable buildUsageTable(const QVector<LogEvent> &) const override { return UsageTable(); }
    QString runStartPattern() const override { return "^begin\\b"; }
    // Anchored at both ends, so the message "end" matches but "stop now" does not; the test
    // expects that last line to produce no event.
    QString runEndPattern() const override { return "^(end|stop)$"; }
    QString userSetPattern() const override { return "user=\\w+"; }
    // The message comes first, inside the angle brackets, and the stamp follows it. For example,
    // "<end> T=2024-03-05 08:00:03" gives message "end", date "2024-03-05" and time "08:00:03",
    // which is why the indexes below are 1, 2 and 3.
    QString linePattern() const override { return "<([^>]*)> T=(\\d+-\\d+-\\d+) (\\d+:\\d+:\\d+)"; }
    qint32 dateCaptureIndex() const override { return 2; }
    qint32 timeCaptureIndex() const override { return 3; }
    qint32 messageCaptureIndex() const override { return 1; }
};

// Builds one line in the PRX layout: the stamp, a number, four bracketed fields and the message,
// then "\n". The message is joined straight after the last "]", so callers add a leading space
// when they want one; " hello" gives "...[facade.cpp:42] hello\n".
QByteArray prxLine(const QByteArray &stamp, const QByteArray &message)
{
    return stamp + " 123.456[INFO][main][0x1f][facade.cpp:42]" + message + "\n";
}

// classifiesMessages expects a message containing this text to become RunStart, and one containing
// kEnd to become RunEnd.
const QByteArray kStart = "PRXUIPluginFacade::onStartup enter";
const QByteArray kEnd = "PRXUIPluginFacade::~PRXUIPluginFacade enter";

// The reader as it was before it read lines in place: every line copied and decoded, each
// pattern a QRegExp, every capture copied, the stamp parsed from the joined texts, and the
// events put in order by a stable sort on their seconds.
QVector<LogEvent> plainEvents(const FileReaderByRegular &reader, const QString &path)
{
    QVector<LogEvent> events;
    QFile file(path);
    // An unopenable file gives an empty list here, while readEvents also returns false; events()
    // compares only the lists.
    if (!file.open(QIODevice::ReadOnly))
        return events;
    LineReader source(&file);
    LinePatternMatcher matcher(reader.linePattern());
    const QRegExp start(reader.runStartPattern());
    const QRegExp end(reader.runEndPattern());
    const QRegExp user(reader.userSetPattern());
    const DateTimeCodec codec(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // A stamped line that ends a user-set block has already been read. It is kept here and
    // processed on the next pass as a line of its own, so the event it may carry is not lost.
    QString held;
    bool hasHeld = false;
    QByteArray raw;
    for (;;) {
        QString line;
        // The held line is taken before the source is asked for more, so the lines keep their file
        // order; at end of file it is still processed once.
        if (hasHeld) {
            line = held;
            hasHeld = false;
        } else if (source.next(&raw)) {
            line = LineReader::decode(raw);
        } else {
            break;
        }
        // A line that does not match the line pattern is dropped outside a block; only text after
        // a user-set line is kept as continuation.
        if (!matcher.search(line))
            continue;
        const QString date = matcher.capRef(reader.dateCaptureIndex()).toString();
        const QString time = matcher.capRef(reader.timeCaptureIndex()).toString();
        QString message = matcher.capRef(reader.messageCaptureIndex()).toString();
        // Only the captured message is tested, and the tests run in a fixed order: a start marker
        // wins over an end marker, and an end marker wins over a user-set match.
        qint32 kind = None;
        if (start.indexIn(message) >= 0)
            kind = RunStart;
        else if (end.indexIn(message) >= 0)
            kind = RunEnd;
        else if (user.indexIn(message) >= 0)
            kind = UserSet;
        else
            continue;
        // A user-set message takes in every following line until the next line that matches the
        // line pattern, or until end of file.
        if (kind == UserSet) {
            while (source.next(&raw)) {
                const QString continuation = LineReader::decode(raw);
                if (matcher.search(continuation)) {
                    held = continuation;
                    hasHeld = true;
                    break;
                }
                // Caps the joined message at 1 << 20 = 1048576 characters. A message of 1048570
                // takes only 6 characters from the next line, and later lines are still consumed
                // but add nothing.
                if (message.size() < (1 << 20))
                    message += continuation.leftRef((1 << 20) - message.size());
            }
        }
        LogEvent event;
        event.kind = kind;
        // Date and time are joined with one space to fit the codec format; the event keeps the
        // user-set line's own stamp, not that of its continuations.
        event.dateTime = TestSupport::parsed(codec, date + QLatin1Char(' ') + time);
        event.message = message;
        events << event;
    }
    // Invalid stamps map to the largest qint64, so they sort after every valid one, including
    // dates before 1970, whose seconds are negative.
    const auto seconds = [](const LogEvent &event) {
        return event.dateTime.isValid() ? event.dateTime.toSecsSinceEpoch()
                                        : std::numeric_limits<qint64>::max();
    };
    // A stable sort keeps file order among equal seconds and among all invalid stamps, which
    // equalSecondsKeepFileOrder and unparsableStampsSortLast rely on.
    std::stable_sort(events.begin(), events.end(),
                     [&](const LogEvent &a, const LogEvent &b) { return seconds(a) < seconds(b); });
    return events;
}

// Flattens each event to "kind|ISO time|null or set|message" and joins them with newlines, so two
// lists compare as a single string and a failing QCOMPARE shows where they differ. The null/set
// field tells a null QDateTime apart from an invalid one.
QString describe(const QVector<LogEvent> &events)
{
    QStringList lines;
    for (const LogEvent &event : events) {
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(event.kind)
                     .arg(event.dateTime.toString(Qt::ISODateWithMs))
                     .arg(event.dateTime.isNull() ? "null" : "set")
                     .arg(event.message);
    }
    return lines.join('\n');
}

} // namespace

class TestFileReaderByRegular : public QObject
{
    Q_OBJECT

private:
    // Every log of the run is written here and removed with the test object, so a path printed in
    // a warning still exists while the tests run.
    QTemporaryDir m_dir;
    int m_counter = 0;

    QString writeLog(const QByteArray &content)
    {
        // The counter gives each log a fresh name (log1.txt, log2.txt, ...), so a later write
        // never replaces a file that an earlier check printed.
        const QString path = m_dir.filePath(QStringLiteral("log%1.txt").arg(++m_counter));
        TestSupport::writeFile(path, content);
        return path;
    }

    // Reads with both line strategies, checks that they agree and returns the events.
    QVector<LogEvent> events(const FileReaderByRegular &reader, const QByteArray &content)
    {
        const QString path = writeLog(content);
        QVector<LogEvent> fast;
        QVector<LogEvent> plain;
        const bool fastOk = reader.readEvents(path, &fast, FileReaderByRegular::Scan::Fast);
        const bool plainOk = reader.readEvents(path, &plain, FileReaderByRegular::Scan::EveryLine);
        // The warning names the file before the comparison below can fail.
        if (fastOk != plainOk || describe(fast) != describe(plain))
            qWarning("line strategies disagree on %s", qPrintable(path));
        // QCOMPARE returns from its enclosing function on failure. Inside an immediately called
        // lambda, that return leaves only the lambda, so events() still returns and the failure is
        // recorded for QTest::currentTestFailed().
        [&] { QCOMPARE(describe(fast), describe(plain)); }();
        // And both agree with the plain way of reading.
        const QString expected = describe(plainEvents(reader, path));
        if (describe(fast) != expected)
            qWarning("the reader and the plain way disagree on %s", qPrintable(path));
        [&] { QCOMPARE(describe(fast), expected); }();
        // Returns the EveryLine list, which by now has been compared with both the fast scan and
        // the reference reader.
        return plain;
    }

private slots:
    void unreadablePathsGiveEmptyTable_data();
    void unreadablePathsGiveEmptyTable();
    void emptyAndUnmatchedFilesGiveNoEvents();
    void classifiesMessages_data();
    void classifiesMessages();
    void continuationLinesJoinUserSetMessage();
    void continuationRunsToEndOfFile();
    void heldLineAtEndOfFileIsClassified();
    void userSetBlocksInARow();
    void eventsAreOrderedByTime();
    void equalSecondsKeepFileOrder();
    void crlfGivesSameEvents();
    void zeroByteCutsLine();
    void unparsableStampsSortLast();
    void bracketSplitFollowsQRegExp();
    void hooksDecidePatternsAndCaptures();
    void fastScanMatchesEveryLineScan();
};

void TestFileReaderByRegular::unreadablePathsGiveEmptyTable_data()
{
    QTest::addColumn<QString>("path");
    // The rows cover a missing file, a directory and an empty path.
    QTest::newRow("missing") << m_dir.filePath("does-not-exist.log");
    QTest::newRow("directory") << m_dir.path();
    QTest::newRow("empty path") << QString();
}

void TestFileReaderByRegular::unreadablePathsGiveEmptyTable()
{
    QFETCH(QString, path);
    EventEchoReader reader;
    // An unreadable path gives a table with no keys at all, unlike an empty file, whose table
    // still holds an empty "events" list.
    QVERIFY(reader.read(path).isEmpty());
    QVector<LogEvent> events;
    QVERIFY(!reader.readEvents(path, &events));
}

void TestFileReaderByRegular::emptyAndUnmatchedFilesGiveNoEvents()
{
    EventEchoReader reader;
    // The contents are an empty file, a marker with no stamp, and a stamp with no number or
    // bracketed fields; none of them matches the line pattern.
    for (const QByteArray &content :
         {QByteArray(), QByteArray("no stamp here PRXUIPluginFacade::onStartup enter\n"),
          QByteArray("2024-03-05 08:00:01 no fields " + kStart + "\n")}) {
        const QString path = writeLog(content);
        const UsageTable table = reader.read(path);
        // The rules still run once, with no events.
        QCOMPARE(table.keys(), QStringList{"events"});
        QVERIFY(table.value("events").isEmpty());
    }
}

void TestFileReaderByRegular::classifiesMessages_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    QTest::newRow("start") << prxLine("2024-03-05 08:00:01", " " + kStart) << int(RunStart);
    QTest::newRow("end") << prxLine("2024-03-05 08:00:01", " " + kEnd) << int(RunEnd);
    QTest::newRow("user") << prxLine("2024-03-05 08:00:01", " set User {}") << int(UserSet);
    QTest::newRow("start wins over end")
        << prxLine("2024-03-05 08:00:01", " " + kEnd + " " + kStart) << int(RunStart);
    QTest::newRow("end wins over user")
        << prxLine("2024-03-05 08:00:01", " set User " + kEnd) << int(RunEnd);
    // The line pattern is not anchored at the line start, so text before the stamp is skipped. The
    // message here has no leading space, and the marker is still found.
    QTest::newRow("text before stamp")
        << QByteArray("junk before ") + prxLine("2024-03-05 08:00:01", kStart) << int(RunStart);
    QTest::newRow("other message") << prxLine("2024-03-05 08:00:01", " hello") << int(None);
    // Matching is case sensitive, so "Set user" is not a user-set message.
    QTest::newRow("case matters") << prxLine("2024-03-05 08:00:01", " Set user") << int(None);
    // The start marker sits inside a bracketed field, but the message captured after the fields is
    // " plain", so no event is produced.
    QTest::newRow("marker only in a field")
        << QByteArray("2024-03-05 08:00:01 1.2[" + kStart + "][b][c][d] plain\n") << int(None);
    QTest::newRow("single digit fields") << prxLine("2024-3-5 8:0:1", kStart) << int(RunStart);
}

void TestFileReaderByRegular::classifiesMessages()
{
    QFETCH(QByteArray, line);
    QFETCH(int, kind);
    // A temporary reader binds to the const reference for the length of the call.
    const QVector<LogEvent> found = events(EventEchoReader(), line);
    if (kind == None) {
        QVERIFY(found.isEmpty());
    } else {
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).kind, kind);
    }
}

void TestFileReaderByRegular::continuationLinesJoinUserSetMessage()
{
    // The continuation holds a blank line, which is kept in the message as a bare "\n".
    const QByteArray content = prxLine("2024-03-05 08:00:00", kStart) +
                               prxLine("2024-03-05 08:00:01", " set User {") +
                               "  \"email\": \"a@b.c\",\n\n  \"dognum\": \"1\" }\n" +
                               prxLine("2024-03-05 08:00:02", " " + kEnd);
    const QVector<LogEvent> found = events(EventEchoReader(), content);
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(1).kind, int(UserSet));
    QCOMPARE(found.at(1).message,
             QString(" set User {\n  \"email\": \"a@b.c\",\n\n  \"dognum\": \"1\" }\n"));
    QCOMPARE(found.at(1).dateTime, QDateTime(QDate(2024, 3, 5), QTime(8, 0, 1)));
    // The stamped line that ended the block is an event of its own.
    QCOMPARE(found.at(2).kind, int(RunEnd));
}

void TestFileReaderByRegular::continuationRunsToEndOfFile()
{
    // The unstamped line containing kStart is only continuation text. The last line has no line
    // end and none is added.
    const QByteArray content =
        prxLine("2024-03-05 08:00:01", " set User") + "tail 1\n" + kStart + "\nlast without end";
    const QVector<LogEvent> found = events(EventEchoReader(), content);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).message, " set User\ntail 1\n" + QString(kStart) + "\nlast without end");
}

void TestFileReaderByRegular::heldLineAtEndOfFileIsClassified()
{
    // The final stamped line lacks its "\n". It is held when it ends the block, classified after
    // the source runs out, and keeps its message without a line end.
    const QByteArray content = prxLine("2024-03-05 08:00:01", " set User") + "more\n" +
                               prxLine("2024-03-05 08:00:05", kEnd).chopped(1);
    const QVector<LogEvent> found = events(EventEchoReader(), content);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).message, QString(" set User\nmore\n"));
    QCOMPARE(found.at(1).kind, int(RunEnd));
    QVERIFY(!found.at(1).message.endsWith('\n'));
}

void TestFileReaderByRegular::userSetBlocksInARow()
{
    // Each user-set line closes the previous block. "orphan" follows an ordinary message that is
    // not an event, so it is dropped.
    const QByteArray content = prxLine("2024-03-05 08:00:01", " set User 1") + "a\n" +
                               prxLine("2024-03-05 08:00:02", " set User 2") + "b\n" +
                               prxLine("2024-03-05 08:00:03", " ordinary") + "orphan\n";
    const QVector<LogEvent> found = events(EventEchoReader(), content);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).message, QString(" set User 1\na\n"));
    QCOMPARE(found.at(1).message, QString(" set User 2\nb\n"));
}

void TestFileReaderByRegular::eventsAreOrderedByTime()
{
    // Stamps before 1970 and after 2106 are ordered by their time like any other.
    const QByteArray content =
        prxLine("2024-03-05 09:00:00", kEnd) + prxLine("2107-01-01 00:00:00", kEnd + " far") +
        prxLine("2024-03-05 08:00:00", kStart) + prxLine("2023-12-31 23:59:59", " set User") +
        prxLine("1969-12-31 23:00:00", " set User early");
    const QVector<LogEvent> found = events(EventEchoReader(), content);
    QCOMPARE(found.size(), 5);
    QCOMPARE(found.at(0).message, QStringLiteral(" set User early\n"));
    QCOMPARE(found.at(1).message, QStringLiteral(" set User\n"));
    QCOMPARE(found.at(2).kind, int(RunStart));
    QCOMPARE(found.at(3).message, QString(kEnd + "\n"));
    QCOMPARE(found.at(4).message, QString(kEnd + " far\n"));
}

void TestFileReaderByRegular::equalSecondsKeepFileOrder()
{
    QByteArray content;
    // Forty lines share one second, alternating start and end markers. The " #i" suffix shows
    // whether file order survived the sort.
    for (int i = 0; i < 40; ++i)
        content +=
            prxLine("2024-03-05 08:00:00", (i % 2 ? kEnd : kStart) + " #" + QByteArray::number(i));
    const QVector<LogEvent> found = events(EventEchoReader(), content);
    QCOMPARE(found.size(), 40);
    for (int i = 0; i < 40; ++i)
        QVERIFY(found.at(i).message.endsWith(QStringLiteral(" #%1\n").arg(i)));
}

void TestFileReaderByRegular::crlfGivesSameEvents()
{
    const QByteArray lf = prxLine("2024-03-05 08:00:00", kStart) +
                          prxLine("2024-03-05 08:00:01", " set User {") + "\"a\": 1}\n" +
                          prxLine("2024-03-05 08:00:02", kEnd);
    QByteArray crlf = lf;
    // Every LF becomes CRLF; the test expects both logs to give identical events.
    crlf.replace("\n", "\r\n");
    EventEchoReader reader;
    QCOMPARE(describe(events(reader, crlf)), describe(events(reader, lf)));
    // A lone carriage return is not a line end.
    const QVector<LogEvent> lone = events(reader, prxLine("2024-03-05 08:00:00", kStart + "\r x"));
    QCOMPARE(lone.size(), 1);
    QCOMPARE(lone.at(0).message, QString(kStart + "\r x\n"));
}

void TestFileReaderByRegular::zeroByteCutsLine()
{
    QByteArray cut = prxLine("2024-03-05 08:00:00", " note");
    // The NUL goes before "note", which is then replaced by a space and the start marker, so the
    // marker sits after the NUL.
    cut.insert(cut.indexOf("note"), QByteArray(1, '\0'));
    cut.replace("note", " " + kStart);
    // The test expects a NUL to end a line's text, line end included. The first line's message
    // stops before its marker, so it is no event. "abc\0def\n" adds only "abc", and " x\0" plus
    // kEnd yields " x", which ends the block without becoming an event.
    const QByteArray content = cut + prxLine("2024-03-05 08:00:01", " set User") +
                               QByteArray("abc\0def\n", 8) +
                               prxLine("2024-03-05 08:00:02", QByteArray(" x\0", 3) + kEnd);
    const QVector<LogEvent> found = events(EventEchoReader(), content);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).kind, int(UserSet));
    QCOMPARE(found.at(0).message, QString(" set User\nabc"));
}

void TestFileReaderByRegular::unparsableStampsSortLast()
{
    // The stamps have month 13, 29 February in a non-leap year and a one-digit hour; the test
    // expects all three to be invalid and to sort after the one valid stamp, in file order.
    const QByteArray content =
        prxLine("2024-13-05 08:00:00", kStart) + prxLine("2023-02-29 08:00:00", kStart + " leap") +
        prxLine("2024-03-05 8:00:00", kEnd) + prxLine("2024-03-05 08:00:00", kEnd + " ok");
    const QVector<LogEvent> found = events(EventEchoReader(), content);
    QCOMPARE(found.size(), 4);
    QVERIFY(found.at(0).dateTime.isValid());
    QVERIFY(found.at(0).message.endsWith("ok\n"));
    for (int i = 1; i < 4; ++i)
        QVERIFY(!found.at(i).dateTime.isValid());
}

void TestFileReaderByRegular::bracketSplitFollowsQRegExp()
{
    // Where the message holds brackets, the fourth field ends at the first "]" after which
    // the rest can still match; a backtracking engine would cut at the last one instead.
    const QByteArray line =
        prxLine("2024-03-05 08:00:01", " [tag] set User [x] {\"email\":\"u@x\"}");
    const QVector<LogEvent> found = events(EventEchoReader(), line);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).message, QString(" [tag] set User [x] {\"email\":\"u@x\"}\n"));
    // The same line pattern is run with QRegularExpression, and the test checks that its capture 3
    // differs from the message the reader produced.
    const QRegularExpression other(PrxFileReader().linePattern());
    QVERIFY(other.match(QString(line)).captured(3) != found.at(0).message);
}

void TestFileReaderByRegular::hooksDecidePatternsAndCaptures()
{
    const QByteArray content = "<begin now> T=2024-03-05 08:00:01\n"
                               "<user=ann> T=2024-03-05 08:00:02\n"
                               "continued\n"
                               "<end> T=2024-03-05 08:00:03\n"
                               "<stop now> T=2024-03-05 08:00:04\n";
    const QVector<LogEvent> found = events(BracketPatternReader(), content);
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(0).kind, int(RunStart));
    QCOMPARE(found.at(0).message, QString("begin now"));
    QCOMPARE(found.at(1).kind, int(UserSet));
    // The capture stops at ">", so no line end separates "user=ann" from the continuation text.
    QCOMPARE(found.at(1).message, QString("user=ann"
                                          "continued\n"));
    QCOMPARE(found.at(2).kind, int(RunEnd));
    QCOMPARE(found.at(2).dateTime, QDateTime(QDate(2024, 3, 5), QTime(8, 0, 3)));
}

void TestFileReaderByRegular::fastScanMatchesEveryLineScan()
{
    // Markers in odd places, continuation blocks, CRLF, invalid UTF-8, NUL bytes, bad stamps,
    // text before stamps and long lines, shuffled into many small logs.
    const QList<QByteArray> messages = {" " + kStart,
                                        " " + kEnd,
                                        " set User {\"email\":\"a@b\",\"dognum\":\"7\"}",
                                        " ordinary",
                                        " set User",
                                        " [x] " + kStart + " [y]",
                                        " set User " + kEnd,
                                        "x" + kStart,
                                        QByteArray(" \xff\xfe set User", 11),
                                        QByteArray(" a\0 set User", 12),
                                        " set Use",
                                        " \xe2\x82 " + kStart};
    const QList<QByteArray> stamps = {"2024-03-05 08:00:01", "2024-3-5 8:0:1",
                                      "2024-02-30 10:00:00", "2024-03-05 08:00:60",
                                      "2024-03-31 02:30:00", "2024-10-27 02:30:00"};
    const QList<QByteArray> loose = {"continued\n",
                                     "{\"a\": [1, 2]}\n",
                                     "\n",
                                     "\r\n",
                                     kStart + " without stamp\n",
                                     QByteArray("\0\0\n", 3),
                                     "\xc3\x28 bad utf8\n",
                                     "tail " + kEnd + "\r\r\n",
                                     QByteArray(20000, 'p') + " set User\n",
                                     "2024-03-05 08:00:01 1.2[a][" + kEnd + "][c][d] x\n"};
    // A fixed seed makes the generated logs the same on every run, so a printed failing content
    // can be reproduced.
    QRandomGenerator random(20240305);
    EventEchoReader reader;
    for (int file = 0; file < 150; ++file) {
        QByteArray content;
        // bounded(1, 60) excludes its upper bound, giving 1 to 59 lines per log.
        const int lines = int(random.bounded(1, 60));
        for (int i = 0; i < lines; ++i) {
            const quint32 pick = random.bounded(10);
            // About six in ten lines are stamped; of those, one in five gets text before the stamp
            // and one in four gets CRLF.
            if (pick < 6) {
                QByteArray line = prxLine(stamps.at(int(random.bounded(stamps.size()))),
                                          messages.at(int(random.bounded(messages.size()))));
                if (random.bounded(5) == 0)
                    line.prepend("prefix ");
                if (random.bounded(4) == 0)
                    line.replace("\n", "\r\n");
                content += line;
            } else {
                content += loose.at(int(random.bounded(loose.size())));
            }
        }
        // One log in three loses its final line end, which exercises a last line with no
        // terminator.
        if (random.bounded(3) == 0 && content.endsWith('\n'))
            content.chop(1);
        events(reader, content);
        // Failures inside events() do not stop this loop, so the check is made here; the content
        // is printed percent-encoded because it may hold NUL and invalid bytes.
        if (QTest::currentTestFailed()) {
            qWarning("failing content: %s", content.toPercentEncoding().constData());
            return;
        }
    }
    // Candidate lines that straddle the reader's internal blocks.
    QByteArray big;
    // Grows to at least 3 * 1048576 = 3145728 bytes, so that stamped lines fall across the
    // reader's internal block boundaries.
    while (big.size() < 3 * (1 << 20)) {
        big += prxLine("2024-03-05 08:00:01", QByteArray(int(random.bounded(200)), 'z'));
        big += prxLine("2024-03-05 08:00:02", " " + kStart);
        big += prxLine("2024-03-05 08:00:03", " set User") + "cont\n";
    }
    // Each round adds two events, the start marker and the user-set block; the "z" line is not an
    // event, so 1000 is a loose lower bound.
    QCOMPARE(events(reader, big).size() > 1000, true);
}

QTEST_GUILESS_MAIN(TestFileReaderByRegular)
#include "tst_filereaderbyregular.moc"
