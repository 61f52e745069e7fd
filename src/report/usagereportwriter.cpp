/*
 * Writes a usage table as a PDF report: a company header, a title and an optional subject, then,
 * for each product type with rows, a heading and a bordered table of user name, dongle number,
 * date, time and log action. markup() builds the whole report as HTML. print() hands the report to
 * SlicedReportPrinter and, when that is switched off or cannot prepare, fills one document and
 * prints it page by page. That document is filled either quickly, by importing only the frame and
 * header rows and appending data rows through a ReportRowAppender, or by importing the full
 * markup. writeReport() prints into a staged file that replaces the target only when complete.
 */
#include "usagereportwriter.h"

#include "pageddocumentprinter.h"
#include "printedtext.h"
#include "reportfonts.h"
#include "reportpageslog.h"
#include "reportrowappender.h"
#include "slicedreportprinter.h"
#include "stagedpdf.h"

#include <QByteArray>
#include <QDateTime>
#include <QPageSize>
#include <QPdfWriter>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// One report column: its heading, the width written into each of its cells' markup, and the record
// getter that gives a row's text for it.
struct Column
{
    QString title;
    int width;
    const QString &(UsageRecord::*text)() const;
};

// Built once; its order is the order of the cells in every header row, data row and list of row
// texts.
const QVector<Column> &columns()
{
    static const QVector<Column> table = {
        {QStringLiteral("Username"), 109, &UsageRecord::userName},
        {QStringLiteral("Dongle No."), 153, &UsageRecord::dogNum},
        {QStringLiteral("Date"), 109, &UsageRecord::dateText},
        {QStringLiteral("Time"), 109, &UsageRecord::timeText},
        {QStringLiteral("Log"), 102, &UsageRecord::logAction},
    };
    return table;
}

// The markup below is the report's fixed look; its odd spacing ("< /span>", "lang = EN - US")
// is part of it, since the HTML import reads it the way the report has always looked.
const QString kBodyOpen = QStringLiteral("<body>");
const QString kArticleOpen = QStringLiteral("<article>");
const QString kArticleClose = QStringLiteral("</article>");
const QString kDivOpen = QStringLiteral("<div style='layout-grid:15.6pt'>");
const QString kTitle = QStringLiteral(
    "<p align=center style='text-align:center'><b style='mso-bidi-font-weight:normal'><span "
    "lang = EN - US style = 'font-size:28.0pt;font-family:\"Times New Roman\"'>USAGE REPORT< "
    "/span></b></p>");
const QString kSubjectTemplate = QStringLiteral(
    "<p align=center style='text-align:center'><span lang=EN-US style='font-size:11.0pt;"
    "font-family:\"Times New Roman\";color:#0070C0'>%1</span></p>");
const QString kProductTypeTemplate =
    QStringLiteral("<p class=MsoBodyText><span lang=EN-US style='font-size:14.0pt;font-family:"
                   "\"Times New Roman\"'>%1< /span>< /p>");
const QString kProductTypePrefix = QStringLiteral("Product type: ");
const QString kTableOpen =
    QStringLiteral("<table border=1 cellspacing=0 cellpadding=2 bordercolor=black>");
// The header row stands in a table head, so that the toolkit repeats it at the top of every
// page the table runs onto.
const QString kHeadOpen = QStringLiteral("<thead>");
const QString kHeadClose = QStringLiteral("</thead>");
const QString kRowOpen = QStringLiteral("<tr>");
const QString kRowClose = QStringLiteral("</tr>");
const QString kHeaderCellTemplate = QStringLiteral(
    "<td width=%1 valign=top style='background:#0070C0;width:99.65pt;border:solid windowtext "
    "1.0pt;padding:0cm 5.4pt 0cm 5.4pt'><p class = MsoNormal align = center style = "
    "'text-align:center'><b><span lang = EN - US style = 'color:white;font-size:10.0pt;"
    "font-family:\"Arial\",sans-serif'>%2< /span>< /b>< /p>< /td>");
const QString kDataCellTemplate = QStringLiteral(
    "<td width=%1 valign=top style='width:99.65pt;border:solid windowtext 1.0pt;border - "
    "top:none; padding:0cm 5.4pt 0cm 5.4pt'><p class = MsoNormal align = center style = "
    "'text-align:center'><span lang = EN - US style = 'font-size:9.0pt'>%2< /span>< /p>< /td>");
const QString kTableClose = QStringLiteral("</table>");
const QString kDivClose = QStringLiteral("</div>");
const QString kBodyClose = QStringLiteral("</body>");

const QString kHeaderOpen = QStringLiteral(
    "<header><p align=right style='text-align:right'><b style='mso-bidi-font-weight:normal'>"
    "<span lang=EN-US style='font-size:8.0pt;font-family:\"Times New Roman\",serif;"
    "color:#0070C0'>");
