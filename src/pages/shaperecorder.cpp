/*
 * Acts as both a paint device and its paint engine, so a QPainter begun on it sends every draw
 * here. Rectangles, lines, paths and polygons are stored with the transform, pen, brush, brush
 * origin and hints current at that moment. Text items are stored with their device position, font
 * and pen colour. Ellipses, pixmaps and images are dropped and clear the complete flag, as does
 * any non-default composition mode, opacity or background mode. Static helpers then flatten
 * transforms, compare shape sets in a band, sort and subtract texts, and replay either list onto a
 * real painter.
 */
#include "shaperecorder.h"

#include "cullingpaintdevice.h"

#include "shapeindex.h"

#include <QTextItem>

#include <algorithm>

namespace {

// Overlap is strict: for a band from 100 to 200, bounds from 50 to 100 are left out and bounds
// from 150 to 250 are kept.
QVector<ShapeRecorder::Shape> inBand(const QVector<ShapeRecorder::Shape> &shapes, qreal top,
                                     qreal bottom)
{
    QVector<ShapeRecorder::Shape> kept;
    for (const ShapeRecorder::Shape &shape : shapes) {
        const QRectF bounds = shape.bounds();
        if (bounds.bottom() > top && bounds.top() < bottom)
            kept << shape;
    }
    return kept;
}

} // namespace

bool ShapeRecorder::Text::operator==(const Text &other) const
{
    // Positions are compared exactly, with no tolerance.
    return position == other.position && text == other.text && font == other.font &&
           color == other.color;
}

bool ShapeRecorder::Shape::operator==(const Shape &other) const
{
    // Members a kind does not use stay default-constructed from shape(), so they compare equal
    // between shapes of the same kind.
    return kind == other.kind && rects == other.rects && transform == other.transform &&
           pen == other.pen && brush == other.brush && brushOrigin == other.brushOrigin &&
           hints == other.hints && lines == other.lines && path == other.path &&
           polygon == other.polygon && mode == other.mode;
}

QRectF ShapeRecorder::Shape::bounds() const
{
    // A shape with no rectangles or lines gives a null rectangle.
    QRectF all;
    switch (kind) {
    case Rects:
        for (const QRectF &rect : rects)
            all = all.isNull() ? rect : all.united(rect);
        break;
    case Lines:
        for (const QLineF &line : lines)
            all = all.united(QRectF(line.p1(), line.p2()).normalized());
        break;
    case Path:
        all = path.boundingRect();
        break;
    case Polygon:
        all = polygon.boundingRect();
        break;
    }
    return all;
}

// Claiming every feature keeps QPainter from emulating features itself, so draws arrive here as
// the caller made them.
ShapeRecorder::ShapeRecorder(const QPaintDevice &like)
    : QPaintEngine(QPaintEngine::AllFeatures), m_like(like)
{
}

QPaintEngine *ShapeRecorder::paintEngine() const
{
    // The device and the engine are the same object.
    return const_cast<ShapeRecorder *>(this);
}

bool ShapeRecorder::begin(QPaintDevice *)
{
    // Only the paint state is reset; recorded shapes, texts and the complete flag carry over
    // across begin() calls.
    m_state = PaintState();
    return true;
}

bool ShapeRecorder::end()
{
    return true;
}

QPaintEngine::Type ShapeRecorder::type() const
{
    return QPaintEngine::User;
}

void ShapeRecorder::updateState(const QPaintEngineState &state)
{
    // The flag is only ever cleared here, so a single incompatible state anywhere marks the whole
    // recording incomplete.
    m_state.take(state);
    // Anything else would change how a shape shows.
    m_complete = m_complete && m_state.compositionMode == QPainter::CompositionMode_SourceOver &&
                 m_state.opacity == 1.0 && m_state.backgroundMode == Qt::TransparentMode;
}

ShapeRecorder::Shape ShapeRecorder::shape(Shape::Kind kind) const
{
    Shape kept;
    kept.kind = kind;
    // The state is snapshotted at each draw, so later changes do not alter shapes already kept.
    kept.transform = m_state.transform;
    kept.pen = m_state.pen;
    kept.brush = m_state.brush;
    kept.brushOrigin = m_state.brushOrigin;
    kept.hints = m_state.hints;
    return kept;
}

void ShapeRecorder::drawRects(const QRectF *rects, int rectCount)
{
    Shape kept = shape(Shape::Rects);
    kept.rects = QVector<QRectF>(rects, rects + rectCount);
    m_shapes << kept;
}

void ShapeRecorder::drawLines(const QLineF *lines, int lineCount)
{
    Shape kept = shape(Shape::Lines);
    kept.lines = QVector<QLineF>(lines, lines + lineCount);
    m_shapes << kept;
}

void ShapeRecorder::drawPath(const QPainterPath &path)
{
    Shape kept = shape(Shape::Path);
    kept.path = path;
    m_shapes << kept;
}

void ShapeRecorder::drawPolygon(const QPointF *points, int pointCount, PolygonDrawMode mode)
{
    Shape kept = shape(Shape::Polygon);
    kept.polygon = QPolygonF(QVector<QPointF>(points, points + pointCount));
    // The mode decides, on replay, between a polyline, a convex polygon or a fill rule.
    kept.mode = mode;
    m_shapes << kept;
}

void ShapeRecorder::drawEllipse(const QRectF &)
{
    m_complete = false;
}

void ShapeRecorder::drawPixmap(const QRectF &, const QPixmap &, const QRectF &)
{
    m_complete = false;
}

