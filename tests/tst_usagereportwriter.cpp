/*
 * Writes usage reports into temporary folders and checks the PDFs that come out: the file path,
 * the order of sections and header lines in the extracted text, column titles and headings across
 * page breaks, replacement of an old report and failure without damage, and a page-by-page image
 * match against a direct print of the same HTML. The helpers build UsageTable values, which map a
 * product type to its list of UsageRecord rows, and turn extracted text into flat strings or
 * trimmed lines for order checks. One test also compares the document that fillDocument builds
 * with one made by inserting the writer's HTML, by listing the frames, cells, blocks and runs of
 * each.
 */
#include "pdfreader.h"
#include "reportfonts.h"
#include "straightprint.h"
#include "testsupport.h"
#include "usagereportwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

namespace {

// Code part of the report's file name in every writing test; each test finds the file again
// through reportFilePath with the same folder and this code.
const QString kCode = QStringLiteral("PRX");

// Builds one record with its arguments in the order user, dongle, moment and action, as the
// UsageRecord constructor takes them.
UsageRecord row(const QString &user, const QString &dog, const QString &when, const QString &action)
{
    // The moment is read as an ISO date-time, so "2024-03-05T09:00:00" gives nine o'clock local
    // time; a text in any other shape gives an invalid QDateTime.
    return UsageRecord(user, dog, QDateTime::fromString(when, Qt::ISODate), action);
}

// Collapses the layout's runs of spaces so that tests can look for the texts in reading order.
QString flat(const QString &text)
{
    // simplified() also trims both ends and turns newlines and form feeds into single spaces, so
    // "a\n\n  b" becomes "a b" and page breaks vanish as well.
    return text.simplified();
}

// Every text in order, each after the one before.
bool inOrder(const QString &text, const QStringList &parts)
{
    // Position where the search for the next part starts.
    int from = 0;
    for (const QString &part : parts) {
        const int at = text.indexOf(part, from);
        if (at < 0)
            return false;
        // The search resumes after the end of the match, so parts cannot overlap: in "ab ab" the
        // parts {"ab", "ab"} match at 0 and then at 3.
        from = at + part.size();
    }
    // An empty list of parts always counts as in order.
    return true;
}

// Spreads count rows over two product types: rows whose index divides by 3 go to "Basic", all
// others to "Pro", so 260 rows give 87 Basic rows and 173 Pro rows.
UsageTable manyRows(int count)
{
    UsageTable table;
    // Starts are 97 seconds apart, so even row 259 starts 25123 seconds (about 6 h 59 min) after
    // 08:00 and every row falls on one day.
    const QDateTime start(QDate(2024, 3, 5), QTime(8, 0, 0));
    for (int i = 0; i < count; ++i) {
        table[i % 3 ? QStringLiteral("Pro") : QStringLiteral("Basic")].append(UsageRecord(
            QStringLiteral("user%1@example.com").arg(i), QStringLiteral("D%1").arg(i),
            start.addSecs(i * 97), i % 2 ? QStringLiteral("Out") : QStringLiteral("In")));
    }
    return table;
}

// Sections of the given sizes, keyed so that they come out in the given order.
UsageTable sections(const QVector<int> &sizes)
{
    // Keys compare as text and differ only in their number, so they come out in index order for up
    // to ten sections; "Type 10" would sort before "Type 2".
    UsageTable table;
    const QDateTime start(QDate(2024, 3, 5), QTime(8, 0, 0));
    for (int section = 0; section < sizes.size(); ++section) {
        const QString key = QStringLiteral("Type %1").arg(section);
        for (int i = 0; i < sizes.at(section); ++i) {
            // Users cycle through seven names, dongles count up from D1000 and starts are 61
            // seconds apart, so a 75-row section spans 74 × 61 = 4514 seconds after 08:00.
            table[key] << UsageRecord(QStringLiteral("user%1").arg(i % 7),
                                      QStringLiteral("D%1").arg(1000 + i), start.addSecs(i * 61),
                                      i % 2 ? QStringLiteral("Out") : QStringLiteral("In"));
        }
    }
    return table;
}

// One row per text, the text in every field of it.
UsageTable oddTexts(const QStringList &texts)
{
    // Every row goes under the one key "Odd" with an invalid moment, so only the text columns
    // carry the odd texts.
    UsageTable table;
    for (const QString &text : texts)
        table[QStringLiteral("Odd")] << UsageRecord(text, text, QDateTime(), text);
    return table;
}

// Renders a format's type and its whole property map through QDebug, so two formats give equal
// texts only when every property is equal.
QString describe(const QTextFormat &format)
{
    QString text;
    QDebug(&text) << format.type() << format.properties();
    return text;
}

// Everything of a document that its layout and drawing read: frames, table cells, blocks and
// runs, each with its text and format.
QStringList structure(const QTextDocument &document)
{
    // One line per frame, table cell, block and fragment, so QCOMPARE of two lists points at the
    // first place where the documents differ.
    QStringList lines;
    // Frames are visited breadth-first: each is taken from the front and its children are added at
    // the back, so documents with the same nesting list their frames in the same order.
    QList<QTextFrame *> frames{document.rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame *frame = frames.takeFirst();
        lines << QStringLiteral("frame %1-%2 %3")
                     .arg(frame->firstPosition())
                     .arg(frame->lastPosition())
                     .arg(describe(frame->frameFormat()));
        // Only a table frame has cells, so each of its cell formats is listed row by row beside
        // the frame's own format.
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column < table->columns(); ++column) {
                    const QTextTableCell cell = table->cellAt(row, column);
                    lines << QStringLiteral("cell %1,%2 %3")
                                 .arg(row)
                                 .arg(column)
                                 .arg(describe(cell.format()));
                }
            }
        }
        frames << frame->childFrames();
    }
    // Walking blocks from begin() covers the whole document in order, including blocks inside
    // table cells.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        lines << QStringLiteral("block %1 %2 %3")
                     .arg(block.position())
                     .arg(describe(block.blockFormat()), describe(block.charFormat()));
        // Each fragment is a run of text with one char format, so a document that splits a text
        // into runs differently gives a different list.
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            lines << QStringLiteral("run \"%1\" %2")
                         .arg(it.fragment().text(), describe(it.fragment().charFormat()));
        }
    }
    return lines;
}

} // namespace