const QString kHeaderCompanyEnd = QStringLiteral(" <br></span></b>");
const QString kHeaderLinesOpen = QStringLiteral(
    "<span lang=EN-US style='font-size:8.0pt;font-family:\"Times New Roman\",serif'>");
const QString kHeaderClose = QStringLiteral("</span></p></header>");
const QString kLineBreak = QStringLiteral("<br>");
const QString kCompanyKey = QStringLiteral("company");
const int kHeaderLineCount = 7;

const QString kReportSuffix = QStringLiteral("_UsageReport.pdf");

// Width first, then the text: the text goes in last, so a place marker inside it stays as it
// is. The text is escaped so that the cell shows it literally, never as markup.
QString cell(const QString &cellTemplate, int width, const QString &text)
{
    return cellTemplate.arg(width).arg(text.toHtmlEscaped());
}

// One text per column, in column order, each passed through PrintedText::cut before it is escaped
// into a cell.
QStringList rowTexts(const UsageRecord &record)
{
    QStringList texts;
    for (const Column &column : columns())
        texts << PrintedText::cut((record.*column.text)());
    return texts;
}

void appendHeaderRow(QStringList &fragments)
{
    fragments << kHeadOpen << kRowOpen;
    for (const Column &column : columns())
        fragments << cell(kHeaderCellTemplate, column.width, column.title);
    fragments << kRowClose << kHeadClose;
}

void appendDataRow(QStringList &fragments, const QStringList &texts)
{
    fragments << kRowOpen;
    const QVector<Column> &cols = columns();
    // A missing text gives an empty cell, since texts.value() yields an empty string past the end
    // of the list.
    for (int i = 0; i < cols.size(); ++i)
        fragments << cell(kDataCellTemplate, cols.at(i).width, texts.value(i));
    fragments << kRowClose;
}

