/*
 * Tests LineReader, which gives a device's lines one by one: CR LF becomes LF, and lone CR and NUL
 * are kept. Lines longer than a maximum are cut to it, and the rest up to the next line end is
 * skipped. Copied lines from next and nextCandidate are compared with View lines that point into
 * the reader's data. nextCandidate must return exactly those lines of next that hold a text set
 * with setCandidateTexts. TextScanner's search is checked against its plain search. Other tests
 * cover a sparse file, a growing file and cancelling through ReadCancel::Scope.
 */
#include "linereader.h"
#include "readcancel.h"
#include "testsupport.h"
#include "textscanner.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// These texts are what nextCandidate looks for; generatedLog inserts them whole, and its
// alphabet's letters can also form "xx" by chance.
const QVector<QByteArray> kCandidates{"MARK", "set User", "xx"};

// Reads until next returns false, keeping each line as next gave it, line end included.
QList<QByteArray> allLines(LineReader &reader)
{
    QList<QByteArray> lines;
    QByteArray line;
    while (reader.next(&line))
        lines << line;
    return lines;
}

// Lines of random length, a few very long, sprinkled with candidate texts, blanks, CR and NUL.
QByteArray generatedLog(quint32 seed, int lineCount, int longLine)
{
    QRandomGenerator random(seed);
    // QByteArrayLiteral keeps the embedded NUL as a byte of the alphabet, whereas a QByteArray
    // built from a plain char pointer would stop there.
    static const QByteArray alphabet = QByteArrayLiteral("abcx \r\0MARKset User");
    QByteArray log;
    for (int i = 0; i < lineCount; ++i) {
        // One line in eight draws its length from 0 to longLine - 1 and the rest from 0 to 11; the
        // length counts picks, and an inserted candidate adds several bytes in one pick.
        const int length =
            random.bounded(8) == 0 ? int(random.bounded(longLine)) : int(random.bounded(12));
        for (int k = 0; k < length; ++k) {
            if (random.bounded(40) == 0)
                log += kCandidates.at(int(random.bounded(kCandidates.size())));
            else
                log += alphabet.at(int(random.bounded(alphabet.size())));
        }
        // Every line but the last gets an end, and the last gets one half the time, so content
        // both with and without a final line end occurs; one end in four is CR LF.
        if (i + 1 < lineCount || random.bounded(2) == 0)
            log += random.bounded(4) == 0 ? "\r\n" : "\n";
    }
    return log;
}

// This is the reference rule: a line is a candidate when any text occurs in it as next returned
// it, after any cut.
bool holdsCandidate(const QByteArray &line)
{
    for (const QByteArray &text : kCandidates) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestLineReader : public QObject
{
    Q_OBJECT

private slots:
    void linesAndLineEnds_data();
    void linesAndLineEnds();
    void sparseFileLineIsCut();
    void fileGrowingWhileReadEnds();
    void candidatesAreTheLinesThatHoldThem_data();
    void candidatesAreTheLinesThatHoldThem();
    void cancelStopsWithinABlock();
    void viewsAreTheLinesOfNext_data();
    void viewsAreTheLinesOfNext();
    void decodedViewsAreDecodedLines();
    void scannerFindsWhatAPlainSearchFinds();
};

void TestLineReader::linesAndLineEnds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("maxLineLength");
    QTest::addColumn<QList<QByteArray>>("expected");
    const int big = LineReader::DefaultMaxLineLength;
    QTest::newRow("empty") << QByteArray() << big << QList<QByteArray>();
    // "\r\n" ends a line as "\n", a CR not followed by LF stays inside the line, and the closing
    // "\r\n" is an empty line given as "\n".
    QTest::newRow("CR LF becomes LF, lone CR kept")
        << QByteArray("a\r\nb\rc\n\r\n") << big << QList<QByteArray>{"a\n", "b\rc\n", "\n"};
    QTest::newRow("last line without end")
        << QByteArray("a\nb") << big << QList<QByteArray>{"a\n", "b"};
    QTest::newRow("shorter than the maximum")
        << QByteArray("abc\nde\n") << 4 << QList<QByteArray>{"abc\n", "de\n"};
    // The maximum counts bytes including the line end: "abc\n" is 4 bytes and stays whole, while
    // "abcd\n" is 5 and is cut to "abcd" with no end.
    QTest::newRow("as long as the maximum is cut")
        << QByteArray("abcd\nef\n") << 4 << QList<QByteArray>{"abcd", "ef\n"};
    QTest::newRow("longer: the rest is skipped")
        << QByteArray("abcdefghij\nef\n") << 4 << QList<QByteArray>{"abcd", "ef\n"};
    QTest::newRow("cut at the end of the file")
        << QByteArray("abcdefghij") << 4 << QList<QByteArray>{"abcd"};
    // Cutting works on the raw bytes before CR LF is turned into LF: "abc\r\n" is 5 bytes, so the
    // first 4, "abc\r", are kept and the LF is skipped.
    QTest::newRow("cut line with CR LF")
        << QByteArray("abc\r\nz\n") << 4 << QList<QByteArray>{"abc\r", "z\n"};
    QTest::newRow("NUL bytes are kept")
        << TestSupport::bytes("a\0b\n\0\n") << big
        << QList<QByteArray>{TestSupport::bytes("a\0b\n"), TestSupport::bytes("\0\n")};
}