// Lets QTest data columns and QFETCH carry UsageTable values.
Q_DECLARE_METATYPE(UsageTable)

class TestUsageReportWriter : public QObject
{
    Q_OBJECT

private slots:
    void reportFilePath_data();
    void reportFilePath();
    void reportLayout();
    void emptyTable_data();
    void emptyTable();
    void fieldTextsShownLiterally_data();
    void fieldTextsShownLiterally();
    void headerBlock_data();
    void headerBlock();
    void replacesPreviousReport();
    void failureKeepsPreviousReport_data();
    void failureKeepsPreviousReport();
    void columnTitlesOnEveryPage();
    void headingStaysWithItsTable();
    void looksLikeStraightPrint_data();
    void looksLikeStraightPrint();
    void sameDocumentAsImport_data();
    void sameDocumentAsImport();
    void cullsShapesOutsideThePage();
};

// The expected paths show the name is the folder, one "/", the code and "_UsageReport.pdf", with
// no cleaning: a trailing slash is doubled, the code keeps its case and an empty folder gives a
// path that starts with "/".
void TestUsageReportWriter::reportFilePath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "C:/Reports"
                           << "PRX"
                           << "C:/Reports/PRX_UsageReport.pdf";
    QTest::newRow("trailing slash kept") << "C:/Reports/"
                                         << "PRX"
                                         << "C:/Reports//PRX_UsageReport.pdf";
    QTest::newRow("code unchanged") << "out"
                                    << "hwnk"
                                    << "out/hwnk_UsageReport.pdf";
    QTest::newRow("empty folder") << ""
                                  << "ZQF"
                                  << "/ZQF_UsageReport.pdf";
}

void TestUsageReportWriter::reportFilePath()
{
    QFETCH(QString, folder);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QCOMPARE(UsageReportWriter::reportFilePath(folder, code), expected);
}