// Every report is laid out on A4 at the class's fixed resolution, whichever printing path is
// taken.
void setUp(QPdfWriter &printer)
{
    printer.setResolution(UsageReportWriter::kResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

} // namespace

UsageReportWriter::UsageReportWriter() : m_header(defaultHeader())
{
    ReportFonts::load();
}

UsageReportWriter::~UsageReportWriter() = default;

// Only an empty header map falls back to the default one; a partial map is used as given, and its
// missing keys read as empty texts.
UsageReportWriter::UsageReportWriter(const Header &header)
    : m_header(header.isEmpty() ? defaultHeader() : header)
{
    ReportFonts::load();
}

UsageReportWriter::Header UsageReportWriter::defaultHeader()
{
    // Its keys are the ones headerBlock() reads: "company" and "line1" to "line7", as many lines
    // as kHeaderLineCount.
    return Header{
        {kCompanyKey, QStringLiteral("Company Name")},
        {QStringLiteral("line1"), QStringLiteral("Street Address, Line 1")},
        {QStringLiteral("line2"), QStringLiteral("Street Address, Line 2")},
        {QStringLiteral("line3"), QStringLiteral("City, Postal Code")},
        {QStringLiteral("line4"), QStringLiteral("Tel: +00 000 000 000")},
        {QStringLiteral("line5"), QStringLiteral("Fax: +00 000 000 000")},
        {QStringLiteral("line6"), QStringLiteral("www.example.com")},
        {QStringLiteral("line7"), QStringLiteral("Company Registration No.: 00000000")},
    };
}

QString UsageReportWriter::reportFilePath(const QString &folder, const QString &productCode)
{
    // Folder and code are joined as given: folder "out" and code "AB" give
    // "out/AB_UsageReport.pdf".
    return folder + QLatin1Char('/') + productCode + kReportSuffix;
}

QString UsageReportWriter::headerBlock() const
{
    // The header is the deployment's text, not markup: a "&" in a company name stays a "&".
    QStringList lines;
    // The lines "line1" to "line7", joined by line breaks, follow the bold company name.
    for (int line = 1; line <= kHeaderLineCount; ++line)
        lines
            << PrintedText::cut(m_header.value(QStringLiteral("line%1").arg(line))).toHtmlEscaped();
    return kHeaderOpen + PrintedText::cut(m_header.value(kCompanyKey)).toHtmlEscaped() +
           kHeaderCompanyEnd + kHeaderLinesOpen + lines.join(kLineBreak) + kHeaderClose;
}

QString UsageReportWriter::subjectBlock() const
{
    // Without a subject the report has no subject paragraph at all.
    if (m_subject.isEmpty())
        return QString();
    return kSubjectTemplate.arg(PrintedText::cut(m_subject).toHtmlEscaped());
}

QString UsageReportWriter::subjectLine(const QString &productCode, const QDate &from,
                                       const QDate &to)
{
    const auto day = [](const QDate &date) { return date.toString(Qt::ISODate); };
    // A null date leaves that side of the period open; with both null the period covers everything
    // in the logs.
    const QString period = from.isNull() && to.isNull() ? QStringLiteral("everything in the logs")
                           : from.isNull()              ? QStringLiteral("up to %1").arg(day(to))
                           : to.isNull() ? QStringLiteral("from %1 on").arg(day(from))
                                         : QStringLiteral("%1 to %2").arg(day(from), day(to));
    bool fixed = false;
    // When SOURCE_DATE_EPOCH holds a whole number of seconds, that moment is the written time, so
    // repeated runs give identical text; otherwise the current local time is used.
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&fixed);
    const QDateTime written =
        fixed ? QDateTime::fromSecsSinceEpoch(epoch) : QDateTime::currentDateTime();
    return QStringLiteral("%1, %2, written %3")
        .arg(productCode, period, written.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

QString UsageReportWriter::html(const UsageTable &table) const
{
    return markup(table, true);
}

QString UsageReportWriter::markup(const UsageTable &table, bool withDataRows) const
{
    QStringList fragments;
    fragments << kBodyOpen << kArticleOpen << headerBlock() << kArticleClose << kDivOpen << kTitle
              << subjectBlock();
    for (auto entry = table.constBegin(); entry != table.constEnd(); ++entry) {
        // Product types with no rows get neither a heading nor a table.
        if (entry.value().isEmpty())
            continue;
        fragments << kProductTypeTemplate.arg(kProductTypePrefix +
                                              PrintedText::cut(entry.key()).toHtmlEscaped());
        fragments << kTableOpen;
        appendHeaderRow(fragments);
        // Without data rows each table holds only its header row.
        if (withDataRows) {
            for (const UsageRecord &record : entry.value())
                appendDataRow(fragments, rowTexts(record));
        }
        fragments << kTableClose;
    }
    fragments << kDivClose << kBodyClose;
    return fragments.join(QString());
}

bool UsageReportWriter::fillDocument(QTextDocument &document, const UsageTable &table) const
{
    // Nothing here is ever undone; the undo history would only cost memory.
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(ReportFonts::documentFont());
    // The quick path may refuse midway, so the document is cleared first to drop whatever it had
    // added before the full import.
    if (buildDocument(document, table))
        return true;
    // Texts the quick way cannot reproduce: the whole markup is imported instead.
    document.clear();
    QTextCursor(&document).insertHtml(ReportFonts::carried(html(table)));
    // The result tells the caller which path filled the document: false means the whole markup was
    // imported.
    return false;
}

QVector<UsageReportWriter::Stretch> UsageReportWriter::wholeReport(const UsageTable &table)
{
    QVector<Stretch> stretches;
    for (auto entry = table.constBegin(); entry != table.constEnd(); ++entry) {
        // One stretch per product type with rows, covering all of them and opening with its
        // heading; each points into table, which must outlive the stretches.
        if (!entry.value().isEmpty())
            stretches << Stretch{entry.key(), &entry.value(), 0, int(entry.value().size()), true};
    }
    return stretches;
}

QString UsageReportWriter::pieceMarkup(bool withHead, const QVector<Stretch> &stretches) const
{
    QStringList fragments{kBodyOpen};
    if (withHead)
        fragments << kArticleOpen << headerBlock() << kArticleClose;
    fragments << kDivOpen;
    if (withHead)
        fragments << kTitle << subjectBlock();
    for (const Stretch &stretch : stretches) {
        // Only an opening stretch gets the product-type heading; every stretch gets its own table
        // holding just the header row, which fillPiece() then fills with data rows.
        if (stretch.opening)
            fragments << kProductTypeTemplate.arg(
                kProductTypePrefix + PrintedText::cut(stretch.productType).toHtmlEscaped());
        fragments << kTableOpen;
        appendHeaderRow(fragments);
        fragments << kTableClose;
    }
    fragments << kDivClose << kBodyClose;
    return fragments.join(QString());
}

bool UsageReportWriter::fillPiece(QTextDocument &document, bool withHead,
                                  const QVector<Stretch> &stretches) const
{
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(ReportFonts::documentFont());
    // The frame, the product-type paragraphs and the header rows come from the markup itself;
    // the data rows are appended in the formats the same markup would give them.
    QTextCursor(&document).insertHtml(ReportFonts::carried(pieceMarkup(withHead, stretches)));
    ReportRowAppender &appender = rowAppender();
    if (!appender.isValid())
        return false;

    // Each stretch's table must be one child frame of the root, in stretch order; any other count
    // means the import laid the piece out otherwise, and the piece is refused.
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    if (frames.size() != stretches.size())
        return false;
    for (int next = 0; next < stretches.size(); ++next) {
        const Stretch &stretch = stretches.at(next);
        auto *section = qobject_cast<QTextTable *>(frames.at(next));
        QVector<QStringList> rows;
        rows.reserve(stretch.end - stretch.begin);
        for (int row = stretch.begin; row < stretch.end; ++row)
            rows << rowTexts(stretch.records->at(row));
        // A refused table ends the fill at once, leaving the document partly built.
        if (!section || !appender.append(section, rows))
            return false;
    }
    return true;
}

bool UsageReportWriter::buildDocument(QTextDocument &document, const UsageTable &table) const
{
    // The whole report as one piece, head included.
    return fillPiece(document, true, wholeReport(table));
}

ReportRowAppender &UsageReportWriter::rowAppender() const
{
    if (!m_appender) {
        // Created on first use and kept, so the sample import and the cache of imported cells
        // serve every later call on this writer. The row markup is a table with the header row and
        // one data row in the report's own templates, so the appender's last row carries exactly
        // the formats a report data row gets.
        m_appender =
            std::make_unique<ReportRowAppender>(columns().size(), [](const QStringList &texts) {
                QStringList fragments{kTableOpen};
                appendHeaderRow(fragments);
                appendDataRow(fragments, texts);
                fragments << kTableClose;
                return fragments.join(QString());
            });
    }
    return *m_appender;
}

bool UsageReportWriter::appendable(const QStringList &texts) const
{
    ReportRowAppender &appender = rowAppender();
    // An invalid appender answers false before any import is tried.
    return appender.isValid() && appender.appendable(texts);
}

QStringList UsageReportWriter::rowCellTexts(const UsageRecord &record) const
{
    return rowTexts(record);
}

bool UsageReportWriter::isPlain(const QString &text) const
{
    return ReportRowAppender::isPlain(text);
}

bool UsageReportWriter::print(StagedPdf &staged, const UsageTable &table,
                              const PagedDocumentPrinter::Progress &progress) const
{
    bool stopped = false;
    // Wraps the caller's progress so that a request to stop is remembered; without a progress
    // callback the printing never stops.
    const PagedDocumentPrinter::Progress heard = [&](int page, int pageCount, bool exact) {
        stopped = progress && !progress(page, pageCount, exact);
        return !stopped;
    };
    QPdfWriter printer(staged.device());
    setUp(printer);
    bool printed = false;
    SlicedReportPrinter pieces(*this, wholeReport(table));
    // The counters describe only the last print; the whole-document path leaves them at zero.
    m_piecesLaidOut = 0;
    m_steadyPagesPainted = 0;
    m_rowPagesPainted = 0;
    const bool toolkitOnly = SlicedReportPrinter::toolkitOnly();
    if (toolkitOnly)
        qCInfo(lcReportPages) << "PLINTHRA_TOOLKIT_PAGES is set: every page through the toolkit";
    // Sliced printing is tried unless the switch is set; when it is set, or prepare() fails, the
    // whole document is filled and printed by PagedDocumentPrinter instead.
    if (!toolkitOnly && pieces.prepare()) {
        printed = pieces.print(printer, heard) == SlicedReportPrinter::Printed;
        m_piecesLaidOut = pieces.piecesLaidOut();
        m_steadyPagesPainted = pieces.steadyPagesPainted();
        m_rowPagesPainted = pieces.rowPagesPainted();
    } else {
        QTextDocument document;
        fillDocument(document, table);
        printed = PagedDocumentPrinter::print(document, printer, heard);
    }
    // A stop asked for through progress is reported as a cancellation, not diagnosed as a file
    // failure.
    if (stopped)
        staged.fail(FileFailure(FileFailure::Cancelled));
    else if (!printed)
        staged.fail(FileFailure::diagnose(staged.target()));
    return printed && !stopped;
}

bool UsageReportWriter::writeReport(QString folder, QString productCode, const UsageTable &table,
                                    const PagedDocumentPrinter::Progress &progress,
                                    FileFailure *failure) const
{
    // Printed into a staged file first, so that the old report is replaced only by a complete
    // new one and a failure leaves it as it was.
    StagedPdf staged(reportFilePath(folder, productCode));
    // Each step runs only if the one before succeeded; on any failure, failure receives the staged
    // file's failure, and on success it receives an empty one.
    const bool written =
        staged.open() && print(staged, table, progress) && staged.prepare() && staged.commit();
    if (failure)
        *failure = written ? FileFailure() : staged.failure();
    return written;
}