void ShapeRecorder::drawTextItem(const QPointF &position, const QTextItem &textItem)
{
    // Unlike shapes, a text keeps no transform: its position is mapped to device coordinates now,
    // and its colour is the pen's.
    m_texts << Text{m_state.transform.map(position), textItem.text(), textItem.font(),
                    m_state.pen.color()};
}

void ShapeRecorder::drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &)
{
    m_complete = false;
}

void ShapeRecorder::drawImage(const QRectF &, const QImage &, const QRectF &,
                              Qt::ImageConversionFlags)
{
    m_complete = false;
}

QVector<ShapeRecorder::Shape> ShapeRecorder::withoutTransforms(const QVector<Shape> &shapes)
{
    QVector<Shape> moved;
    moved.reserve(shapes.size());
    for (Shape kept : shapes) {
        // One shape that is not rectangles, or whose transform does more than translate, empties
        // the whole result. A translation by (10,5) moves rectangle (0,0,20,10) to (10,5,20,10).
        if (kept.kind != Shape::Rects || kept.transform.type() > QTransform::TxTranslate)
            return {};
        for (QRectF &rect : kept.rects)
            rect = kept.transform.mapRect(rect);
        // Where a plain colour starts changes nothing drawn; a pattern's moves with the shape.
        if (kept.brush.style() == Qt::SolidPattern || kept.brush.style() == Qt::NoBrush)
            kept.brushOrigin = QPointF();
        else
            kept.brushOrigin = kept.transform.map(kept.brushOrigin);
        // The transform has now been applied to the rectangles, so it is reset to identity.
        kept.transform = QTransform();
        moved << kept;
    }
    return moved;
}

bool ShapeRecorder::sameShapes(const QVector<Shape> &one, const QVector<Shape> &other, qreal top,
                               qreal bottom)
{
    // Only shapes reaching into the band count. Each take() consumes its match, so duplicates must
    // occur equally often. For example, [A,A] against [A,B] has equal sizes, but the second take
    // fails.
    const QVector<Shape> ones = inBand(one, top, bottom);
    const QVector<Shape> others = inBand(other, top, bottom);
    if (ones.size() != others.size())
        return false;
    ShapeIndex index(others);
    return std::all_of(ones.cbegin(), ones.cend(),
                       [&](const Shape &shape) { return index.take(shape) >= 0; });
}

void ShapeRecorder::sortTexts(QVector<Text> &texts)
{
    // The order is by y, then x, then string. Texts equal in all three keep no defined order.
    std::sort(texts.begin(), texts.end(), [](const Text &one, const Text &other) {
        if (one.position.y() != other.position.y())
            return one.position.y() < other.position.y();
        if (one.position.x() != other.position.x())
            return one.position.x() < other.position.x();
        return one.text < other.text;
    });
}

QVector<ShapeRecorder::Text> ShapeRecorder::without(const QVector<Text> &all, QVector<Text> some)
{
    QVector<Text> left;
    for (const Text &text : all) {
        // Each match is removed from the local copy, so duplicates are taken away one for one: all
        // [A,A,B] without some [A] leaves [A,B].
        const int at = some.indexOf(text);
        if (at >= 0)
            some.remove(at);
        else
            left << text;
    }
    return left;
}

void ShapeRecorder::replay(QPainter &painter, const QVector<Text> &texts)
{
    // Saving and restoring keeps the caller's painter state unchanged after the replay.
    painter.save();
    for (const Text &text : texts) {
        // A font's hinting is not resolved against the painter's, yet it tells the text apart.
        QFont font = text.font;
        font.setHintingPreference(text.font.hintingPreference());
        painter.setFont(font);
        // Text is drawn with the pen, so the recorded colour goes there.
        painter.setPen(text.color);
        painter.drawText(text.position, text.text);
    }
    painter.restore();
}

void ShapeRecorder::replay(QPainter &painter, const QVector<Shape> &shapes)
{
    painter.save();
    for (const Shape &kept : shapes) {
        // The recorded transform replaces the painter's own, so each shape lands where it was
        // recorded.
        painter.setTransform(kept.transform);
        painter.setPen(kept.pen);
        painter.setBrush(kept.brush);
        painter.setBrushOrigin(kept.brushOrigin);
        // All hints are cleared first, so hints left from an earlier shape do not carry over.
        painter.setRenderHints(~QPainter::RenderHints(), false);
        painter.setRenderHints(kept.hints, true);
        switch (kept.kind) {
        case Shape::Rects:
            painter.drawRects(kept.rects.constData(), kept.rects.size());
            break;
        case Shape::Lines:
            painter.drawLines(kept.lines.constData(), kept.lines.size());
            break;
        case Shape::Path:
            painter.drawPath(kept.path);
            break;
        case Shape::Polygon:
            switch (kept.mode) {
            case PolylineMode:
                painter.drawPolyline(kept.polygon);
                break;
            case ConvexMode:
                painter.drawConvexPolygon(kept.polygon);
                break;
            case OddEvenMode:
                painter.drawPolygon(kept.polygon, Qt::OddEvenFill);
                break;
            case WindingMode:
                painter.drawPolygon(kept.polygon, Qt::WindingFill);
                break;
            }
            break;
        }
    }
    painter.restore();
}

int ShapeRecorder::metric(PaintDeviceMetric metric) const
{
    // Measuring like the imitated device keeps text layout on the recorder the same as on that
    // device.
    return CullingPaintDevice::metricOf(m_like, metric);
}
