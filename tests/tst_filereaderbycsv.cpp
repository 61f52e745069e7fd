/*
 * Tests FileReaderByCSV, which reads a comma-separated usage log into a table of In/Out usage
 * records under one product-type key, and the TextPool that lets equal names share one text. Each
 * test writes bytes into the object's temporary directory, reads them back with read or
 * readLocation, and compares TestSupport::describe output, record fields or text buffers with
 * expectations. plainlyRead is a reference reader that decodes every line and applies the rules
 * step by step. sameAsPlainReading holds the real reader to it on seeded random logs from
 * generatedLog, which include malformed lines.
 */
#include "datetimecodec.h"
#include "filereaderbycsv.h"
#include "linereader.h"
#include "testsupport.h"
#include "textpool.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The reader as it was before it read plain lines as bytes: every line decoded, its marks and
// line end dropped, split at its commas, each moment parsed in the form its separator names.
LocationRead plainlyRead(const QByteArray &content)
{
    LocationRead result;
    QByteArray copy = content;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    // Separators and codecs pair by index: a field holding '-' is parsed with the dash form, one
    // holding '/' with the slash form.
    const QString separators[] = {QStringLiteral("-"), QStringLiteral("/")};
    const DateTimeCodec codecs[] = {DateTimeCodec(QStringLiteral("yyyy-MM-dd HH:mm")),
                                    DateTimeCodec(QStringLiteral("yyyy/MM/dd HH:mm"))};
    UsageRecordList rows;
    QString tableKey;
    LineReader lines(&buffer);
    QByteArray raw;
    while (lines.next(&raw)) {
        QString line = LineReader::decode(raw);
        // Semicolons go anywhere in the line before splitting, so "al;ice" becomes alice and a
        // trailing ';' after the last moment vanishes.
        line.remove(QLatin1Char(';'));
        line.remove(QLatin1Char('\n'));
        const QStringList fields = line.split(QLatin1Char(','));
        // Only exactly five fields count; a line with a trailing comma has six and is dropped with
        // its type, adding no rows.
        if (fields.size() != 5)
            continue;
        const QString &type = fields.at(2);
        // The key is the first non-empty type; rows from earlier lines with an empty type still go
        // under it, and every row lands under that key whatever its own type. Example: types "",
        // "Pro", "Std" give key Pro and others [Std].
        if (tableKey.isEmpty() && !type.isEmpty()) {
            tableKey = type;
        } else if (!type.isEmpty() && type != tableKey &&
                   !result.otherProductTypes.contains(type)) {
            // Other types are kept once each in first-seen order; after the list is full, only a
            // type not yet listed sets moreProductTypes.
            if (result.otherProductTypes.size() < LocationRead::kMostOtherTypes)
                result.otherProductTypes << type;
            else
                result.moreProductTypes = true;
        }
        // A moment with no separator stays null. One holding both separators is parsed twice and
        // the slash result overwrites the dash one, so "2024-03-05/09:30" gets the slash form and
        // fails.
        QDateTime moments[2];
        for (int m = 0; m < 2; ++m) {
            for (int i = 0; i < 2; ++i) {
                if (fields.at(3 + m).contains(separators[i]))
                    moments[m] = TestSupport::parsed(codecs[i], fields.at(3 + m));
            }
        }
        // Each accepted line yields two records, In before Out, sharing user and dongle.
        rows << UsageRecord(fields.at(0), fields.at(1), moments[0], QStringLiteral("In"))
             << UsageRecord(fields.at(0), fields.at(1), moments[1], QStringLiteral("Out"));
    }
    // The insert happens even with no rows and an empty key, so the table always has exactly one
    // entry, as junkGivesOneEntry expects of the real reader.
    result.table.insert(tableKey, rows);
    return result;
}