void TestUsageReportWriter::reportLayout()
{
    // The report is written into this folder, which is removed with everything in it when the test
    // ends.
    QTemporaryDir folder;
    UsageTable table;
    // Inserted out of order on purpose: the map's key order decides the sections' order.
    table[QStringLiteral("Zeta")] << row("zoe", "77", "2024-03-05T14:07:09", "In");
    table[QStringLiteral("Alpha")] << row("ann", "12345", "2024-03-05T09:00:00", "In")
                                   << row("bob", "67890", "2024-03-05T10:30:00", "Out");
    table[QStringLiteral("Empty")] = UsageRecordList();
    // The empty key sorts before every other key, so its section comes first, straight after the
    // title.
    table[QString()] << row("nobody", "1", "2024-01-02T03:04:05", "Out");

    QVERIFY(UsageReportWriter().writeReport(folder.path(), kCode, table));
    const QString path = UsageReportWriter::reportFilePath(folder.path(), kCode);
    // A4 in PDF points, 595 × 842.
    QCOMPARE(PdfReader::pageSize(path), QStringLiteral("595 x 842 pts (A4)"));

    // Flattened so that texts from separate cells and lines match as single-space strings.
    const QString text = flat(PdfReader::text(path));
    const QString titles = QStringLiteral("Username Dongle No. Date Time Log");
    // Expected order: the nameless section, then Alpha with its two rows, then Zeta; each heading
    // is followed by the column titles and then rows whose date and time are separate cells in
    // yyyy-MM-dd and HH:mm:ss form.
    QVERIFY2(inOrder(text, {"USAGE REPORT", "Product type:", titles,
                            "nobody 1 2024-01-02 03:04:05 Out", "Product type: Alpha", titles,
                            "ann 12345 2024-03-05 09:00:00 In", "bob 67890 2024-03-05 10:30:00 Out",
                            "Product type: Zeta", titles, "zoe 77 2024-03-05 14:07:09 In"}),
             qPrintable(text));
    // Three headings: the empty key, Alpha and Zeta.
    QCOMPARE(text.count(QStringLiteral("Product type:")), 3);
    QVERIFY(!text.contains(QStringLiteral("Empty")));
    // The key that is the empty text names no type.
    QVERIFY(text.contains(QStringLiteral("Product type: ") + titles));
}

// A table with no keys and one whose lists are all empty must both give a report that has only the
// header and the title.
void TestUsageReportWriter::emptyTable_data()
{
    QTest::addColumn<UsageTable>("table");
    QTest::newRow("no keys") << UsageTable();
    UsageTable emptyLists;
    emptyLists[QStringLiteral("A")] = UsageRecordList();
    emptyLists[QStringLiteral("B")] = UsageRecordList();
    QTest::newRow("only empty lists") << emptyLists;
}

void TestUsageReportWriter::emptyTable()
{
    QFETCH(UsageTable, table);
    QTemporaryDir folder;
    // Writing still succeeds when there is nothing to list.
    QVERIFY(UsageReportWriter().writeReport(folder.path(), kCode, table));
    const QString text =
        flat(PdfReader::text(UsageReportWriter::reportFilePath(folder.path(), kCode)));
    const UsageReportWriter::Header header = UsageReportWriter::defaultHeader();
    // The company name, the first and last of the seven header lines, then the title, all taken
    // from the built-in header.
    QVERIFY2(inOrder(text, {header.value("company"), header.value("line1"), header.value("line7"),
                            "USAGE REPORT"}),
             qPrintable(text));
    // With no rows there is no section heading and no row of column titles.
    QVERIFY(!text.contains(QStringLiteral("Product type")));
    QVERIFY(!text.contains(QStringLiteral("Username")));
}

// Texts that mean something to HTML or to QString::arg: a tag, an entity, bare < and &, numbered
// place markers and quotes.
void TestUsageReportWriter::fieldTextsShownLiterally_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("tag") << QStringLiteral("<b>x</b>");
    QTest::newRow("entity") << QStringLiteral("a&amp;b");
    QTest::newRow("less-than and ampersand") << QStringLiteral("x<y&z");
    QTest::newRow("place marker") << QStringLiteral("100%1%2");
    QTest::newRow("quote") << QStringLiteral("o\"neil's");
}

