/*
 * Finds, in a document laid out in pages, the third page of a table of copied rows, records what
 * the toolkit draws for it, and checks that replaying those shapes plus each row's own text
 * layouts gives the same drawing. make runs the steps in order. steadyRows picks page 3's rows
 * from pageStarts, and placeTexts fills m_origins. The page is then drawn into a ShapeRecorder,
 * keepPageTexts keeps the texts outside the rows, and drawsAsTheToolkit compares the two drawings.
 * splitRows finally tries to part the shapes into a RowTemplate and the page's own shapes.
 * rowsPerPage is m_origins' size, so placeTexts must run before any paint.
 */
#include "steadypage.h"

#include "celltextlayouts.h"
#include "pageddocumentprinter.h"
#include "shapeindex.h"
#include "spacerrow.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A row's top is read from the block at its first cursor position.
QTextBlock cellBlock(QTextTable *table, int row, int column)
{
    return table->cellAt(row, column).firstCursorPosition().block();
}

// The rows that start pages, by page index (from 0); the first row that does for each.
std::map<int, int> pageStarts(QTextDocument &document, QTextTable *table, qreal pageHeight,
                              qreal rowTop)
{
    std::map<int, int> starts;
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (int row = SpacerRow::firstDataRow(*table); row < table->rows(); ++row) {
        const qreal top = layout->blockBoundingRect(cellBlock(table, row, 0)).top();
        // With pageHeight 1000 and a top of 2040, index is 2, and the row starts page 2 only when
        // 2040 - 2000 equals rowTop within 0.01. Page 0 is never counted, and emplace keeps the
        // first row found for each page.
        const int index = int(std::floor(top / pageHeight));
        if (index >= 1 && std::abs(top - index * pageHeight - rowTop) < 0.01)
            starts.emplace(index, row);
    }
    return starts;
}

// Whether block holds the lines layout holds, placed alike.
bool sameLines(const QTextLayout *block, const QTextLayout &layout)
{
    // A missing layout counts as unlike. Lines compare by their position in the layout and by
    // their text length.
    if (!block || block->lineCount() != layout.lineCount())
        return false;
    for (int line = 0; line < layout.lineCount(); ++line) {
        if (block->lineAt(line).position() != layout.lineAt(line).position() ||
            block->lineAt(line).textLength() != layout.lineAt(line).textLength())
            return false;
    }
    return true;
}

// A shape straddling a bound is within neither side.
bool within(const ShapeRecorder::Shape &shape, qreal top, qreal bottom)
{
    const QRectF bounds = shape.bounds();
    return bounds.top() >= top && bounds.bottom() <= bottom;
}

} // namespace

std::unique_ptr<SteadyPage> SteadyPage::make(QTextDocument &document,
                                             const PagedDocumentPrinter &pages, qreal rowTop,
                                             const QStringList &texts, const QVector<int> &shape,
                                             CellTextLayouts &layouts, Miss *miss, QString *refusal)
{
    *miss = Miss::NotDrawnAlike;
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    QTextTable *table = frames.size() == 1 ? qobject_cast<QTextTable *>(frames.first()) : nullptr;
    if (!table || table->columns() != layouts.columnCount() ||
        texts.size() != layouts.columnCount()) {
        *refusal = QStringLiteral("not one table of the row's columns");
        return nullptr;
    }
    int first = 0;
    int rows = 0;
    bool tooShort = false;
    if (!steadyRows(document, table, pages.pageHeight(), rowTop, &first, &rows, &tooShort)) {
        *miss = tooShort ? Miss::TooFewCopies : Miss::NoWholeRowStarts;
        *refusal = QStringLiteral("pages 2 to 4 do not start with a row at %1 below their tops "
                                  "and hold alike many rows")
                       .arg(rowTop);
        return nullptr;
    }

    std::unique_ptr<SteadyPage> page(new SteadyPage);
    page->m_pageNumberFont = document.defaultFont();
    if (!page->placeTexts(document, table, first, rows, pages.pageHeight(), texts, layouts)) {
        *refusal = QStringLiteral("the toolkit broke a cell's text into other lines");
        return nullptr;
    }
    ShapeRecorder toolkit(pages.device());
    QPainter painter(&toolkit);
    // This must be the page placeTexts measured from 2 * pageHeight, or drawsAsTheToolkit finds
    // the texts misplaced.
    pages.drawPage(painter, document, 3);
    painter.end();
    if (!toolkit.isComplete()) {
        *refusal = QStringLiteral("the toolkit drew a picture or an ellipse");
        return nullptr;
    }
    page->m_shapes = toolkit.shapes();
    // Needs m_shapes and m_origins set, and must come before drawsAsTheToolkit, whose paint
    // replays m_pageTexts.
    page->keepPageTexts(toolkit, texts, pages.device(), layouts);
    if (!page->drawsAsTheToolkit(toolkit, texts, pages.device(), layouts, refusal))
        return nullptr;
    // A page whose shapes do not part into rows is still returned for whole pages; only its
    // template is reset to an invalid one.
    if (!page->splitRows(pages.pageHeight(), shape))
        page->m_row = RowTemplate();
    return page;
}