// Lines as logs hold them, and as they should not: plain ones of both moment forms, marks,
// letters beyond ASCII, NUL bytes, carriage returns, missing and extra fields, bad moments.
QByteArray generatedLog(quint32 seed, int lineCount, bool distinctNames)
{
    // Seeded, so each data row rebuilds the same log on every run.
    QRandomGenerator random(seed);
    const QList<QByteArray> oddities = {";",  "\xc3\xa9", "\xff", QByteArray(1, '\0'),
                                        "\r", ",",        " ",    "\xe2\x82\xac"};
    const auto moment = [&]() -> QByteArray {
        // Each moment picks its separator on its own, so one line may mix both forms.
        const char separator = random.bounded(2) ? '-' : '/';
        // Month runs 1 to 13, day 1 to 31, hour 0 to 24 and minute 0 to 60, since the upper bound
        // is exclusive; the out-of-range values make invalid moments that both readers must reject
        // alike.
        QByteArray text = QByteArray::number(2020 + random.bounded(6)) + separator +
                          QByteArray::number(random.bounded(1, 14)).rightJustified(2, '0') +
                          separator +
                          QByteArray::number(random.bounded(1, 32)).rightJustified(2, '0') + ' ' +
                          QByteArray::number(random.bounded(25)).rightJustified(2, '0') + ':' +
                          QByteArray::number(random.bounded(61)).rightJustified(2, '0');
        // Four of twelve outcomes spoil the moment: seconds appended, the blank turned into 'T',
        // emptied, or cut short; the other eight keep it intact.
        switch (random.bounded(12)) {
        case 0:
            return text + ":00";
        case 1:
            return text.replace(' ', 'T');
        case 2:
            return QByteArray();
        case 3:
            // The bound is exclusive, so the prefix is always at least one byte shorter than the
            // moment.
            return text.left(int(random.bounded(text.size())));
        default:
            return text;
        }
    };
    QByteArray log;
    for (int i = 0; i < lineCount; ++i) {
        // Distinct names give every line its own user and dongle, so pools find nothing again;
        // otherwise 20 users and 5 dongles repeat.
        QByteArray user = distinctNames ? "u" + QByteArray::number(i)
                                        : "user" + QByteArray::number(random.bounded(20));
        QByteArray dongle =
            distinctNames ? QByteArray::number(100000 + i) : QByteArray::number(random.bounded(5));
        // One line in twenty gets a type T0 to T29 instead of Suite, so other product types
        // appear, and the key itself changes when the first line gets one.
        QByteArray type = random.bounded(20) == 0 ? "T" + QByteArray::number(random.bounded(30))
                                                  : QByteArray("Suite");
        QByteArray line = user + ',' + dongle + ',' + type + ',' + moment() + ',' + moment();
        if (random.bounded(6) == 0) {
            // One line in six gets one oddity at any position from 0 to its size, so it can land
            // at the very end.
            const int at = int(random.bounded(line.size() + 1));
            line.insert(at, oddities.at(int(random.bounded(oddities.size()))));
        }
        // One line in five ends in CRLF.
        log += line + (random.bounded(5) == 0 ? "\r\n" : "\n");
    }
    // Half the logs lose their last byte, leaving the last line without a line feed, or with a
    // lone '\r' where it ended in CRLF.
    if (random.bounded(2))
        log.chop(1);
    return log;
}

// Lists each moment in ISO form with its valid and null flags, since ISO text is empty for null
// and invalid moments alike and only the flags tell them apart.
QStringList moments(const UsageTable &table)
{
    QStringList out;
    for (const UsageRecordList &rows : table) {
        for (const UsageRecord &row : rows)
            out << QStringLiteral("%1 %2 %3")
                       .arg(row.dateTime().toString(Qt::ISODate))
                       .arg(row.dateTime().isValid())
                       .arg(row.dateTime().isNull());
    }
    return out;
}

} // namespace