void TestLineReader::linesAndLineEnds()
{
    QFETCH(QByteArray, content);
    QFETCH(int, maxLineLength);
    QFETCH(QList<QByteArray>, expected);
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(&buffer, maxLineLength);
    QCOMPARE(allLines(reader), expected);
}

// A file of zeros with no line end, larger than the maximum: a file system stores it without
// using the space, and it used to be held whole in memory as one line.
void TestLineReader::sparseFileLineIsCut()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sparse.log"));
    // The hole is three times the maximum, so the single line from "head" to the end of the hole
    // must be cut.
    const qint64 hole = 3 * qint64(LineReader::DefaultMaxLineLength);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("head") == 4);
        QVERIFY(file.resize(hole));
        QVERIFY(file.seek(hole));
        QVERIFY(file.write("\nnext\n") == 6);
    }
    // Both reading ways must cut the long line and then go on to "next"; the cut line starts with
    // "head", so it is a candidate too.
    for (const bool candidates : {false, true}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        LineReader reader(&file);
        reader.setCandidateTexts({"head", "next"});
        QByteArray line;
        QVERIFY(candidates ? reader.nextCandidate(&line) : reader.next(&line));
        // The line is cut to exactly the maximum, with no line end, and cutLines counts it once.
        QCOMPARE(line.size(), LineReader::DefaultMaxLineLength);
        QVERIFY(line.startsWith("head"));
        QCOMPARE(reader.cutLines(), qint64(1));
        QVERIFY(candidates ? reader.nextCandidate(&line) : reader.next(&line));
        QCOMPARE(line, QByteArray("next\n"));
        // The file ends with "\n" after "next", so no empty last line follows.
        QVERIFY(!(candidates ? reader.nextCandidate(&line) : reader.next(&line)));
    }
}

void TestLineReader::candidatesAreTheLinesThatHoldThem_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("longLine");
    QTest::addColumn<int>("maxLineLength");
    QTest::newRow("short lines, no cut") << 1u << 100 << LineReader::DefaultMaxLineLength;
    QTest::newRow("long lines, no cut") << 2u << 3000000 << LineReader::DefaultMaxLineLength;
    QTest::newRow("cut at 5") << 3u << 100 << 5;
    QTest::newRow("cut at 9") << 4u << 100 << 9;
    QTest::newRow("cut at 64") << 5u << 1000 << 64;
    // Lines longer than a block of the reader, cut beyond it.
    QTest::newRow("cut at 1.5 MB") << 6u << 4000000 << 1500000;
}

void TestLineReader::candidatesAreTheLinesThatHoldThem()
{
    QFETCH(quint32, seed);
    QFETCH(int, longLine);
    QFETCH(int, maxLineLength);
    // Rows with longLine above 100000 make 40 lines instead of 3000, which bounds the content at
    // about 40 times longLine picks.
    QByteArray content = generatedLog(seed, longLine > 100000 ? 40 : 3000, longLine);

    QBuffer whole(&content);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    LineReader every(&whole, maxLineLength);
    QList<QByteArray> expected;
    for (const QByteArray &line : allLines(every)) {
        // Every line from next stays within the maximum, including cut ones.
        QVERIFY(line.size() <= maxLineLength);
        if (holdsCandidate(line))
            expected << line;
    }
    // At least four candidate lines are required, so the comparison below is not trivially empty.
    QVERIFY(expected.size() > 3);

    QBuffer scanned(&content);
    QVERIFY(scanned.open(QIODevice::ReadOnly));
    LineReader candidates(&scanned, maxLineLength);
    candidates.setCandidateTexts(kCandidates);
    QList<QByteArray> actual;
    QByteArray line;
    while (candidates.nextCandidate(&line))
        actual << line;
    QCOMPARE(actual.size(), expected.size());
    QVERIFY(actual == expected);
    // Only whether any line was cut is compared between the two readers, not how many.
    QCOMPARE(candidates.cutLines() > 0, every.cutLines() > 0);
}