bool SteadyPage::splitRows(qreal pageHeight, const QVector<int> &shape)
{
    const int rows = rowsPerPage();
    const QVector<ShapeRecorder::Shape> shapes = ShapeRecorder::withoutTransforms(m_shapes);
    // Three rows at least: the template is the second row's box, which ends at the third row's
    // top.
    if (rows < 3 || shapes.isEmpty())
        return false;
    QVector<qreal> tops;
    for (const QVector<QPointF> &origins : qAsConst(m_origins))
        tops << origins.first().y();

    // The row's box starts above its text by the inset that puts the most shapes in the box of
    // the second row: one unit off, the box loses the rules along its sides.
    const qreal pitch = tops.at(1) - tops.at(0);
    qreal inset = -1;
    int most = 0;
    for (const ShapeRecorder::Shape &kept : shapes) {
        // Each shape's top gives a candidate inset above tops[1]. With tops 100, 130, 160 and a
        // rule at 128, the candidate is 2 (under half the pitch of 30), and the box 128 to 158
        // counts the shapes wholly inside it. The most shapes wins, and the first candidate wins a
        // tie.
        const qreal candidate = tops.at(1) - kept.bounds().top();
        if (candidate < 0 || candidate >= pitch / 2 || candidate == inset)
            continue;
        const int count = int(std::count_if(shapes.cbegin(), shapes.cend(), [&](const auto &one) {
            return within(one, tops.at(1) - candidate, tops.at(2) - candidate);
        }));
        if (count > most) {
            most = count;
            inset = candidate;
        }
    }
    // No shape starts within half a pitch above the second row's text.
    if (inset < 0)
        return false;
    QVector<ShapeRecorder::Shape> second;
    for (const ShapeRecorder::Shape &kept : shapes) {
        if (within(kept, tops.at(1) - inset, tops.at(2) - inset))
            second << kept;
    }
    m_row = RowTemplate(second, tops.at(1) - inset, tops.at(2) - inset, m_origins.at(1), shape);
    if (!m_row.isValid())
        return false;
    return takeRows(shapes, tops, inset, pageHeight);
}

bool SteadyPage::takeRows(const QVector<ShapeRecorder::Shape> &shapes, const QVector<qreal> &tops,
                          qreal inset, qreal pageHeight)
{
    ShapeIndex index(shapes);
    // Every row is the template's where the template puts it; the last reaches further down.
    for (int row = 0; row < tops.size(); ++row) {
        const bool last = row + 1 == tops.size();
        // A row's box ends where the next one's starts. The last row's bottom comes from
        // findBottom instead, so 0 is only a placeholder.
        qreal bottom = last ? 0 : tops.at(row + 1) - inset;
        if (last && !m_row.findBottom(shapes, tops.at(row), &bottom))
            return false;
        // The template, moved to this row's top, must give the origins placeTexts measured.
        if (m_row.textOrigins(tops.at(row)) != m_origins.at(row))
            return false;
        QVector<ShapeRecorder::Shape> expected;
        m_row.appendShapes(&expected, tops.at(row), bottom);
        for (const ShapeRecorder::Shape &wanted : qAsConst(expected)) {
            // Taking from the index lets a shape match only one row, and any shape not found
            // rejects the split.
            if (index.take(wanted) < 0)
                return false;
        }
        if (last)
            m_lastRowBottom = bottom;
    }
    for (int at = 0; at < shapes.size(); ++at) {
        const QRectF bounds = shapes.at(at).bounds();
        // Shapes left untaken that reach into the page's height are the page's own; those wholly
        // outside it are dropped.
        if (!index.isTaken(at) && bounds.bottom() > 0 && bounds.top() < pageHeight)
            m_pageShapes << shapes.at(at);
    }
    return true;
}