// Slots ending in _data feed rows to the slot of the same name; QtTest runs the slots in
// declaration order.
class TestFileReaderByCsv : public QObject
{
    Q_OBJECT

private slots:
    void workedIllustration();
    void equalNamesShareOneText();
    void lines_data();
    void lines();
    void junkGivesOneEntry_data();
    void junkGivesOneEntry();
    void unopenablePathGivesEmptyTable();
    void unreadableFileGivesEmptyTable();
    void otherProductTypesAreKept_data();
    void otherProductTypesAreKept();
    void sameAsPlainReading_data();
    void sameAsPlainReading();
    void poolGivesUpOnlyOnDistinctNames_data();
    void poolGivesUpOnlyOnDistinctNames();
    void largeLogOfDistinctNamesIsReadRowForRow();

private:
    // Lives as long as the test object, so every test's files share it and go with it.
    QTemporaryDir m_dir;
};

void TestFileReaderByCsv::workedIllustration()
{
    FileReaderByCSV reader;
    const UsageTable table =
        reader.read(TestSupport::dataPath(QStringLiteral("csv/illustration.csv")));
    QCOMPARE(TestSupport::describe(table),
             QStringList({
                 QStringLiteral("Standard: alice|4711|2024-03-05|08:00:00|In"),
                 QStringLiteral("Standard: alice|4711|2024-03-05|09:30:00|Out"),
                 QStringLiteral("Standard: bob|4712|2024-03-06|13:15:00|In"),
                 QStringLiteral("Standard: bob|4712|2024-03-06|17:45:00|Out"),
             }));
    // Compared with a local-time QDateTime, so parsed moments carry local time, not UTC.
    const UsageRecord &first = table.first().first();
    QCOMPARE(first.dateTime(), QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::LocalTime));
}

