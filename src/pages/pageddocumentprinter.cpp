/*
 * Prints a QTextDocument page by page. It draws through a painter on a CullingPaintDevice that
 * forwards to a painter on the printer, so shapes outside each page's clip are dropped before they
 * reach the printer. The constructor opens both painters, and layOut sizes the document to the
 * printer's page and moves headings down to their tables. printPage draws one page and its number,
 * starting a new printer page for every page after the first, and finish ends both painters and
 * reports any failure. print runs these steps in that order for a whole document.
 */
#include "pageddocumentprinter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QMarginsF>
#include <QPagedPaintDevice>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// The margins, in millimetres, that printing gives a printer that has none.
const qreal kDefaultPrinterMargin = 2.0;
// The document's own margin on every side of a page, in centimetres.
const qreal kPageMarginCm = 2.0;

// Only a layout with all four margins exactly zero gets the default; a printer with any margin set
// keeps all of its margins.
void giveMargins(QPagedPaintDevice &printer)
{
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    if (margins.left() == 0. && margins.right() == 0. && margins.top() == 0. &&
        margins.bottom() == 0.) {
        printer.setPageMargins(QMarginsF(kDefaultPrinterMargin, kDefaultPrinterMargin,
                                         kDefaultPrinterMargin, kDefaultPrinterMargin),
                               QPageLayout::Millimeter);
    }
}

} // namespace

PagedDocumentPrinter::PagedDocumentPrinter(QPagedPaintDevice &printer) : m_printer(printer)
{
    giveMargins(printer);
    // On failure the remaining members stay unset and isActive is false, which print checks before
    // anything else.
    if (!m_target.begin(&printer))
        return;
    const int dpiY = printer.logicalDpiY();
    // The document margin in device pixels: at 600 dpi, 2 cm is 2 / 2.54 * 600 = 472.4, truncated
    // to 472.
    m_margin = int((kPageMarginCm / 2.54) * dpiY);
    m_body = QRectF(0, 0, printer.width(), printer.height());
    // The culling device is built on the already active target painter, and m_painter begins on
    // it, so everything m_painter draws passes through the culling engine.
    m_culling = std::make_unique<CullingPaintDevice>(&m_target);
    m_painter.begin(m_culling.get());
}

// Ends the painters in the reverse order of their begins, unless finish has ended them already.
PagedDocumentPrinter::~PagedDocumentPrinter()
{
    if (m_painter.isActive())
        m_painter.end();
    if (m_target.isActive())
        m_target.end();
}

bool PagedDocumentPrinter::isActive() const
{
    return m_target.isActive() && m_painter.isActive();
}

void PagedDocumentPrinter::layOut(QTextDocument &document) const
{
    // A null page size keeps the layout from running before it knows its paint device.
    document.setPageSize(QSizeF(0, 0));
    // Fonts are measured at the printer's resolution, so line heights match what is printed.
    document.documentLayout()->setPaintDevice(&m_printer);
    QTextFrameFormat rootFormat = document.rootFrame()->frameFormat();
    rootFormat.setMargin(m_margin);
    document.rootFrame()->setFrameFormat(rootFormat);
    // Setting the real size lays the document out, now with the printer's metrics and the margin.
    document.setPageSize(m_body.size());
    // Must come after the layout, since it reads the positions of laid-out blocks.
    keepHeadingsWithTables(document);
}

// Walks the root frame's top-level items and remembers the last plain block. When a table follows
// that block directly and the table's first cell lies on a later page, the block is made to start
// a new page. With a page height of 1000, a heading at y 950 is on page 0 and a table starting at
// 1020 is on page 1, so the heading gets a page break before it.
void PagedDocumentPrinter::keepHeadingsWithTables(QTextDocument &document)
{
    const qreal pageHeight = document.pageSize().height();
    // With no page height there are no pages to compare, and pageOf would divide by zero.
    if (pageHeight <= 0)
        return;
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    const auto pageOf = [&](const QTextBlock &block) {
        return int(layout->blockBoundingRect(block).top() / pageHeight);
    };
    QTextBlock heading;
    for (auto at = document.rootFrame()->begin(); !at.atEnd(); ++at) {
        auto *table = qobject_cast<QTextTable *>(at.currentFrame());
        // A null frame means the iterator stands on a block, which becomes the candidate heading.
        if (!at.currentFrame()) {
            heading = at.currentBlock();
            continue;
        }
        // The toolkit moves a table whose header and first row do not fit to the next page;
        // the heading above it goes along, changing where everything below it lies.
        if (table && heading.isValid() && heading.length() > 1 &&
            pageOf(heading) < pageOf(table->cellAt(0, 0).firstCursorPosition().block())) {
            QTextBlockFormat format;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(heading).mergeBlockFormat(format);
        }
        // Any frame, table or not, ends the candidate, so only a block directly above a table is
        // moved.
        heading = QTextBlock();
    }
}