void TestLineReader::viewsAreTheLinesOfNext_data()
{
    candidatesAreTheLinesThatHoldThem_data();
}

// A line not copied is the line next() gives, without its line end; both ways count the bytes
// passed as the device's.
void TestLineReader::viewsAreTheLinesOfNext()
{
    QFETCH(quint32, seed);
    QFETCH(int, longLine);
    QFETCH(int, maxLineLength);
    QByteArray content = generatedLog(seed, longLine > 100000 ? 40 : 3000, longLine);
    // Rebuilds a copied line from a View by appending "\n" when lineEnd is set; next gives CR LF
    // as LF, so this single form is enough.
    const auto rebuilt = [](const LineReader::View &view) {
        return QByteArray(view.data, view.size) + (view.lineEnd ? "\n" : "");
    };
    for (const bool candidates : {false, true}) {
        QBuffer copied(&content);
        QBuffer viewed(&content);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QVERIFY(viewed.open(QIODevice::ReadOnly));
        LineReader copying(&copied, maxLineLength);
        LineReader viewing(&viewed, maxLineLength);
        if (candidates) {
            copying.setCandidateTexts(kCandidates);
            viewing.setCandidateTexts(kCandidates);
        }
        QByteArray line;
        LineReader::View view;
        int lines = 0;
        for (;;) {
            const bool more = candidates ? copying.nextCandidate(&line) : copying.next(&line);
            // Two readers over separate buffers of the same bytes advance in lockstep, so each
            // view is compared with the line read at the same step.
            const bool viewMore = candidates ? viewing.nextCandidate(&view) : viewing.next(&view);
            QCOMPARE(viewMore, more);
            if (!more)
                break;
            QCOMPARE(rebuilt(view), line);
            QCOMPARE(LineReader::decode(view), LineReader::decode(line));
            QVERIFY(view.size <= maxLineLength);
            // consumed is compared after every line, not only at the end, so both ways must count
            // skipped rests and passed-over lines at the same pace.
            QCOMPARE(viewing.consumed(), copying.consumed());
            ++lines;
        }
        QVERIFY(lines > 3);
        // At the end, every byte of the content counts as consumed, including cut rests and the
        // lines nextCandidate passed over.
        QCOMPARE(viewing.consumed(), qint64(content.size()));
        QCOMPARE(viewing.cutLines(), copying.cutLines());
    }
}

// Decoding a line in place gives what decoding its copy gives, whatever its bytes.
void TestLineReader::decodedViewsAreDecodedLines()
{
    // Covers multi-byte UTF-8, bytes that are not valid UTF-8, NUL, a lone CR, control bytes and a
    // last line without an end, then generated lines.
    QByteArray content = TestSupport::bytes("plain\n\xc3\xa9t\xc3\xa9\r\nbad \xff\xfe utf8\n"
                                            "nul\0after\nlone\rcr\n\x7f\x80\x01\nlast");
    content += generatedLog(99, 500, 40);
    QBuffer copied(&content);
    QBuffer viewed(&content);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QVERIFY(viewed.open(QIODevice::ReadOnly));
    LineReader copying(&copied);
    LineReader viewing(&viewed);
    QByteArray line;
    LineReader::View view;
    int lines = 0;
    while (copying.next(&line)) {
        QVERIFY(viewing.next(&view));
        const QString expected = LineReader::decode(line);
        QCOMPARE(LineReader::decode(view), expected);
        // Null-ness is checked separately because QString equality treats a null and an empty
        // string as equal.
        QCOMPARE(LineReader::decode(view).isNull(), expected.isNull());
        ++lines;
    }
    QVERIFY(!viewing.next(&view));
    // The fixed head gives several lines of its own, so more than 500 lines in all are expected.
    QVERIFY(lines > 500);
}