bool SteadyPage::steadyRows(QTextDocument &document, QTextTable *table, qreal pageHeight,
                            qreal rowTop, int *first, int *rows, bool *tooShort)
{
    const std::map<int, int> starts = pageStarts(document, table, pageHeight, rowTop);
    // Page 3 is the steady one: full pages before and after it.
    const auto second = starts.find(1);
    const auto third = starts.find(2);
    const auto fourth = starts.find(3);
    if (second == starts.end() || third == starts.end() || fourth == starts.end()) {
        // More copies help only when these ran out before a fifth page.
        const QTextBlock last = cellBlock(table, table->rows() - 1, 0);
        *tooShort = document.documentLayout()->blockBoundingRect(last).top() < 4 * pageHeight;
        return false;
    }
    *first = third->second;
    *rows = fourth->second - third->second;
    // With page starts at rows 10, 25 and 40, pages 3 and 2 each hold 15 rows.
    return *rows >= 1 && third->second - second->second == *rows;
}

bool SteadyPage::placeTexts(QTextDocument &document, QTextTable *table, int first, int rows,
                            qreal pageHeight, const QStringList &texts, CellTextLayouts &layouts)
{
    // Origins are kept relative to page 3's top, which is index 2 from 0, so paint draws in the
    // page's own coordinates.
    const QPointF pageTop(0, 2 * pageHeight);
    for (int row = 0; row < rows; ++row) {
        QVector<QPointF> origins;
        for (int column = 0; column < texts.size(); ++column) {
            const QTextBlock block = cellBlock(table, first + row, column);
            if (!sameLines(block.layout(), layouts.layout(column, texts.at(column))))
                return false;
            // A cell's lines start at the left of its block, so the block's bounds start where
            // its layout is drawn.
            origins << document.documentLayout()->blockBoundingRect(block).topLeft() - pageTop;
        }
        m_origins << origins;
    }
    return true;
}

bool SteadyPage::drawsAsTheToolkit(const ShapeRecorder &toolkit, const QStringList &texts,
                                   const QPaintDevice &device, CellTextLayouts &layouts,
                                   QString *refusal) const
{
    ShapeRecorder own(device);
    QPainter painter(&own);
    // One copy of texts per row, drawn on a fresh recorder of the same device.
    paint(painter, QVector<QStringList>(rowsPerPage(), texts), layouts);
    painter.end();
    // Shapes keep their order: a rule drawn before a background would be hidden by it.
    if (!own.isComplete() || own.shapes() != toolkit.shapes()) {
        *refusal = QStringLiteral("its drawing does not give the toolkit's shapes");
        return false;
    }
    QVector<ShapeRecorder::Text> expected = toolkit.texts();
    QVector<ShapeRecorder::Text> actual = own.texts();
    // Texts are sorted before comparing, so only their set and places count, unlike the shapes,
    // whose order is compared.
    ShapeRecorder::sortTexts(expected);
    ShapeRecorder::sortTexts(actual);
    if (actual != expected) {
        *refusal = QStringLiteral("its texts are not the toolkit's, or not at its places");
        return false;
    }
    return true;
}

void SteadyPage::keepPageTexts(const ShapeRecorder &toolkit, const QStringList &texts,
                               const QPaintDevice &device, CellTextLayouts &layouts)
{
    // Cleared first, so the paint below draws only shapes and rows, leaving the rows' texts to be
    // taken from the toolkit's.
    m_pageTexts.clear();
    ShapeRecorder rows(device);
    QPainter painter(&rows);
    paint(painter, QVector<QStringList>(rowsPerPage(), texts), layouts);
    painter.end();
    m_pageTexts = ShapeRecorder::without(toolkit.texts(), rows.texts());
}

void SteadyPage::paint(QPainter &painter, const QVector<QStringList> &rows,
                       CellTextLayouts &layouts) const
{
    // Order is shapes, then page texts, then row texts. The black pen is set between save and
    // restore, so the caller's pen comes back afterwards.
    ShapeRecorder::replay(painter, m_shapes);
    ShapeRecorder::replay(painter, m_pageTexts);
    painter.save();
    // Black text, as the document is drawn: it is paper.
    painter.setPen(QColor(Qt::black));
    for (int row = 0; row < m_origins.size(); ++row) {
        const QVector<QPointF> &origins = m_origins.at(row);
        const QStringList &texts = rows.at(row);
        for (int column = 0; column < origins.size(); ++column)
            layouts.layout(column, texts.at(column)).draw(&painter, origins.at(column));
    }
    painter.restore();
}