void TestFileReaderByCsv::lines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    // An empty file still gives one entry, an empty key with no rows.
    QTest::newRow("empty file") << QByteArray() << QStringList{": no rows"};
    // The first line has four fields and the second six because of its trailing comma, so neither
    // counts.
    QTest::newRow("no five-field line")
        << QByteArray("alice,4711,Standard,2024-03-05 08:00\n\nalice,4711,Standard,2024-03-05 "
                      "08:00,2024-03-05 09:30,\n")
        << QStringList{": no rows"};
    // No header is detected: its type field becomes the key and its moment fields, having no
    // separator, stay null.
    QTest::newRow("header line is a line like any other")
        << QByteArray("user,dongle,type,start,end\nalice,4711,Standard,2024-03-05 08:00,2024-03-05 "
                      "09:30\n")
        << QStringList{"type: user|dongle|||In", "type: user|dongle|||Out",
                       "type: alice|4711|2024-03-05|08:00:00|In",
                       "type: alice|4711|2024-03-05|09:30:00|Out"};
    QTest::newRow("key from first non-empty product type")
        << QByteArray(
               "ann,1,,2024-03-05 08:00,2024-03-05 09:00\nbo,2,Pro,2024-03-05 10:00,2024-03-05 "
               "11:00\ncy,3,Std,2024-03-05 12:00,2024-03-05 13:00\n")
        << QStringList{"Pro: ann|1|2024-03-05|08:00:00|In", "Pro: ann|1|2024-03-05|09:00:00|Out",
                       "Pro: bo|2|2024-03-05|10:00:00|In",  "Pro: bo|2|2024-03-05|11:00:00|Out",
                       "Pro: cy|3|2024-03-05|12:00:00|In",  "Pro: cy|3|2024-03-05|13:00:00|Out"};
    QTest::newRow("no product type at all")
        << QByteArray("ann,1,,2024-03-05 08:00,2024-03-05 09:00\n")
        << QStringList{": ann|1|2024-03-05|08:00:00|In", ": ann|1|2024-03-05|09:00:00|Out"};
    QTest::newRow("semicolons removed everywhere")
        << QByteArray("al;ice,47;11,Std,2024-03-05 08:00,2024-03-05 09:30;\n")
        << QStringList{"Std: alice|4711|2024-03-05|08:00:00|In",
                       "Std: alice|4711|2024-03-05|09:30:00|Out"};
    // A leading blank in a moment makes it fail to parse, while blanks in names are kept as they
    // are.
    QTest::newRow("blanks kept, moment with blank is null")
        << QByteArray(" alice , 4711 ,Std, 2024-03-05 08:00,2024-03-05 09:30\n")
        << QStringList{"Std:  alice | 4711 |||In", "Std:  alice | 4711 |2024-03-05|09:30:00|Out"};
    // Traced: seconds fail the form, "2024-03-05/09:30" holds both separators and fails the slash
    // form, 29 February 2023 does not exist, hour 24 is out of range, "no moment" has no
    // separator; only the last Out parses.
    QTest::newRow("seconds, both separators, bad day, hour 24")
        << QByteArray(
               "a,1,S,2024-03-05 08:00:00,2024-03-05/09:30\nb,2,S,2023-02-29 08:00,2024/03/05 "
               "24:00\nc,3,S,no moment,2024/02/29 23:59\n")
        << QStringList{"S: a|1|||In",  "S: a|1|||Out", "S: b|2|||In",
                       "S: b|2|||Out", "S: c|3|||In",  "S: c|3|2024-02-29|23:59:00|Out"};
    // Quotes are not handled: "a,b" splits into six fields, so that line is dropped.
    QTest::newRow("quotes are ordinary characters")
        << QByteArray(
               "\"alice\",4711,Std,2024-03-05 08:00,2024-03-05 09:30\n\"a,b\",4711,Std,2024-03-05 "
               "08:00,2024-03-05 09:30\n")
        << QStringList{"Std: \"alice\"|4711|2024-03-05|08:00:00|In",
                       "Std: \"alice\"|4711|2024-03-05|09:30:00|Out"};
    QTest::newRow("CRLF line ends")
        << QByteArray("alice,4711,Std,2024-03-05 08:00,2024-03-05 09:30\r\nbob,4712,Std,2024-03-06 "
                      "08:00,2024-03-06 09:30\r\n")
        << QStringList{
               "Std: alice|4711|2024-03-05|08:00:00|In", "Std: alice|4711|2024-03-05|09:30:00|Out",
               "Std: bob|4712|2024-03-06|08:00:00|In", "Std: bob|4712|2024-03-06|09:30:00|Out"};
    // Only the line end itself is dropped; the extra '\r' before "\r\n" stays after 09:30, so that
    // Out moment fails.
    QTest::newRow("lone carriage returns are kept, on the first line and later ones alike")
        << QByteArray("a\rb,1,Std,2024-03-05 08:00,2024-03-05 09:30\r\r\n"
                      "c\rd,2,Std,2024-03-06 08:00,2024-03-06 09:30\n")
        << QStringList{"Std: a\rb|1|2024-03-05|08:00:00|In", "Std: a\rb|1|||Out",
                       "Std: c\rd|2|2024-03-06|08:00:00|In", "Std: c\rd|2|2024-03-06|09:30:00|Out"};
    // Bytes after the NUL are ignored, so ",x,y" adds no fields.
    QTest::newRow("NUL byte ends the line's text")
        << TestSupport::bytes("alice,4711,Std,2024-03-05 08:00,2024-03-05 09:30\0,x,y\n")
        << QStringList{"Std: alice|4711|2024-03-05|08:00:00|In",
                       "Std: alice|4711|2024-03-05|09:30:00|Out"};
    // Bytes that are not valid UTF-8 become U+FFFD in names and types alike.
    QTest::newRow("invalid UTF-8")
        << QByteArray("al\xff"
                      "ce,4711,St\xc3,2024-03-05 08:00,2024-03-05 09:30\n")
        << QStringList{QStringLiteral("St\uFFFD: al\uFFFDce|4711|2024-03-05|08:00:00|In"),
                       QStringLiteral("St\uFFFD: al\uFFFDce|4711|2024-03-05|09:30:00|Out")};
    // The line of 100,000 commas has 100,001 fields and is dropped without harming the next line.
    QTest::newRow("100,000 commas, then a good line")
        << QByteArray(100000, ',') + "\nalice,4711,Std,2024-03-05 08:00,2024-03-05 09:30\n"
        << QStringList{"Std: alice|4711|2024-03-05|08:00:00|In",
                       "Std: alice|4711|2024-03-05|09:30:00|Out"};
    QTest::newRow("last line without line end")
        << QByteArray("alice,4711,Std,2024-03-05 08:00,2024-03-05 09:30")
        << QStringList{"Std: alice|4711|2024-03-05|08:00:00|In",
                       "Std: alice|4711|2024-03-05|09:30:00|Out"};
}

