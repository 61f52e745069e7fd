/*
 * Records one table row's untransformed rectangles and its cells' text start points, so the row
 * can be drawn again at another height on a page. The constructor stores each text origin relative
 * to the first text's top. keep() then stores every rectangle edge as an offset from whichever of
 * the row's top or bottom is nearer. The box height and each cell's line metrics are kept in 64ths
 * of a unit. appendShapes() and textOrigins() place a copy from a new text top and box bottom, and
 * findBottom() finds how far a drawn row's stretched box reached.
 */
#include "rowtemplate.h"

#include <QtMath>

#include <algorithm>

RowTemplate::RowTemplate(const QVector<ShapeRecorder::Shape> &shapes, qreal top, qreal bottom,
                         const QVector<QPointF> &textOrigins, const QVector<int> &shape)
{
    // With no text origins the template stays default, so isValid() is false.
    if (textOrigins.isEmpty())
        return;
    const qreal textTop = textOrigins.first().y();
    // For example, a box top of 100 and a first text at 112 give an inset of 12, which
    // appendShapes() and findBottom() subtract again to recover the box top.
    m_textInset = textTop - top;
    for (const QPointF &origin : textOrigins)
        m_textOffsets << origin - QPointF(0, textTop);
    if (!keep(shapes, top, bottom))
        return;
    // A box 20.5 units tall gives 1312.
    m_pitch64 = qRound64((bottom - top) * 64);
    // The template is valid only when at least one cell of the shape has a first line.
    m_valid = firstLine64(shape) >= 0;
    m_lines = cellLines(shape);
    // A cell's depth is the sum of its lines' advances. For cells advancing 640+640 and 640 in a
    // pitch of 1600, the tallest is 1280 and the overhead is 320.
    qint64 tallest = 0;
    for (const QVector<Line> &cell : qAsConst(m_lines)) {
        qint64 depth = 0;
        for (const Line &line : cell)
            depth += line.advance64;
        tallest = std::max(tallest, depth);
    }
    m_overhead64 = m_pitch64 - tallest;
}

RowTemplate RowTemplate::outline(const QVector<ShapeRecorder::Shape> &shapes, qreal top,
                                 qreal bottom)
{
    RowTemplate made;
    // An outline has no text offsets and no lines, and is valid exactly when keep() accepts every
    // shape.
    made.m_valid = made.keep(shapes, top, bottom);
    made.m_pitch64 = qRound64((bottom - top) * 64);
    return made;
}

bool RowTemplate::keep(const QVector<ShapeRecorder::Shape> &shapes, qreal top, qreal bottom)
{
    for (const ShapeRecorder::Shape &kept : shapes) {
        // A single path, line set or transformed shape rejects the whole row.
        if (kept.kind != ShapeRecorder::Shape::Rects || !kept.transform.isIdentity())
            return false;
        QVector<Box> boxes;
        for (const QRectF &rect : kept.rects)
            boxes << Box{rect.left(), rect.right(), edge(rect.top(), top, bottom),
                         edge(rect.bottom(), top, bottom)};
        m_shapes << kept;
        m_boxes << boxes;
    }
    return true;
}

QVector<QVector<RowTemplate::Line>> RowTemplate::cellLines(const QVector<int> &shape)
{
    // The shape holds, for each cell, its direction, its line count and then each line's
    // advance and height.
    QVector<QVector<Line>> cells;
    // Each cell starts with two header entries, of which only the count at at + 1 is read. For
    // {0,2, 640,700, 640,700, 0,1, 640,700}, this yields two cells of two lines and one line. A
    // truncated vector ends the last cell early.
    for (int at = 0; at + 1 < shape.size();) {
        const int count = shape.at(at + 1);
        at += 2;
        QVector<Line> lines;
        for (int line = 0; line < count && at + 1 < shape.size(); ++line, at += 2)
            lines << Line{shape.at(at), shape.at(at + 1)};
        cells << lines;
    }
    return cells;
}

qint64 RowTemplate::firstLine64(const QVector<int> &shape)
{
    qint64 least = -1;
    for (const QVector<Line> &cell : cellLines(shape)) {
        // Cells with no lines are skipped, so the result stays -1 only when every cell is empty.
        if (!cell.isEmpty() && (least < 0 || cell.first().height64 < least))
            least = cell.first().height64;
    }
    return least;
}

RowTemplate::Edge RowTemplate::edge(qreal y, qreal top, qreal bottom)
{
    // Ties go to the top. With top 0 and bottom 30, y=5 gives {5, from top}, y=28 gives {-2, from
    // bottom}, and y=15 gives {15, from top}.
    return y - top <= bottom - y ? Edge{y - top, false} : Edge{y - bottom, true};
}

ShapeRecorder::Shape RowTemplate::shapeAt(int index, qreal top, qreal bottom) const
{
    // Pen, brush and the other state come from the kept copy, and only the rectangles are moved.
    // This relies on keep() having made one box per rectangle.
    ShapeRecorder::Shape placed = m_shapes.at(index);
    const QVector<Box> &boxes = m_boxes.at(index);
    for (int i = 0; i < boxes.size(); ++i) {
        const Box &box = boxes.at(i);
        placed.rects[i] = QRectF(QPointF(box.left, box.top.at(top, bottom)),
                                 QPointF(box.right, box.bottom.at(top, bottom)));
    }
    return placed;
}

void RowTemplate::appendShapes(QVector<ShapeRecorder::Shape> *shapes, qreal textTop,
                               qreal bottom) const
{
    const qreal top = textTop - m_textInset;
    for (int index = 0; index < m_shapes.size(); ++index)
        *shapes << shapeAt(index, top, bottom);
}

QVector<QPointF> RowTemplate::textOrigins(qreal textTop) const
{
    QVector<QPointF> origins;
    origins.reserve(m_textOffsets.size());
    for (const QPointF &offset : m_textOffsets)
        origins << offset + QPointF(0, textTop);
    return origins;
}

bool RowTemplate::findBottom(const QVector<ShapeRecorder::Shape> &shapes, qreal textTop,
                             qreal *bottom) const
{
    const qreal top = textTop - m_textInset;
    for (int index = 0; index < m_shapes.size(); ++index) {
        const QVector<Box> &boxes = m_boxes.at(index);
        // Only a single rectangle pinned to the row's top and bottom stretches with the row, so
        // only it can reveal the bottom.
        if (boxes.size() != 1 || !boxes.first().bottom.fromBottom || boxes.first().top.fromBottom)
            continue;
        // Anything like it but for its bottom tells where the bottom is.
        const ShapeRecorder::Shape wanted = shapeAt(index, top, top + m_pitch64 / 64.0);
        for (const ShapeRecorder::Shape &kept : shapes) {
            // The match may be any height, as long as its bottom lies below its top.
            if (kept.kind != wanted.kind || kept.rects.size() != 1 || kept.pen != wanted.pen ||
                kept.brush != wanted.brush || kept.transform != wanted.transform)
                continue;
            const QRectF &rect = kept.rects.first();
            const QRectF &like = wanted.rects.first();
            if (rect.left() == like.left() && rect.right() == like.right() &&
                rect.top() == like.top() && rect.bottom() > like.top()) {
                *bottom = rect.bottom() - boxes.first().bottom.offset;
                return true;
            }
        }
    }
    return false;
}