void TestUsageReportWriter::fieldTextsShownLiterally()
{
    QFETCH(QString, field);
    QTemporaryDir folder;
    UsageTable table;
    // The field is placed in the type key, the user and the dongle, so the heading and both text
    // cells are checked.
    table[QStringLiteral("type ") + field]
        << UsageRecord(QStringLiteral("user ") + field, QStringLiteral("dog ") + field,
                       QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), QStringLiteral("In"));

    const UsageReportWriter writer;
    // A place marker in a field must survive the template filling untouched.
    QVERIFY(writer.html(table).contains(QStringLiteral("user ") + field.toHtmlEscaped()));
    // The PDF must show each field exactly as typed: "a&amp;b" stays that literal text and does
    // not become "a&b".
    QVERIFY(writer.writeReport(folder.path(), kCode, table));
    const QString text =
        flat(PdfReader::text(UsageReportWriter::reportFilePath(folder.path(), kCode)));
    QVERIFY2(inOrder(text, {QStringLiteral("Product type: type ") + field,
                            QStringLiteral("user ") + field, QStringLiteral("dog ") + field,
                            QStringLiteral("2024-03-05 14:07:09 In")}),
             qPrintable(text));
}

// Two cases: a configured header, and an empty one that must fall back to the built-in header.
void TestUsageReportWriter::headerBlock_data()
{
    QTest::addColumn<QMap<QString, QString>>("header");
    QTest::addColumn<QStringList>("expected");

    // A header maps "company" and "line1" to "line7" to the texts shown; the company text here
    // holds & and <, which must appear literally.
    UsageReportWriter::Header own;
    own.insert(QStringLiteral("company"), QStringLiteral("Smith & Sons <Tools>"));
    for (int line = 1; line <= 7; ++line)
        own.insert(QStringLiteral("line%1").arg(line), QStringLiteral("Own line %1").arg(line));
    QStringList ownExpected{QStringLiteral("Smith & Sons <Tools>")};
    for (int line = 1; line <= 7; ++line)
        ownExpected << QStringLiteral("Own line %1").arg(line);
    QTest::newRow("configured") << own << ownExpected;

    const UsageReportWriter::Header builtIn = UsageReportWriter::defaultHeader();
    QStringList builtInExpected{builtIn.value(QStringLiteral("company"))};
    for (int line = 1; line <= 7; ++line)
        builtInExpected << builtIn.value(QStringLiteral("line%1").arg(line));
    QTest::newRow("none configured") << UsageReportWriter::Header() << builtInExpected;
}

void TestUsageReportWriter::headerBlock()
{
    using Header = QMap<QString, QString>;
    QFETCH(Header, header);
    QFETCH(QStringList, expected);
    QTemporaryDir folder;
    // An empty table, so the extracted text holds only the header lines and the title.
    QVERIFY(UsageReportWriter(header).writeReport(folder.path(), kCode, UsageTable()));
    const QString text = PdfReader::text(UsageReportWriter::reportFilePath(folder.path(), kCode));
    // One header line per text line, right-aligned above the title.
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    // Lines holding only spaces become empty after trimming and are dropped here; SkipEmptyParts
    // removed only the truly empty ones.
    lines.removeAll(QString());
    // Eight header lines and the title must at least be present.
    QVERIFY(lines.size() >= expected.size() + 1);
    QCOMPARE(lines.mid(0, expected.size()), expected);
    // The title must come directly after the last header line.
    QCOMPARE(lines.at(expected.size()), QStringLiteral("USAGE REPORT"));
}