// The scanner's sixteen-at-a-time search against one position at a time: texts of one byte to
// many, sharing their first or last bytes, up to the end of the range and no further.
void TestLineReader::scannerFindsWhatAPlainSearchFinds()
{
    QRandomGenerator random(20261211);
    static const QByteArray alphabet = QByteArrayLiteral("abPRXset User:~\0\n\xff");
    int found = 0;
    for (int round = 0; round < 3000; ++round) {
        QVector<QByteArray> texts;
        const int count = int(random.bounded(1, 7));
        for (int k = 0; k < count; ++k) {
            QByteArray text;
            // Every fifth round allows texts of 1 to 39 bytes and the others 1 to 5, so texts
            // longer than one sixteen-byte step occur.
            const int length = int(random.bounded(1, round % 5 == 0 ? 40 : 6));
            for (int i = 0; i < length; ++i)
                text += alphabet.at(int(random.bounded(alphabet.size())));
            texts << text;
        }
        QByteArray data;
        const int size = int(random.bounded(0, 300));
        for (int i = 0; i < size; ++i) {
            // One pick in 30 inserts a whole text, so matches occur often, alongside partial ones
            // formed from alphabet bytes.
            if (random.bounded(30) == 0)
                data += texts.at(int(random.bounded(texts.size())));
            else
                data += alphabet.at(int(random.bounded(alphabet.size())));
        }
        const TextScanner scanner(texts);
        for (int probe = 0; probe < 8; ++probe) {
            // from runs from 0 to the size and end from from to the size, so empty ranges and
            // ranges touching the end of data are both tried.
            const int from = int(random.bounded(data.size() + 1));
            const int end = from + int(random.bounded(data.size() - from + 1));
            // findPlainly is the reference; a result of 0 or more is a position, and a negative
            // result means not found.
            const int expected = scanner.findPlainly(data.constData(), from, end);
            QCOMPARE(scanner.find(data.constData(), from, end), expected);
            found += expected >= 0;
        }
    }
    QVERIFY(found > 1000);
    // An empty text is found at once; no text at all is never found.
    QCOMPARE(TextScanner({"abc", ""}).find("xyz", 1, 3), 1);
    QCOMPARE(TextScanner().find("xyz", 0, 3), -1);
}

// A log another process keeps appending to must still end: reading stops at the size the file
// had when the reader was made and the allowance, however much it has grown since.
void TestLineReader::fileGrowingWhileReadEnds()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("growing.log"));
    QVERIFY(TestSupport::writeFile(path, "head\n"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The reader is made while the file holds the 5 bytes of "head\n", so 5 is the size its limit
    // starts from.
    LineReader reader(&file);
    // Grown by a hole, which costs no disk, beyond the allowance.
    QVERIFY(QFile::resize(path, 5 + LineReader::GrowthAllowance + (4 << 20)));
    QByteArray line;
    QVERIFY(reader.next(&line));
    QCOMPARE(line, QByteArray("head\n"));
    // The zeros of the hole come back as cut lines until the limit is reached.
    while (reader.next(&line)) {
    }
    QVERIFY(!reader.failed());
    // consumed stops at exactly 5 + GrowthAllowance, not at the grown size, and this does not
    // count as a failure.
    QCOMPARE(reader.consumed(), 5 + LineReader::GrowthAllowance);
}

QTEST_GUILESS_MAIN(TestLineReader)
#include "tst_linereader.moc"

// A cancelled export stops reading a large log within a block, not at its end.
void TestLineReader::cancelStopsWithinABlock()
{
    // Each line is 100 bytes: 99 'x' and a LF.
    const QByteArray line = QByteArray(99, 'x') + '\n';
    const int total = 50000;
    QByteArray content = line.repeated(total);
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    std::atomic_bool cancel{false};
    // The flag is handed to ReadCancel::Scope before the reader is made, and the scope lasts
    // through both readings below.
    const ReadCancel::Scope scope(&cancel);
    LineReader reader(&buffer);
    QByteArray read;
    int lines = 0;
    while (reader.next(&read)) {
        // Cancelling is requested after the tenth line is delivered.
        if (++lines == 10)
            cancel = true;
    }
    // The block already read is delivered: at most two blocks' lines.
    QVERIFY2(lines >= 10 && lines <= 2 * (1 << 20) / line.size(),
             qPrintable(QString::number(lines)));
    QVERIFY(lines < total);
    // Without a request the same log is read to its end.
    cancel = false;
    // The buffer is rewound because the first reader left its position partway through or at its
    // end.
    buffer.seek(0);
    LineReader again(&buffer);
    lines = 0;
    while (again.next(&read))
        ++lines;
    QCOMPARE(lines, total);
}