void TestFileReaderByCsv::lines()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    const QString path = m_dir.filePath(QStringLiteral("lines.csv"));
    QVERIFY(TestSupport::writeFile(path, content));
    QCOMPARE(TestSupport::describe(FileReaderByCSV().read(path)), expected);
}

void TestFileReaderByCsv::junkGivesOneEntry_data()
{
    QTest::addColumn<QByteArray>("content");

    // 1 << 18 bytes of seeded junk.
    QTest::newRow("binary junk") << TestSupport::junk(1 << 18, 12345);
    QTest::newRow("only NUL bytes") << QByteArray(4096, '\0');
    QTest::newRow("one long line of commas") << QByteArray(100000, ',');
    QTest::newRow("five-field lines of junk")
        << TestSupport::bytes("\x01,\xfe,\x80\x80,\xff/,-\x00\n").repeated(1000);
}

void TestFileReaderByCsv::junkGivesOneEntry()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(QStringLiteral("junk.csv"));
    QVERIFY(TestSupport::writeFile(path, content));
    const UsageTable table = FileReaderByCSV().read(path);
    // Whatever the bytes, one entry with an even row count, since each accepted line adds an In
    // and an Out.
    QCOMPARE(table.size(), 1);
    QCOMPARE(table.first().size() % 2, 0);
}

void TestFileReaderByCsv::unopenablePathGivesEmptyTable()
{
    FileReaderByCSV reader;
    // A missing file, a directory and an empty path all give an empty table, unlike an empty file,
    // which gives one entry.
    QVERIFY(reader.read(m_dir.filePath(QStringLiteral("missing.csv"))).isEmpty());
    QVERIFY(reader.read(m_dir.path()).isEmpty());
    QVERIFY(reader.read(QString()).isEmpty());
}

void TestFileReaderByCsv::unreadableFileGivesEmptyTable()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no mode bits that take reading away");
#endif
    const QString path = m_dir.filePath(QStringLiteral("locked.csv"));
    QVERIFY(TestSupport::writeFile(path, "alice,4711,Std,2024-03-05 08:00,2024-03-05 09:30\n"));
    // Clearing every permission bit should take reading away; if this process can still open the
    // file, the case cannot be shown and is skipped.
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("This user can read a file without read permission.");
    QVERIFY(FileReaderByCSV().read(path).isEmpty());
}

// A year of a site's rows names a few users and dongles many thousand times; each name is held
// once.
void TestFileReaderByCsv::equalNamesShareOneText()
{
    const QString path = m_dir.filePath(QStringLiteral("shared.csv"));
    QVERIFY(TestSupport::writeFile(path, "anna,7,P,2024-03-05 08:00,2024-03-05 09:00\n"
                                         "bo,7,P,2024-03-05 08:10,2024-03-05 09:00\n"
                                         "anna,7,P,2024-03-06 08:00,2024-03-06 09:00\n"));
    const UsageRecordList rows = FileReaderByCSV().read(path).value(QStringLiteral("P"));
    // Three lines give six rows: 0 and 1 from anna's first line, 2 and 3 from bo, 4 and 5 from
    // anna's second.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.at(4).userName(), QStringLiteral("anna"));
    // Equal constData pointers show both rows hold one shared buffer, not merely equal text.
    QCOMPARE(rows.at(4).userName().constData(), rows.at(0).userName().constData());
    QCOMPARE(rows.at(5).dogNum().constData(), rows.at(2).dogNum().constData());
    // Row 2 is bo's, so its buffer must differ from anna's, showing sharing goes by text.
    QVERIFY(rows.at(2).userName().constData() != rows.at(0).userName().constData());
}