void TestUsageReportWriter::replacesPreviousReport()
{
    QTemporaryDir folder;
    UsageTable first;
    first[QStringLiteral("A")] << row("first", "1", "2024-03-05T09:00:00", "In");
    UsageTable second;
    second[QStringLiteral("A")] << row("second", "2", "2024-03-05T09:00:00", "In");
    const UsageReportWriter writer;
    // The same writer writes twice to the same folder and code; the second report must replace the
    // first.
    QVERIFY(writer.writeReport(folder.path(), kCode, first));
    QVERIFY(writer.writeReport(folder.path(), kCode, second));
    const QString text = PdfReader::text(UsageReportWriter::reportFilePath(folder.path(), kCode));
    // Only the second table's user may be in the file.
    QVERIFY(text.contains(QStringLiteral("second")));
    QVERIFY(!text.contains(QStringLiteral("first")));
    // Nothing is left behind beside the report.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{kCode + "_UsageReport.pdf"});
}

// Three ways a write must fail: a folder that does not exist, a folder where the report file
// should be, and a folder without write permission.
void TestUsageReportWriter::failureKeepsPreviousReport_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("missing folder") << QStringLiteral("missing");
    QTest::newRow("report name is a folder") << QStringLiteral("directory");
    QTest::newRow("read-only folder") << QStringLiteral("read-only");
}