bool PagedDocumentPrinter::printPage(QTextDocument &document, int page, int number)
{
    // page chooses which document page is drawn and number is the label printed on it; print
    // passes the same value for both.
    return paintPage(number, document.defaultFont(),
                     [&](QPainter &painter) { drawPage(painter, document, page); });
}

void PagedDocumentPrinter::drawPage(QPainter &painter, QTextDocument &document, int page) const
{
    painter.save();
    // Shifts the document up so that this page's slice lands at the top of the body: page 3 with a
    // body height of 1000 draws from document y 2000.
    painter.translate(m_body.left(), m_body.top() - (page - 1) * m_body.height());
    const QRectF view(0, (page - 1) * m_body.height(), m_body.width(), m_body.height());
    QAbstractTextDocumentLayout::PaintContext context;
    // Clipping to the slice is what lets the culling engine drop the shapes that belong to other
    // pages.
    painter.setClipRect(view);
    context.clip = view;
    // Black text whatever the platform's palette says: it is paper.
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

bool PagedDocumentPrinter::paintPage(int number, const QFont &pageNumberFont,
                                     const std::function<void(QPainter &painter)> &content)
{
    // After one failed newPage, every later call fails at once, so no page is drawn onto the wrong
    // sheet. The first page needs no newPage, since beginning the target painter started it.
    if (m_failed || (m_printed > 0 && !m_printer.newPage())) {
        m_failed = true;
        return false;
    }
    ++m_printed;
    content(m_painter);

    const qreal dpiY = m_printer.logicalDpiY();
    // The number is right-aligned at the right margin, one ascent plus 5 points below the bottom
    // margin line: at 600 dpi, 5 points is 5 * 600 / 72 = 41.7 pixels.
    const QPointF pageNumberPosition(m_body.width() - m_margin,
                                     m_body.height() - m_margin +
                                         QFontMetrics(pageNumberFont, &m_printer).ascent() +
                                         5 * dpiY / 72.0);
    m_painter.save();
    m_painter.setFont(pageNumberFont);
    const QString pageString = QString::number(number);
    m_painter.drawText(
        qRound(pageNumberPosition.x() - m_painter.fontMetrics().horizontalAdvance(pageString)),
        qRound(pageNumberPosition.y() + m_body.top()), pageString);
    m_painter.restore();
    return true;
}

QPaintDevice &PagedDocumentPrinter::device() const
{
    return m_printer;
}

bool PagedDocumentPrinter::finish()
{
    if (m_painter.isActive())
        m_painter.end();
    // Ending the target is what completes the output. A target that is no longer active counts as
    // failure, and so does any failed newPage.
    const bool ended = m_target.isActive() && m_target.end();
    return ended && !m_failed;
}

int PagedDocumentPrinter::culledCount() const
{
    return m_culling ? m_culling->culledCount() : 0;
}

bool PagedDocumentPrinter::print(QTextDocument &document, QPagedPaintDevice &printer,
                                 const Progress &progress, int *culledShapes)
{
    PagedDocumentPrinter pages(printer);
    if (!pages.isActive())
        return false;
    pages.layOut(document);
    const int pageCount = document.pageCount();
    bool printed = true;
    // Asks progress before each page and stops at the first page for which progress or printing
    // returns false; finish and the culled count still run afterwards.
    for (int page = 1; page <= pageCount && printed; ++page)
        printed =
            (!progress || progress(page, pageCount, true)) && pages.printPage(document, page, page);
    const bool finished = pages.finish();
    if (culledShapes)
        *culledShapes = pages.culledCount();
    return finished && printed;
}