void TestFileReaderByCsv::sameAsPlainReading_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("distinct");
    QTest::newRow("repeated names") << 1u << 3000 << false;
    QTest::newRow("distinct names") << 2u << 3000 << true;
    // Enough lines for the pools to look at what they are worth, and for rows to grow by
    // estimate more than once.
    QTest::newRow("many distinct names") << 3u << 60000 << true;
    QTest::newRow("many repeated names") << 4u << 60000 << false;
}

// Lines read as bytes give what decoding them gives, row for row and moment for moment.
void TestFileReaderByCsv::sameAsPlainReading()
{
    QFETCH(quint32, seed);
    QFETCH(int, lines);
    QFETCH(bool, distinct);
    const QByteArray content = generatedLog(seed, lines, distinct);
    const QString path = m_dir.filePath(QStringLiteral("generated%1.csv").arg(seed));
    QVERIFY(TestSupport::writeFile(path, content));
    // readLocation returns the table together with the other product types, which read alone does
    // not give.
    const LocationRead actual = FileReaderByCSV().readLocation(path);
    const LocationRead expected = plainlyRead(content);
    QCOMPARE(TestSupport::describe(actual.table), TestSupport::describe(expected.table));
    QCOMPARE(moments(actual.table), moments(expected.table));
    QCOMPARE(actual.table.firstKey(), expected.table.firstKey());
    // Nullness is compared apart because a null and an empty QString compare equal.
    QCOMPARE(actual.table.firstKey().isNull(), expected.table.firstKey().isNull());
    QCOMPARE(actual.otherProductTypes, expected.otherProductTypes);
    QCOMPARE(actual.moreProductTypes, expected.moreProductTypes);
    // Each accepted line adds two rows, so rows exceed lines unless most lines were dropped; it
    // guards against both readers agreeing on dropping almost everything.
    QVERIFY(actual.table.first().size() > lines);
}

// A pool that finds few of its texts again, once it holds many, stops looking them up; a pool
// of a large site's users keeps them, though it finds few again at first. Its texts stay the
// same either way.
void TestFileReaderByCsv::poolGivesUpOnlyOnDistinctNames_data()
{
    QTest::addColumn<int>("users");
    QTest::addColumn<bool>("pooling");
    QTest::newRow("all distinct") << 0 << false;
    QTest::newRow("50 users") << 50 << true;
    QTest::newRow("20,000 users at random") << 20000 << true;
}

void TestFileReaderByCsv::poolGivesUpOnlyOnDistinctNames()
{
    QFETCH(int, users);
    QFETCH(bool, pooling);
    TextPool pool;
    quint32 state = 20261213;
    // The count comes from the pool's own constants, enough lookups for its probing to have
    // decided.
    const int lookups = TextPool::PatientTexts + 4 * TextPool::ProbeLookups;
    for (int i = 0; i < lookups; ++i) {
        // A linear congruential step; bits from 8 upward pick the user. With no users each lookup
        // names a new user.
        state = state * 1664525u + 1013904223u;
        const int user = users == 0 ? i : int((state >> 8) % quint32(users));
        const QByteArray latin = "user" + QByteArray::number(user);
        const QString name = QString::fromLatin1(latin);
        // Alternating QLatin1String and QStringRef lookups holds both overloads to the same text
        // for the same name.
        QCOMPARE(i % 2 ? pool.text(QLatin1String(latin)) : pool.text(QStringRef(&name)), name);
    }
    QCOMPARE(pool.isPooling(), pooling);
    if (!pooling) {
        // Given up after the first round.
        QCOMPARE(pool.size(), TextPool::ProbeLookups);
        return;
    }
    // Every user met is kept once (not all of them are met in so many lookups).
    QVERIFY(pool.size() <= users);
    // More than three quarters of users must be met, so a pool that kept only a few would fail.
    QVERIFY(pool.size() > users * 3 / 4);
    const QString again = QStringLiteral("user7");
    // Both overloads must hand back one buffer for the same name.
    QCOMPARE(pool.text(QStringRef(&again)).constData(),
             pool.text(QLatin1String("user7")).constData());
}