void TestUsageReportWriter::failureKeepsPreviousReport()
{
    QFETCH(QString, situation);
    QTemporaryDir base;
    // Everything happens inside base/out, so permissions can be restored on out alone and base can
    // still be removed afterwards.
    QString folder = base.path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(folder));
    // Path of the report file in the working folder.
    const QString report = UsageReportWriter::reportFilePath(folder, kCode);
    // Old report contents, compared byte for byte after the failed write in the read-only case.
    const QByteArray previous = QByteArrayLiteral("%PDF-1.4 previous report\n%%EOF\n");

    if (situation == QLatin1String("missing")) {
        // The writer gets a folder under a path that does not exist.
        folder = base.path() + QStringLiteral("/not/there");
    } else if (situation == QLatin1String("directory")) {
        // A folder with the report's name, kept non-empty by a subfolder, stands where the file
        // would go.
        QVERIFY(QDir().mkpath(report + QStringLiteral("/inside")));
    } else {
        // The old report is written first, then the folder keeps only read and execute rights for
        // its owner.
        QVERIFY(TestSupport::writeFile(report, previous));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // If a file can still be created there, the account's rights override the permissions; the
        // folder is made writable again before skipping so it can be removed.
        if (QFile probe(folder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
            QSKIP("Running with rights that ignore a read-only folder");
        }
    }

    UsageTable table;
    table[QStringLiteral("A")] << row("new", "1", "2024-03-05T09:00:00", "In");
    // The result is kept, so permissions can be restored before any check ends the test.
    const bool written = UsageReportWriter().writeReport(folder, kCode, table);
    // Restored before the QVERIFY below, because a failing QVERIFY returns at once and would leave
    // a folder the temporary directory cannot remove.
    QFile::setPermissions(base.path() + QStringLiteral("/out"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!written);

    // The old report must be left byte for byte as it was.
    if (situation == QLatin1String("read-only"))
        QCOMPARE(TestSupport::readFile(report), previous);
    // The folder that blocked the file must still be there.
    if (situation == QLatin1String("directory"))
        QVERIFY(QFileInfo(report + QStringLiteral("/inside")).isDir());
    // No half-written report is left beside the old one.
    const QStringList left = QDir(base.path() + QStringLiteral("/out")).entryList(QDir::Files);
    // filter() matches anywhere in the name, so any file name containing ".part" counts as left
    // over.
    QVERIFY2(left.filter(QStringLiteral(".part")).isEmpty(), qPrintable(left.join(", ")));
}

// A table that runs over pages shows its column titles again at the top of each, above its
// rows; 260 rows of two product types fill five pages.
void TestUsageReportWriter::columnTitlesOnEveryPage()
{
    QTemporaryDir folder;
    // 260 rows: 87 under Basic and 173 under Pro.
    QVERIFY(UsageReportWriter().writeReport(folder.path(), kCode, manyRows(260)));
    const QStringList pages =
        PdfReader::text(UsageReportWriter::reportFilePath(folder.path(), kCode))
            .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Only four pages are required, which leaves room for small layout changes.
    QVERIFY(pages.size() >= 4);
    // The titles may be separated by any number of spaces, since the extraction spaces columns by
    // their layout.
    const QRegularExpression titles(QStringLiteral("Username +Dongle No\\. +Date +Time +Log"));
    for (int page = 0; page < pages.size(); ++page) {
        const QString &text = pages.at(page);
        const int titled = int(text.indexOf(titles));
        // Every user name starts with "user"; the search is case-sensitive, so the title
        // "Username" does not match.
        const int firstRow = int(text.indexOf(QStringLiteral("user")));
        // The titles must be found and lie before the first row; a page without rows gives -1 and
        // fails as well.
        QVERIFY2(titled >= 0 && titled < firstRow,
                 qPrintable(QStringLiteral("page %1:\n%2").arg(page + 1).arg(text)));
    }
}

// A product type's heading never stands alone at a page's foot with its table on the next
// page: for some length of the table above, the heading would fall there, and goes over.
void TestUsageReportWriter::headingStaysWithItsTable()
{
    // Heading of the second section, whose table holds three rows.
    const QString heading = QStringLiteral("Product type: Type 1");
    bool movedOver = false;
    // The first section grows from 25 to 60 rows, which moves the second heading down the page
    // until one length would leave it at a page's foot.
    for (int above = 25; above <= 60; ++above) {
        QTemporaryDir folder;
        QVERIFY(UsageReportWriter().writeReport(folder.path(), kCode, sections({above, 3})));
        const QStringList pages =
            PdfReader::text(UsageReportWriter::reportFilePath(folder.path(), kCode))
                .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        for (int page = 0; page < pages.size(); ++page) {
            QStringList lines = pages.at(page).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (QString &line : lines)
                line = line.trimmed();
            lines.removeAll(QString());
            // The last line is the page's number.
            const QString lastText = lines.value(lines.size() - 2);
            QVERIFY2(!lastText.startsWith(heading),
                     qPrintable(QStringLiteral("%1 rows above: page %2 ends with the heading")
                                    .arg(above)
                                    .arg(page + 1)));
            // Records that some length put the heading at the top of a later page, so the test
            // proves the heading moved over rather than just never landing at a foot.
            movedOver = movedOver || (page > 0 && lines.value(0).startsWith(heading));
        }
    }
    // Without this, a layout in which the heading never came near a page's foot would pass as
    // well.
    QVERIFY(movedOver);
}

void TestUsageReportWriter::looksLikeStraightPrint_data()
{
    QTest::addColumn<UsageTable>("table");
    QTest::addColumn<int>("minimumPages");
    // Four rows fit on one page; 260 rows need at least four pages.
    QTest::newRow("small") << manyRows(4) << 1;
    QTest::newRow("several pages") << manyRows(260) << 4;
    // The second and third tables start in the middle of a page, the second crosses pages.
    QTest::newRow("three tables") << sections({20, 75, 9}) << 3;
    // Empty text, doubled and leading spaces, a tab and markup; all rows have invalid moments.
    QTest::newRow("odd texts") << oddTexts({QString(), QStringLiteral("  two  spaces "),
                                            QStringLiteral("tab\there"), QStringLiteral("a<b>&c")})
                               << 1;
}

void TestUsageReportWriter::looksLikeStraightPrint()
{
    QFETCH(UsageTable, table);
    QFETCH(int, minimumPages);
    QTemporaryDir folder;
    const UsageReportWriter writer;
    const QString straight = folder.path() + QStringLiteral("/straight.pdf");
    // The same HTML is printed straight to another file in the same folder; the report keeps its
    // own name, so both exist side by side.
    StraightPrint::print(writer.html(table), straight);
    QVERIFY(writer.writeReport(folder.path(), kCode, table));
    const QString ours = UsageReportWriter::reportFilePath(folder.path(), kCode);

    // Each PDF's pages are rendered to image files; the two prefixes keep the files from
    // overwriting each other.
    const QStringList expectedPages = PdfReader::renderPages(straight, folder.path(), "straight");
    const QStringList actualPages = PdfReader::renderPages(ours, folder.path(), "ours");
    // Checks the data really has the pages its row promises, so a too-small table cannot make the
    // comparison trivial.
    QVERIFY(expectedPages.size() >= minimumPages);
    // Equal page counts first, then every page's image must be equal byte for byte.
    QCOMPARE(actualPages.size(), expectedPages.size());
    for (int page = 0; page < expectedPages.size(); ++page) {
        QVERIFY2(TestSupport::readFile(actualPages.at(page)) ==
                     TestSupport::readFile(expectedPages.at(page)),
                 qPrintable(QStringLiteral("page %1 differs").arg(page + 1)));
    }
}

// The quick column says what fillDocument must return: true when it can add the rows the quick
// way, false for texts the import would reshape.
void TestUsageReportWriter::sameDocumentAsImport_data()
{
    QTest::addColumn<UsageTable>("table");
    QTest::addColumn<bool>("quick");
    QTest::newRow("no rows") << UsageTable() << true;
    QTest::newRow("two types") << manyRows(12) << true;
    // A table with an empty third section, to check that an empty list adds nothing to the
    // document.
    QTest::newRow("three types, one empty") << [] {
        UsageTable table = sections({3, 0, 5, 1});
        return table;
    }() << true;
    // Texts that go through the import unchanged, including markup characters, place markers,
    // quotes and non-ASCII letters given as UTF-8 bytes.
    QTest::newRow("plain texts") << oddTexts({QStringLiteral("ann"), QStringLiteral("a b c"),
                                              QStringLiteral("x<y&z"), QStringLiteral("100%1%2"),
                                              QStringLiteral("o\"neil's"),
                                              QString::fromUtf8("Zo\xc3\xab \xe2\x82\xac")})
                                 << true;
    // Texts the import reshapes: empty, runs of white space, breaks and control characters.
    QTest::newRow("reshaped texts")
        << oddTexts({QString(), QStringLiteral(" "), QStringLiteral("  lead"),
                     QStringLiteral("trail  "), QStringLiteral("in  side"),
                     QStringLiteral("line\nbreak"), QStringLiteral("tab\tstop"),
                     QStringLiteral("cr\r\nlf"),
                     QString::fromUtf8("no\xc2\xa0"
                                       "break"),
                     QStringLiteral("bell\a"), QString(QChar(0x2029)) + QStringLiteral("para")})
        << false;
}

void TestUsageReportWriter::sameDocumentAsImport()
{
    QFETCH(UsageTable, table);
    QFETCH(bool, quick);
    const UsageReportWriter writer;
    // Reference document: the default font is set, then the writer's HTML, passed through
    // ReportFonts::carried, is inserted at a cursor.
    QTextDocument imported;
    imported.setDefaultFont(ReportFonts::documentFont());
    QTextCursor(&imported).insertHtml(ReportFonts::carried(writer.html(table)));
    // Built with no settings of its own, so fillDocument alone must produce everything the import
    // produced.
    QTextDocument built;
    // The rows must go in the quick way, or a report of many rows costs minutes again.
    QCOMPARE(writer.fillDocument(built, table), quick);
    // The full listing is compared, so any difference in frame range, cell format, block format or
    // the split into runs shows up.
    QCOMPARE(structure(built), structure(imported));
}

void TestUsageReportWriter::cullsShapesOutsideThePage()
{
    const UsageReportWriter writer;
    QTextDocument document;
    // 260 rows need several pages, and the table must still go in the quick way.
    QVERIFY(writer.fillDocument(document, manyRows(260)));
    QTemporaryDir folder;
    // PDF output on A4 at screen resolution, written into the temporary folder.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(folder.filePath("culled.pdf"));
    int culled = 0;
    // The empty third argument and the counter pointer are passed to the printer; culled counts
    // the shapes left out.
    QVERIFY(PagedDocumentPrinter::print(document, printer, {}, &culled));
    QVERIFY(PdfReader::pageCount(folder.filePath("culled.pdf")) >= 4);
    // Every page would otherwise draw the whole document.
    QVERIFY2(culled > 0, qPrintable(QString::number(culled)));
}

QTEST_MAIN(TestUsageReportWriter)
#include "tst_usagereportwriter.moc"