// Every name its own allocation, in a log larger than the pools look at: the rows are the same
// as in a small log.
void TestFileReaderByCsv::largeLogOfDistinctNamesIsReadRowForRow()
{
    QByteArray content;
    int lines = 0;
    // Lines are added until the log reaches 16 MiB; lines counts them.
    for (; content.size() < (16 << 20); ++lines) {
        // Odd lines use a dash In and a slash Out on the next day; even lines the reverse on one
        // day, so both forms appear throughout.
        content += "user" + QByteArray::number(lines) + ".example,D" +
                   QByteArray::number(1000000 + lines) + ",Delivery Suite," +
                   (lines % 2 ? "2024-06-06 23:20,2024/06/07 06:06\n"
                              : "2024/02/16 07:03,2024-02-16 13:54\n");
    }
    const QString path = m_dir.filePath(QStringLiteral("large.csv"));
    QVERIFY(TestSupport::writeFile(path, content));
    const LocationRead read = FileReaderByCSV().readLocation(path);

    const UsageRecordList rows = read.table.value(QStringLiteral("Delivery Suite"));
    QCOMPARE(rows.size(), 2 * lines);
    // First, middle and last line are checked; 2 * line + 1 is that line's Out record, whose date
    // comes from its Out moment.
    for (const int line : {0, lines / 2, lines - 1}) {
        const UsageRecord &out = rows.at(2 * line + 1);
        QCOMPARE(out.userName(), QStringLiteral("user%1.example").arg(line));
        QCOMPARE(out.dogNum(), QStringLiteral("D%1").arg(1000000 + line));
        QCOMPARE(out.dateText(), QString(line % 2 ? "2024-06-07" : "2024-02-16"));
    }
}

// The test class is declared in this file, so its moc output is included here.
QTEST_GUILESS_MAIN(TestFileReaderByCsv)
#include "tst_filereaderbycsv.moc"

void TestFileReaderByCsv::otherProductTypesAreKept_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<bool>("more");
    // A type equal to the key is never an other type.
    QTest::newRow("one type") << QStringList{"Viewer", "Viewer"} << QStringList() << false;
    QTest::newRow("a viewer and professionals")
        << QStringList{"Viewer", "Pro", "Pro", "Pro"} << QStringList{"Pro"} << false;
    QTest::newRow("empty types pass unseen")
        << QStringList{"", "Viewer", "", "Pro", "Viewer", "Suite"} << QStringList{"Pro", "Suite"}
        << false;
    QStringList many;
    QStringList named;
    // T0 becomes the key, T1 to T20 fill the twenty named others, and T21 to T25 only set the
    // flag.
    for (int i = 0; i <= 25; ++i) {
        many << QString("T%1").arg(i);
        if (i >= 1 && i <= 20)
            named << QString("T%1").arg(i);
    }
    QTest::newRow("more types than are named") << many << named << true;
}

// The rows of a log all go under its first product type; the other types it held are kept, so
// that the export can say so.
void TestFileReaderByCsv::otherProductTypesAreKept()
{
    QFETCH(QStringList, types);
    QFETCH(QStringList, others);
    QFETCH(bool, more);
    QByteArray content;
    // Every line is alike but for its type, so only type handling varies.
    for (const QString &type : qAsConst(types))
        content += "anna,D-1," + type.toUtf8() + ",2024-03-05 08:00,2024-03-05 09:00\n";
    const QString path = m_dir.filePath(QStringLiteral("mixed.csv"));
    QVERIFY(TestSupport::writeFile(path, content));
    const LocationRead read = FileReaderByCSV().readLocation(path);
    QCOMPARE(read.table.size(), 1);
    // Every line's rows stay under the one key, two per line, whatever type it held.
    QCOMPARE(read.table.first().size(), 2 * types.size());
    QCOMPARE(read.otherProductTypes, others);
    QCOMPARE(read.moreProductTypes, more);
}
