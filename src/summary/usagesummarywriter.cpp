/*
 * Prints the usage summary as an A4 PDF, drawing with QPainter on a QPdfWriter. print draws the
 * header block, the period and the warnings, then calls drawProductType for each product type.
 * That lays out the type's count table, its key lines, the peak chart, the utilisation bars and
 * the week heat map, then its tables and a page of months. PageFlow holds the single vertical
 * cursor that every drawing step reads and advances, and it starts a new page, numbering the old
 * one, when the next piece does not fit. All text goes through placeText, which lays it out at the
 * font's design size and scales it down.
 */
#include "usagesummarywriter.h"

#include "printedtext.h"
#include "reportfonts.h"
#include "workingweek.h"

#include <QFile>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygonF>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// Device units per point: fine enough that nothing is placed on a coarse grid.
constexpr int kResolution = 720;
// At 720 device units per inch, one point is 10 units. Every length below is written in points
// times kUnit.
constexpr qreal kUnit = kResolution / 72.0;

const QColor kBlue(0x00, 0x70, 0xC0);
const QColor kPeakColour(0xE3, 0x6C, 0x09);
const QColor kGridColour(0xD0, 0xD0, 0xD0);
const QColor kRuleColour(0x40, 0x40, 0x40);
const QColor kWarningColour(0xB0, 0x20, 0x20);
constexpr int kMostWarningLength = 600;
const QString kSerif = ReportFonts::serif();
const QString kSans = ReportFonts::sans();
const QString kMomentFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// The header is read as "company", then "line1" to "line7".
const int kHeaderLineCount = 7;

// Spans longer than these are charted by week, and then by month.
constexpr int kMaxDailyDays = 16 * 7;

// The heights of the charts, kept small enough that a product type's figures and its three
// charts share one page: the page a manager puts on a slide.
constexpr qreal kDailyChartHeight = 120 * kUnit;
constexpr qreal kUtilisationHeight = 110 * kUnit;
constexpr qreal kWeekCellHeight = 10 * kUnit;
constexpr qreal kWeekHeight = 7 * kWeekCellHeight + 57 * kUnit;
// The figures above the charts: the heading, the table of counts and the four key lines.
constexpr qreal kFiguresHeight = 170 * kUnit;
// Spans of up to 112 days are charted by day, up to 732 by week, and longer ones by month (see
// bucketDays).
constexpr int kMaxWeeklyDays = 2 * 366;
// The chart of a product type's months, on a page of its own.
constexpr qreal kMonthChartHeight = 260 * kUnit;

// Every report font is unhinted, so glyph shapes and advances do not snap to the device grid.
QFont font(const QString &family, qreal points, bool bold = false)
{
    QFont result(family);
    result.setPointSizeF(points);
    result.setBold(bold);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

// Text laid out at its font's design size and scaled down into the box. At the size printed, a
// glyph's advance is rounded to 1/64 of a device pixel, and FreeType's builds round some glyphs
// differently, which moves a right-aligned line visibly; at one pixel per font unit every
// advance is a whole number and the same everywhere.
struct DesignFont
{
    QFont font;
    // Printed units per design unit.
    qreal scale;
};

DesignFont designFont(const QFont &printed, QPaintDevice *device)
{
    // The printed size in device pixels: a 10 pt font on the writer at 720 dpi is 100 pixels.
    const qreal pixels = printed.pointSizeF() * device->logicalDpiY() / 72.0;
    const qreal unitsPerEm = QRawFont::fromFont(printed).unitsPerEm();
    // A font whose raw font reports no units per em is taken as 2048. The scale is then the pixels
    // over em, for example 100 / 2048 for a 10 pt font.
    const int em = unitsPerEm > 0 ? qRound(unitsPerEm) : 2048;
    QFont design(printed);
    design.setPixelSize(em);
    return {design, pixels / em};
}

QTextOption placedOption(int flags)
{
    // Only the alignment bits of flags become the option's alignment. The wrap bits choose the
    // wrap mode, and TextWrapAnywhere wins over TextWordWrap.
    QTextOption option(Qt::Alignment(flags & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)));
    option.setWrapMode((flags & Qt::TextWrapAnywhere) ? QTextOption::WrapAtWordBoundaryOrAnywhere
                       : (flags & Qt::TextWordWrap)   ? QTextOption::WordWrap
                                                      : QTextOption::NoWrap);
    // Design metrics keep the advances unrounded while laying out, which the design-size font
    // relies on.
    option.setUseDesignMetrics(true);
    return option;
}

void placeText(QPainter &painter, const QRectF &box, int flags, const QString &text)
{
    const DesignFont design = designFont(painter.font(), painter.device());
    painter.save();
    painter.translate(box.topLeft());
    // The box is drawn in design units: its size is divided by the scale, so once the painter is
    // scaled the text fills the printed box exactly. restore undoes the translation, the scale and
    // the font.
    painter.scale(design.scale, design.scale);
    painter.setFont(design.font);
    painter.drawText(QRectF(0, 0, box.width() / design.scale, box.height() / design.scale), text,
                     placedOption(flags));
    painter.restore();
}

// The height placeText's lines take when text wraps within width.
qreal placedHeight(const QFont &printed, QPaintDevice *device, qreal width, int flags,
                   const QString &text)
{
    const DesignFont design = designFont(printed, device);
    QTextLayout layout(text, design.font);
    layout.setTextOption(placedOption(flags));
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line is as wide as width in design units, matching the box placeText draws into.
        // The summed heights are scaled back to printed units.
        line.setLineWidth(width / design.scale);
        height += line.height();
    }
    layout.endLayout();
    return height * design.scale;
}

QString hoursText(qint64 seconds)
{
    // Seconds as hours with one decimal: 5400 gives "1.5".
    return QString::number(double(seconds) / 3600.0, 'f', 1);
}

QString momentText(const QDateTime &moment)
{
    return moment.isValid() ? moment.toString(kMomentFormat) : QString();
}

// One bar of a chart: the first day it stands for and the highest day peak in it.
struct Bucket
{
    QDate first;
    int peak = 0;
};

// Lays out text from top to bottom, starting a new page when the next piece does not fit.
class PageFlow
{
public:
    // The width and the bottom come from the layout's paint rectangle at the report's resolution,
    // so y counts from the top margin. The 18 points at the foot are kept for the page number.
    PageFlow(QPdfWriter &writer, QPainter &painter)
        : m_writer(writer), m_painter(painter),
          m_width(writer.pageLayout().paintRectPixels(kResolution).width()),
          m_bottom(writer.pageLayout().paintRectPixels(kResolution).height() - 18 * kUnit)
    {
    }

    qreal width() const { return m_width; }
    qreal y() const { return m_y; }
    void advance(qreal height) { m_y += height; }
    bool failed() const { return m_failed; }

    // Starts a new page unless this one is still empty.
    void startPage()
    {
        // y above zero means something has been placed. Asking for one unit more than the room
        // left forces a new page.
        if (m_y > 0)
            ensure(m_bottom + 1);
    }

    // Starts a new page unless height still fits on this one; true when a page was started.
    bool ensure(qreal height)
    {
        // A piece taller than a whole page is still drawn on an empty page, because y of zero
        // never starts another one.
        if (m_y + height <= m_bottom || m_y == 0)
            return false;
        finishPage();
        // A failed newPage is only recorded. Drawing goes on, and print reports the failure at the
        // end.
        if (!m_writer.newPage())
            m_failed = true;
        // The count moves on only after the old page has been numbered.
        ++m_page;
        m_y = 0;
        return true;
    }

    // The page number at the bottom right, as on the usage report.
    void finishPage()
    {
        m_painter.save();
        m_painter.setFont(font(kSerif, 9));
        m_painter.setPen(Qt::black);
        // The number sits in the strip kept below m_bottom, so nothing placed by the flow can
        // overlap it.
        const QRectF box(0, m_bottom + 4 * kUnit, m_width, 14 * kUnit);
        placeText(m_painter, box, Qt::AlignRight | Qt::AlignVCenter, QString::number(m_page));
        m_painter.restore();
    }

    // Text across the page, wrapped at words; returns its height.
    qreal paragraph(const QString &text, const QFont &lineFont, const QColor &colour)
    {
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        // The wrapped height is measured with the writer's metrics across the full width, in a box
        // tall enough that nothing is clipped while measuring.
        const qreal height = QFontMetricsF(lineFont, &m_writer)
                                 .boundingRect(QRectF(0, 0, m_width, 1e6), flags, text)
                                 .height();
        ensure(height);
        m_painter.setFont(lineFont);
        m_painter.setPen(colour);
        placeText(m_painter, QRectF(0, m_y, m_width, height), flags, text);
        m_y += height;
        return height;
    }

    // One line of text across the page; returns its height.
    qreal line(const QString &text, const QFont &lineFont, Qt::Alignment align = Qt::AlignLeft,
               const QColor &colour = Qt::black)
    {
        const qreal height = QFontMetricsF(lineFont, &m_writer).height();
        ensure(height);
        m_painter.setFont(lineFont);
        m_painter.setPen(colour);
        // The line is vertically centred within its font's height and passed through
        // PrintedText::cut. It is not wrapped.
        placeText(m_painter, QRectF(0, m_y, m_width, height), int(align | Qt::AlignVCenter),
                  PrintedText::cut(text));
        m_y += height;
        return height;
    }

private:
    QPdfWriter &m_writer;
    QPainter &m_painter;
    qreal m_width;
    qreal m_bottom;
    qreal m_y = 0;
    int m_page = 1;
    bool m_failed = false;
};

struct TableColumn
{
    QString title;
    // A relative width: the columns divide the page width in proportion to their shares, whatever
    // the shares add up to.
    qreal share;
    Qt::Alignment align;
    // Texts too long for the column take more lines rather than being cut short.
    bool wraps = false;
};

// A ruled table in the report's colours: a blue header row that repeats on every page.
void drawTable(PageFlow &flow, QPainter &painter, const QVector<TableColumn> &columns,
               const QVector<QStringList> &rows)
{
    const QFont headerFont = font(kSans, 8.5, true);
    const QFont cellFont = font(kSans, 8.5);
    const qreal rowHeight = 14 * kUnit;
    const qreal padding = 4 * kUnit;
    QVector<qreal> widths;
    qreal shares = 0;
    for (const TableColumn &column : columns)
        shares += column.share;
    // For example, shares of 2.6, 1.5 and 1.1 (5.2 in all) give half, about 29% and about 21% of
    // the width.
    for (const TableColumn &column : columns)
        widths << flow.width() * column.share / shares;

    const int wrapping = Qt::AlignTop | Qt::TextWrapAnywhere;
    // A row is one line high unless a text of a wrapping column needs more.
    auto heightOf = [&](const QStringList &texts) {
        qreal height = rowHeight;
        for (int i = 0; i < columns.size(); ++i) {
            const qreal inner = widths.at(i) - 2 * padding;
            const QString text = PrintedText::cut(texts.value(i));
            // Only a wrapping column whose text is wider than its inner width (the column less the
            // padding on both sides) is measured. The row takes the tallest such text plus top and
            // bottom padding, and is never less than one line high.
            if (columns.at(i).wraps &&
                QFontMetricsF(cellFont, painter.device()).horizontalAdvance(text) > inner)
                height = std::max(height,
                                  placedHeight(cellFont, painter.device(), inner, wrapping, text) +
                                      2 * padding);
        }
        return height;
    };
    auto drawRow = [&](const QStringList &texts, bool header, qreal height) {
        qreal x = 0;
        painter.setFont(header ? headerFont : cellFont);
        const QFontMetricsF metrics(painter.font(), painter.device());
        for (int i = 0; i < columns.size(); ++i) {
            const QRectF box(x, flow.y(), widths.at(i), height);
            if (header)
                painter.fillRect(box, kBlue);
            painter.setPen(QPen(Qt::black, 0.5 * kUnit));
            painter.drawRect(box);
            painter.setPen(header ? Qt::white : Qt::black);
            const QRectF inner = box.adjusted(padding, 0, -padding, 0);
            const QString text = PrintedText::cut(texts.value(i));
            // Wrapping text is drawn top-aligned inside the vertical padding, as heightOf measured
            // it. Header cells and every other text are elided with a trailing ellipsis to fit on
            // one line.
            if (!header && columns.at(i).wraps && metrics.horizontalAdvance(text) > inner.width())
                placeText(painter, inner.adjusted(0, padding, 0, -padding),
                          int(columns.at(i).align) | wrapping, text);
            else
                placeText(painter, inner, int(columns.at(i).align | Qt::AlignVCenter),
                          metrics.elidedText(text, Qt::ElideRight, inner.width()));
            x += widths.at(i);
        }
        flow.advance(height);
    };

    QStringList titles;
    for (const TableColumn &column : columns)
        titles << column.title;
    // Room for the header and one plain row is asked for together, so a header does not end a page
    // alone.
    flow.ensure(rowHeight * 2);
    drawRow(titles, true, rowHeight);
    for (const QStringList &row : rows) {
        const qreal height = heightOf(row);
        // When a row has to start a new page, the header is drawn again above it first.
        if (flow.ensure(height))
            drawRow(titles, true, rowHeight);
        drawRow(row, false, height);
    }
}

QVector<Bucket> buckets(const ProductTypeFigures &figures)
{
    QVector<Bucket> result;
    const int days = figures.dayPeaks.size();
    // The step is 1 for day bars, 7 for weeks and 0 for months, as bucketDays decides.
    const int step = UsageSummaryWriter::bucketDays(days);
    for (int index = 0; index < days; ++index) {
        const QDate day = figures.firstDay.addDays(index);
        // A new bar starts on the first day, and after that on every day when daily, on each
        // Monday when weekly, or on the first of each month when monthly. The first bar can
        // therefore hold a partial week or month.
        bool fresh = result.isEmpty();
        if (!fresh) {
            const QDate &first = result.constLast().first;
            if (step == 1)
                fresh = true;
            else if (step == 7)
                fresh = day.dayOfWeek() == 1;
            else
                fresh = day.day() == 1 && day != first;
        }
        if (fresh)
            result.append(Bucket{day, 0});
        // Each bar keeps the highest day peak among the days it holds.
        result.last().peak = std::max(result.last().peak, figures.dayPeaks.at(index));
    }
    return result;
}

// A tick step of 1, 2 or 5 times a power of ten that gives at most six steps up to top.
int tickStep(int top)
{
    // For example, with top 14 both 14/1 and 14/2 exceed six but 14/5 is 2, so the step is 5. With
    // top 40 the values 40, 20 and 8 all exceed six, and the next power, 10, gives 4.
    int step = 1;
    while (true) {
        for (int factor : {1, 2, 5}) {
            if (top / (step * factor) <= 6)
                return step * factor;
        }
        step *= 10;
    }
}

QString bucketLabel(const QDate &first, int step)
{
    // Step 0 is the monthly chart, so a bar is labelled by its month. Day and week bars are
    // labelled by their first day.
    if (step == 0)
        return first.toString(QStringLiteral("yyyy-MM"));
    return first.toString(kDateFormat);
}

void drawChart(PageFlow &flow, QPainter &painter, const ProductTypeFigures &figures)
{
    const QVector<Bucket> bars = buckets(figures);
    if (bars.isEmpty())
        return;
    const int step = UsageSummaryWriter::bucketDays(figures.dayPeaks.size());
    const QString caption =
        step == 1   ? QStringLiteral("Sessions running at once: the peak of each day")
        : step == 7 ? QStringLiteral("Sessions running at once: the peak of each week (from "
                                     "Monday)")
                    : QStringLiteral("Sessions running at once: the peak of each month");

    const qreal height = kDailyChartHeight;
    // The whole chart's height is asked for before the caption, so the caption and its plot stay
    // on one page.
    flow.ensure(height);
    flow.line(caption, font(kSans, 9, true));
    const qreal top = flow.y() + 16 * kUnit;
    const qreal left = 30 * kUnit;
    // The plot leaves 16 points above it, under the caption, and 48 below it for the date labels.
    const qreal plotHeight = height - 16 * kUnit - 48 * kUnit;
    const qreal plotWidth = flow.width() - left - 4 * kUnit;
    const qreal bottom = top + plotHeight;

    // peakIndex is the bar whose span holds the day of the overall peak. A bar covers from its own
    // first day up to the next bar's first day, and the last bar covers to the end.
    int peakIndex = -1;
    const QDate peakDay = figures.peakStart.isValid() ? figures.peakStart.date() : QDate();
    for (int index = 0; index < bars.size(); ++index) {
        const QDate next = index + 1 < bars.size() ? bars.at(index + 1).first : QDate();
        if (peakDay.isValid() && peakDay >= bars.at(index).first &&
            (!next.isValid() || peakDay < next))
            peakIndex = index;
    }
    // The axis is never lower than 1, so yOf never divides by zero. axisTop rounds the top up to a
    // whole tick: 14 with a tick of 5 gives 15.
    const int topValue = std::max(1, figures.peakConcurrent);
    const int tick = tickStep(topValue);
    const int axisTop = ((topValue + tick - 1) / tick) * tick;
    auto yOf = [&](qreal value) { return bottom - plotHeight * value / axisTop; };

    // Grid lines and the value axis.
    const QFont axisFont = font(kSans, 7.5);
    painter.setFont(axisFont);
    for (int value = 0; value <= axisTop; value += tick) {
        const qreal y = yOf(value);
        painter.setPen(QPen(value == 0 ? kRuleColour : kGridColour, 0.6 * kUnit));
        painter.drawLine(QPointF(left, y), QPointF(left + plotWidth, y));
        painter.setPen(kRuleColour);
        placeText(painter, QRectF(0, y - 6 * kUnit, left - 4 * kUnit, 12 * kUnit),
                  Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }

    const qreal slot = plotWidth / bars.size();
    // A bar fills three quarters of its slot, but is never thinner than half a point unless the
    // slot itself is thinner.
    const qreal barWidth = std::max(slot * 0.75, std::min(slot, 0.5 * kUnit));
    for (int index = 0; index < bars.size(); ++index) {
        const int value = bars.at(index).peak;
        // An empty bar draws nothing.
        if (value <= 0)
            continue;
        const qreal x = left + slot * index + (slot - barWidth) / 2;
        painter.fillRect(QRectF(x, yOf(value), barWidth, bottom - yOf(value)),
                         index == peakIndex ? kPeakColour : kBlue);
    }

    // Dates under the axis: the first bar, the last, and evenly spaced ones between.
    const QFontMetricsF axisMetrics(axisFont, painter.device());
    // A label's room is a date's width plus 40%. every is how many bars each label stands for: 200
    // bars with room for 10 labels gives a label at every 20th bar, starting with the first.
    const qreal labelWidth = axisMetrics.horizontalAdvance(QStringLiteral("0000-00-00")) * 1.4;
    const int maxLabels = std::max(2, int(plotWidth / labelWidth));
    const int every = std::max(1, int(std::ceil(double(bars.size()) / maxLabels)));
    painter.setPen(kRuleColour);
    for (int index = 0; index < bars.size(); index += every) {
        const qreal centre = left + slot * (index + 0.5);
        painter.drawLine(QPointF(centre, bottom), QPointF(centre, bottom + 3 * kUnit));
        placeText(painter,
                  QRectF(centre - labelWidth / 2, bottom + 4 * kUnit, labelWidth, 12 * kUnit),
                  Qt::AlignHCenter | Qt::AlignTop, bucketLabel(bars.at(index).first, step));
    }

    // The overall peak, marked on its bar and named.
    if (peakIndex >= 0 && figures.peakConcurrent > 0) {
        const QString label = QStringLiteral("Peak: %1 at %2")
                                  .arg(figures.peakConcurrent)
                                  .arg(momentText(figures.peakStart));
        const QFont labelFont = font(kSans, 8, true);
        const QFontMetricsF metrics(labelFont, painter.device());
        const qreal width = metrics.horizontalAdvance(label) + 8 * kUnit;
        const qreal centre = left + slot * (peakIndex + 0.5);
        // The label is centred over its bar but kept within the plot's sides. It is lifted 16
        // points above the bar's top, but no higher than 14 points above the plot.
        const qreal x = std::clamp(centre - width / 2, left, left + plotWidth - width);
        const qreal y = std::max(top - 14 * kUnit, yOf(figures.peakConcurrent) - 16 * kUnit);
        painter.setFont(labelFont);
        painter.setPen(kPeakColour);
        placeText(painter, QRectF(x, y, width, 12 * kUnit), Qt::AlignCenter, label);
    }
    // The flow moves on past the plot and its date labels. flow.line has already counted the
    // caption's line.
    flow.advance(height - 16 * kUnit);
}

void drawUsers(PageFlow &flow, QPainter &painter, const ProductTypeFigures &figures)
{
    // The C locale writes numbers the same way on every machine, without group separators.
    const QLocale numbers = QLocale::c();
    const QVector<TableColumn> userColumns = {
        {QStringLiteral("User"), 2.6, Qt::AlignLeft, true},
        {QStringLiteral("Sessions"), 1.5, Qt::AlignRight},
        {QStringLiteral("Hours"), 1.1, Qt::AlignRight},
        {QStringLiteral("Most at once"), 2.0, Qt::AlignRight},
        {QStringLiteral("First start"), 2.6, Qt::AlignLeft},
        {QStringLiteral("Last start"), 2.6, Qt::AlignLeft},
    };
    QVector<QStringList> userRows;
    // At most MaxListedUsers rows are drawn, in the summary's order, and how many were left out is
    // printed under the table.
    const int listed = std::min<int>(figures.perUser.size(), UsageSummaryWriter::MaxListedUsers);
    for (int index = 0; index < listed; ++index) {
        const ProductTypeFigures::User &user = figures.perUser.at(index);
        // A user with an empty name is shown as "(no name)" so the row does not look blank.
        userRows.append({user.name.isEmpty() ? QStringLiteral("(no name)") : user.name,
                         numbers.toString(user.closedSessions), hoursText(user.totalSeconds),
                         numbers.toString(user.peakConcurrent), momentText(user.firstStart),
                         momentText(user.lastStart)});
    }
    flow.advance(4 * kUnit);
    // The heading, the table's header and a few rows stay together.
    flow.ensure(90 * kUnit);
    flow.line(QStringLiteral("Users by hours"), font(kSans, 9, true));
    if (userRows.isEmpty()) {
        flow.line(QStringLiteral("No sessions."), font(kSans, 8.5));
        return;
    }
    drawTable(flow, painter, userColumns, userRows);
    // more is zero or more, because listed is never above the list's size.
    const int more = figures.perUser.size() - listed;
    if (more > 0) {
        flow.advance(2 * kUnit);
        flow.line(QStringLiteral("and %1 more users").arg(more), font(kSans, 8.5));
    }
}

// The share of busy time with at least N sessions running, for N = 1 … peak: where it becomes
// negligible is the number of licences needed. Bars over the licences owned are orange.
void drawUtilisation(PageFlow &flow, QPainter &painter, const ProductTypeFigures &figures)
{
    // secondsAtLeast has one entry per level up to the peak, so its size is the peak. Without busy
    // time there is nothing to chart, and the division below would be by zero.
    const int peak = figures.secondsAtLeast.size();
    if (peak == 0 || figures.busySeconds <= 0)
        return;
    const qreal height = kUtilisationHeight;
    flow.advance(8 * kUnit);
    flow.ensure(height);
    flow.line(QStringLiteral("Utilisation: share of busy time with at least N sessions running"),
              font(kSans, 9, true));
    const qreal top = flow.y() + 10 * kUnit;
    const qreal left = 30 * kUnit;
    // The plot leaves 10 points above it and 40 below for the level numbers and the axis caption.
    const qreal plotHeight = height - 10 * kUnit - 40 * kUnit;
    const qreal plotWidth = flow.width() - left - 4 * kUnit;
    const qreal bottom = top + plotHeight;
    auto yOf = [&](qreal share) { return bottom - plotHeight * share; };

    const QFont axisFont = font(kSans, 7.5);
    painter.setFont(axisFont);
    for (int percent = 0; percent <= 100; percent += 25) {
        const qreal y = yOf(percent / 100.0);
        painter.setPen(QPen(percent == 0 ? kRuleColour : kGridColour, 0.6 * kUnit));
        painter.drawLine(QPointF(left, y), QPointF(left + plotWidth, y));
        painter.setPen(kRuleColour);
        placeText(painter, QRectF(0, y - 6 * kUnit, left - 4 * kUnit, 12 * kUnit),
                  Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1%").arg(percent));
    }
    const qreal slot = plotWidth / peak;
    const qreal barWidth = std::max(slot * 0.75, std::min(slot, 0.5 * kUnit));
    const QFontMetricsF axisMetrics(axisFont, painter.device());
    // Levels are labelled at intervals wide enough for 2.5 times the peak's label width. A
    // 12-point label on 6-point slots gives a label every 5 levels. The last level is always
    // labelled.
    const int every = std::max(
        1, int(std::ceil(axisMetrics.horizontalAdvance(QString::number(peak)) * 2.5 / slot)));
    for (int level = 1; level <= peak; ++level) {
        const qreal share =
            double(figures.secondsAtLeast.at(level - 1)) / double(figures.busySeconds);
        const qreal x = left + slot * (level - 1) + (slot - barWidth) / 2;
        // Levels above the licences owned are orange. When owned is unknown (negative), no bar is
        // orange.
        const bool over = figures.owned >= 0 && level > figures.owned;
        painter.fillRect(QRectF(x, yOf(share), barWidth, bottom - yOf(share)),
                         over ? kPeakColour : kBlue);
        if ((level - 1) % every == 0 || level == peak) {
            painter.setPen(kRuleColour);
            placeText(painter,
                      QRectF(left + slot * (level - 1), bottom + 2 * kUnit, slot, 12 * kUnit),
                      Qt::AlignHCenter | Qt::AlignTop, QString::number(level));
        }
    }
    painter.setPen(kRuleColour);
    placeText(painter, QRectF(left, bottom + 14 * kUnit, plotWidth, 12 * kUnit),
              Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("N sessions running at once"));
    // The dashed mark stands at the right edge of level owned's slot, between owned and owned + 1.
    // Owned 0 puts it on the axis, and an owned count above the peak draws no mark.
    if (figures.owned >= 0 && figures.owned <= peak) {
        const qreal x = left + slot * figures.owned;
        painter.setPen(QPen(kRuleColour, 0.8 * kUnit, Qt::DashLine));
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        const QFont ownedFont = font(kSans, 8, true);
        const QString owned = QStringLiteral("%1 owned").arg(figures.owned);
        const qreal labelWidth =
            QFontMetricsF(ownedFont, painter.device()).horizontalAdvance(owned) + 3 * kUnit;
        // Right of the mark, or left of it where the plot ends.
        const bool rightOfMark = x + labelWidth <= left + plotWidth;
        painter.setFont(ownedFont);
        // The label is placed to the right of the mark, or to its left when it would run past the
        // plot's end.
        placeText(painter, QRectF(rightOfMark ? x : x - labelWidth, top, labelWidth, 12 * kUnit),
                  (rightOfMark ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, owned);
    }
    flow.advance(height - 10 * kUnit);
}

// White for no one running, the report's blue for the most.
QColor weekColour(double share)
{
    // Each channel moves in a straight line from 1 toward the blue's: a share of 0.5 lands halfway
    // between white and blue.
    return QColor::fromRgbF(1 - share * (1 - kBlue.redF()), 1 - share * (1 - kBlue.greenF()),
                            1 - share * (1 - kBlue.blueF()));
}

// The scale of the heat map at the right end of line: its colours from 0 to the most running
// on average in any hour.
void drawWeekLegend(QPainter &painter, const QRectF &line, const WorkingWeek::Cell &busiest)
{
    const QFont legendFont = font(kSans, 7.5);
    const QFontMetricsF metrics(legendFont, painter.device());
    const QString low = QStringLiteral("0");
    const QString high = busiest.averageText();
    const qreal barWidth = 70 * kUnit;
    const qreal gap = 3 * kUnit;
    const qreal highWidth = metrics.horizontalAdvance(high);
    // Laid out from the right: the high number, a gap, the 70-point bar, and to the bar's left the
    // caption ending in "0".
    const qreal barLeft = line.right() - highWidth - gap - barWidth;
    const QRectF bar(barLeft, line.top() + 2 * kUnit, barWidth, line.height() - 4 * kUnit);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, weekColour(0));
    gradient.setColorAt(1, weekColour(1));
    painter.fillRect(bar, gradient);
    painter.setPen(QPen(kGridColour, 0.4 * kUnit));
    painter.drawRect(bar);
    painter.setFont(legendFont);
    painter.setPen(kRuleColour);
    placeText(painter, QRectF(bar.right() + gap, line.top(), highWidth + gap, line.height()),
              Qt::AlignLeft | Qt::AlignVCenter, high);
    const QString caption = QStringLiteral("running on average: ") + low;
    const qreal captionWidth = metrics.horizontalAdvance(caption);
    placeText(painter,
              QRectF(barLeft - gap - captionWidth, line.top(), captionWidth + gap, line.height()),
              Qt::AlignLeft | Qt::AlignVCenter, caption);
}

// 7 rows by 24 hours, each the average number of sessions running, darker for more; the
// busiest hour is named under it.
void drawWeek(PageFlow &flow, QPainter &painter, const ProductTypeFigures &figures)
{
    if (figures.week.isEmpty() || figures.busySeconds <= 0)
        return;
    // The strictly-greater test keeps the earliest day and hour of any tie. When every average is
    // zero, the busiest cell stays day 1 at hour 0.
    double most = 0;
    int busiestDay = 1;
    int busiestHour = 0;
    for (int day = 1; day <= 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            if (figures.week.cell(day, hour).average > most) {
                most = figures.week.cell(day, hour).average;
                busiestDay = day;
                busiestHour = hour;
            }
        }
    }
    const qreal cellHeight = kWeekCellHeight;
    const qreal height = kWeekHeight;
    flow.advance(6 * kUnit);
    flow.ensure(height);
    flow.line(QStringLiteral("The working week: sessions running on average, by weekday and hour"),
              font(kSans, 9, true));
    const qreal left = 30 * kUnit;
    const qreal top = flow.y() + 12 * kUnit;
    // The 24 columns share the width left of the weekday labels.
    const qreal cellWidth = (flow.width() - left) / 24;
    const QFont axisFont = font(kSans, 7.5);
    painter.setFont(axisFont);
    painter.setPen(kRuleColour);
    // Hour numbers are shown above every second column.
    for (int hour = 0; hour < 24; hour += 2)
        placeText(painter, QRectF(left + cellWidth * hour, top - 11 * kUnit, cellWidth, 10 * kUnit),
                  Qt::AlignHCenter | Qt::AlignBottom, QString::number(hour));
    for (int day = 1; day <= 7; ++day) {
        const qreal y = top + cellHeight * (day - 1);
        painter.setPen(kRuleColour);
        placeText(painter, QRectF(0, y, left - 4 * kUnit, cellHeight),
                  Qt::AlignRight | Qt::AlignVCenter,
                  QLocale::c().dayName(day, QLocale::ShortFormat));
        for (int hour = 0; hour < 24; ++hour) {
            // Colours are relative to the busiest cell, which is full blue. The guard keeps an
            // all-zero week white.
            const double share = most > 0 ? figures.week.cell(day, hour).average / most : 0;
            const QColor colour = weekColour(share);
            const QRectF box(left + cellWidth * hour, y, cellWidth, cellHeight);
            painter.fillRect(box, colour);
            painter.setPen(QPen(kGridColour, 0.4 * kUnit));
            painter.drawRect(box);
            if (day == busiestDay && hour == busiestHour) {
                painter.setPen(QPen(kPeakColour, 1.5 * kUnit));
                painter.drawRect(box);
            }
        }
    }
    const WorkingWeek::Cell busiest = figures.week.cell(busiestDay, busiestHour);
    painter.setPen(kRuleColour);
    painter.setFont(font(kSans, 8));
    placeText(painter,
              QRectF(left, top + 7 * cellHeight + 4 * kUnit, flow.width() - left, 12 * kUnit),
              Qt::AlignLeft | Qt::AlignTop,
              QStringLiteral("Busiest hour: %1 %2:00 to %3:00, %4 running on average, at "
                             "most %5 at once")
                  .arg(QLocale::c().dayName(busiestDay, QLocale::ShortFormat))
                  .arg(busiestHour, 2, 10, QLatin1Char('0'))
                  .arg((busiestHour + 1) % 24, 2, 10, QLatin1Char('0'))
                  .arg(busiest.averageText())
                  .arg(busiest.peak));
    drawWeekLegend(painter,
                   QRectF(left, top + 7 * cellHeight + 17 * kUnit, flow.width() - left, 12 * kUnit),
                   busiest);
    // The flow moves past the grid, the busiest-hour line and the legend. flow.line has already
    // counted the heading.
    flow.advance(height - 12 * kUnit);
}

// The dongles not started for the idle days before the period's end, longest idle first.
void drawIdleDongles(PageFlow &flow, QPainter &painter, const ProductTypeFigures &figures)
{
    if (figures.perDongle.isEmpty())
        return;
    QVector<ProductTypeFigures::Dongle> idle;
    for (const ProductTypeFigures::Dongle &dongle : figures.perDongle) {
        if (dongle.idle)
            idle << dongle;
    }
    // Never-started dongles come first, then the others from the earliest last start, which is the
    // longest idle. The sort is stable, so ties keep the summary's order.
    std::stable_sort(idle.begin(), idle.end(), [](const auto &a, const auto &b) {
        if (a.lastStart.isValid() != b.lastStart.isValid())
            return !a.lastStart.isValid();
        return a.lastStart.toSecsSinceEpoch() < b.lastStart.toSecsSinceEpoch();
    });
    flow.advance(6 * kUnit);
    flow.ensure(60 * kUnit);
    flow.line(QStringLiteral("Idle dongles"), font(kSans, 9, true));
    if (idle.isEmpty()) {
        flow.line(QStringLiteral("None: every dongle started a session lately."), font(kSans, 8.5));
        return;
    }
    // The day after the last charted day: a dongle last started on the period's final day is 1 day
    // idle.
    const QDate periodEnd = figures.firstDay.addDays(figures.dayPeaks.size());
    const QLocale numbers = QLocale::c();
    QVector<QStringList> rows;
    // This list is capped at MaxListedUsers too.
    const int listed = std::min<int>(idle.size(), UsageSummaryWriter::MaxListedUsers);
    for (int index = 0; index < listed; ++index) {
        const ProductTypeFigures::Dongle &dongle = idle.at(index);
        const QString days = dongle.lastStart.isValid() && periodEnd.isValid()
                                 ? numbers.toString(dongle.lastStart.date().daysTo(periodEnd))
                                 : QStringLiteral("never used");
        rows.append({dongle.name, momentText(dongle.lastStart), days,
                     numbers.toString(dongle.closedSessions), hoursText(dongle.totalSeconds)});
    }
    drawTable(flow, painter,
              {{QStringLiteral("Dongle"), 2.6, Qt::AlignLeft, true},
               {QStringLiteral("Last start"), 2.6, Qt::AlignLeft},
               {QStringLiteral("Days idle"), 1.4, Qt::AlignRight},
               {QStringLiteral("Sessions"), 1.4, Qt::AlignRight},
               {QStringLiteral("Hours"), 1.1, Qt::AlignRight}},
              rows);
    if (idle.size() > listed) {
        flow.advance(2 * kUnit);
        flow.line(QStringLiteral("and %1 more").arg(idle.size() - listed), font(kSans, 8.5));
    }
}

// A table under its heading, kept from starting at a page's foot, and below it how many rows
// of total were left out (rows holds the first ones).
void drawListedTable(PageFlow &flow, QPainter &painter, const QString &heading,
                     const QVector<TableColumn> &columns, const QVector<QStringList> &rows,
                     int total, const QString &moreText)
{
    // At least 60 points are asked for before the heading, so the heading has the table's first
    // rows under it.
    flow.ensure(60 * kUnit);
    flow.line(heading, font(kSans, 9, true));
    drawTable(flow, painter, columns, rows);
    if (total > rows.size()) {
        flow.advance(2 * kUnit);
        // moreText takes the number of rows left out as its %1.
        flow.line(moreText.arg(total - rows.size()), font(kSans, 8.5));
    }
}

// Each group's share of the hours as a bar, the most first, beside its name and its hours.
void drawGroupBars(PageFlow &flow, QPainter &painter, const ProductTypeFigures &figures, int listed)
{
    const qreal rowHeight = 12 * kUnit;
    const qreal nameWidth = flow.width() * 0.3;
    const qreal hoursWidth = 50 * kUnit;
    const qreal barRoom = flow.width() - nameWidth - hoursWidth - 8 * kUnit;
    // The first group's seconds set the full bar length, because the list is read as most first.
    // The floor of 1 keeps an all-zero list from dividing by zero.
    const qint64 most = std::max<qint64>(1, figures.perGroup.constFirst().totalSeconds);
    const QFont barFont = font(kSans, 8);
    flow.advance(6 * kUnit);
    // The heading stays on a page with up to four of the bars.
    flow.ensure(rowHeight * std::min(listed, 4) + 14 * kUnit);
    flow.line(QStringLiteral("Hours by group"), font(kSans, 9, true));
    for (int index = 0; index < listed; ++index) {
        const ProductTypeFigures::Group &group = figures.perGroup.at(index);
        flow.ensure(rowHeight);
        const qreal y = flow.y();
        painter.setFont(barFont);
        painter.setPen(Qt::black);
        const QFontMetricsF metrics(barFont, painter.device());
        placeText(painter, QRectF(0, y, nameWidth - 4 * kUnit, rowHeight),
                  Qt::AlignRight | Qt::AlignVCenter,
                  metrics.elidedText(PrintedText::cut(group.name), Qt::ElideRight,
                                     nameWidth - 4 * kUnit));
        // For example, a group with half the first group's seconds gets half of barRoom.
        const qreal width = barRoom * double(group.totalSeconds) / double(most);
        painter.fillRect(QRectF(nameWidth, y + 2 * kUnit, width, rowHeight - 4 * kUnit), kBlue);
        placeText(painter, QRectF(nameWidth + width + 4 * kUnit, y, hoursWidth, rowHeight),
                  Qt::AlignLeft | Qt::AlignVCenter, hoursText(group.totalSeconds));
        flow.advance(rowHeight);
    }
}

// Each group's own use: its sessions apart from everyone else's, its share of the hours, and
// the licences its own busy time would need.
void drawGroups(PageFlow &flow, QPainter &painter, const ProductTypeFigures &figures)
{
    if (figures.perGroup.isEmpty())
        return;
    const QLocale numbers = QLocale::c();
    QVector<QStringList> rows;
    const int listed = std::min<int>(figures.perGroup.size(), UsageSummaryWriter::MaxListedUsers);
    for (int index = 0; index < listed; ++index) {
        const ProductTypeFigures::Group &group = figures.perGroup.at(index);
        // The share is in tenths of a percent, rounded half up: 1234 of 5000 seconds gives
        // (1234000 + 2500) / 5000 = 247, printed as 24.7%.
        const qint64 tenths =
            figures.totalSeconds > 0
                ? (group.totalSeconds * 1000 + figures.totalSeconds / 2) / figures.totalSeconds
                : 0;
        rows.append({group.name, numbers.toString(group.closedSessions),
                     hoursText(group.totalSeconds),
                     QStringLiteral("%1.%2%").arg(tenths / 10).arg(tenths % 10),
                     numbers.toString(group.users), numbers.toString(group.peakConcurrent),
                     numbers.toString(group.licences99)});
    }
    flow.advance(6 * kUnit);
    drawListedTable(flow, painter, QStringLiteral("Groups by hours"),
                    {{QStringLiteral("Group"), 2.6, Qt::AlignLeft, true},
                     {QStringLiteral("Sessions"), 1.4, Qt::AlignRight},
                     {QStringLiteral("Hours"), 1.2, Qt::AlignRight},
                     {QStringLiteral("Share"), 1.1, Qt::AlignRight},
                     {QStringLiteral("Users"), 1.0, Qt::AlignRight},
                     {QStringLiteral("Peak"), 1.0, Qt::AlignRight},
                     {QStringLiteral("For 99%"), 1.3, Qt::AlignRight}},
                    rows, figures.perGroup.size(), QStringLiteral("and %1 more groups"));
    drawGroupBars(flow, painter, figures, listed);
}

// The sentence that says how the licences for 99% of busy time trend, or why it cannot.
QString trendSentence(const ProductTypeFigures &figures)
{
    const LicenceTrend &trend = figures.trend;
    // There are four outcomes, in order: not fitted, no clear growth, growth with no owned count,
    // and growth against the owned count, either staying within it for kMonthsAhead months or
    // passing it in a named month.
    if (!trend.isFitted())
        return QStringLiteral("No trend yet: the period holds %1 whole months, and a trend needs "
                              "%2")
            .arg(trend.wholeMonths)
            .arg(LicenceTrend::kLeastMonths);
    if (!trend.growsClearly())
        return QStringLiteral("Licences for 99% of busy time show no clear trend over the last %1 "
                              "months")
            .arg(trend.months);
    const QString growing = QStringLiteral("Licences for 99% of busy time are growing by %1 a year")
                                .arg(QString::number(trend.perMonth * 12, 'f', 1));
    if (figures.owned < 0)
        return growing;
    if (!trend.passesOwned.isValid())
        return growing + QStringLiteral("; at this rate they stay within the %1 owned for the "
                                        "next %2 months")
                             .arg(figures.owned)
                             .arg(LicenceTrend::kMonthsAhead);
    return growing + QStringLiteral("; at this rate they pass the %1 owned in %2")
                         .arg(figures.owned)
                         .arg(trend.passesOwned.toString(QStringLiteral("yyyy-MM")));
}

// A page of the product type's months: the peak and the licences for 99% of busy time of each,
// as lines, the licences owned as a level line, and the trend under them.
void drawMonths(PageFlow &flow, QPainter &painter, const ProductTypeFigures &figures)
{
    const QVector<MonthFigures> &months = figures.months;
    // One month makes no line, so a type with fewer than two months gets no months page.
    if (months.size() < 2)
        return;
    // The months page starts on a new page unless the current one is still empty.
    flow.startPage();
    flow.advance(10 * kUnit);
    flow.line(QStringLiteral("Product type: %1, month by month").arg(figures.name),
              font(kSerif, 14));
    flow.advance(6 * kUnit);

    // The axis reaches the highest of the owned count, every month's peak and every month's
    // licences for 99%, and at least 1.
    int most = std::max(1, figures.owned);
    for (const MonthFigures &month : months)
        most = std::max({most, month.peakConcurrent, month.licences99});
    const int tick = tickStep(most);
    const int axisTop = ((most + tick - 1) / tick) * tick;
    const qreal height = kMonthChartHeight;
    const qreal top = flow.y() + 18 * kUnit;
    const qreal left = 30 * kUnit;
    const qreal plotHeight = height - 18 * kUnit - 30 * kUnit;
    const qreal plotWidth = flow.width() - left - 4 * kUnit;
    const qreal bottom = top + plotHeight;
    auto yOf = [&](qreal value) { return bottom - plotHeight * value / axisTop; };
    // Each month has an equal slot, and its points sit at the slot's centre.
    const qreal slot = plotWidth / months.size();
    auto xOf = [&](int index) { return left + slot * (index + 0.5); };

    const QFont axisFont = font(kSans, 7.5);
    painter.setFont(axisFont);
    for (int value = 0; value <= axisTop; value += tick) {
        const qreal y = yOf(value);
        painter.setPen(QPen(value == 0 ? kRuleColour : kGridColour, 0.6 * kUnit));
        painter.drawLine(QPointF(left, y), QPointF(left + plotWidth, y));
        painter.setPen(kRuleColour);
        placeText(painter, QRectF(0, y - 6 * kUnit, left - 4 * kUnit, 12 * kUnit),
                  Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }
    const QFontMetricsF axisMetrics(axisFont, painter.device());
    const qreal labelWidth = axisMetrics.horizontalAdvance(QStringLiteral("0000-00")) * 1.4;
    // Months are labelled at intervals wide enough that the labels do not overlap: 36 months
    // needing twice the plot's width gives a label every second month.
    const int every = std::max(1, int(std::ceil(months.size() * labelWidth / plotWidth)));
    for (int index = 0; index < months.size(); index += every) {
        painter.drawLine(QPointF(xOf(index), bottom), QPointF(xOf(index), bottom + 3 * kUnit));
        placeText(painter,
                  QRectF(xOf(index) - labelWidth / 2, bottom + 4 * kUnit, labelWidth, 12 * kUnit),
                  Qt::AlignHCenter | Qt::AlignTop,
                  months.at(index).month.toString(QStringLiteral("yyyy-MM")));
    }
    // The owned level is dashed like the level mark on the utilisation chart. It is not drawn when
    // owned is unknown.
    if (figures.owned >= 0) {
        painter.setPen(QPen(kRuleColour, 0.8 * kUnit, Qt::DashLine));
        painter.drawLine(QPointF(left, yOf(figures.owned)),
                         QPointF(left + plotWidth, yOf(figures.owned)));
    }
    // drawLine takes a pointer to the MonthFigures member to plot, so one lambda draws both
    // series.
    const auto drawLine = [&](const QColor &colour, Qt::PenStyle style, int MonthFigures::*value) {
        QPolygonF points;
        for (int index = 0; index < months.size(); ++index)
            points << QPointF(xOf(index), yOf(months.at(index).*value));
        painter.setPen(QPen(colour, 1.6 * kUnit, style));
        painter.drawPolyline(points);
    };
    // The peak is often the licences for 99% too: drawn over them and dashed, both stay seen.
    drawLine(kBlue, Qt::SolidLine, &MonthFigures::licences99);
    drawLine(kPeakColour, Qt::DashLine, &MonthFigures::peakConcurrent);

    // The key above the plot.
    const QFont keyFont = font(kSans, 8, true);
    painter.setFont(keyFont);
    QVector<QPair<QColor, QString>> keys = {
        {kPeakColour, QStringLiteral("Peak concurrent use")},
        {kBlue, QStringLiteral("Licences for 99% of busy time")}};
    if (figures.owned >= 0)
        keys.append({kRuleColour, QStringLiteral("Licences owned: %1").arg(figures.owned)});
    qreal x = left;
    const QFontMetricsF keyMetrics(keyFont, painter.device());
    for (const auto &key : qAsConst(keys)) {
        const qreal y = top - 12 * kUnit;
        // The key's blue line is solid and the others are dashed, matching how each line is drawn.
        painter.setPen(
            QPen(key.first, 1.6 * kUnit, key.first == kBlue ? Qt::SolidLine : Qt::DashLine));
        painter.drawLine(QPointF(x, y + 6 * kUnit), QPointF(x + 16 * kUnit, y + 6 * kUnit));
        painter.setPen(Qt::black);
        const qreal width = keyMetrics.horizontalAdvance(key.second) + 4 * kUnit;
        placeText(painter, QRectF(x + 20 * kUnit, y, width, 12 * kUnit),
                  Qt::AlignLeft | Qt::AlignVCenter, key.second);
        // Each key item takes its sample line, its text and a gap of 12 points before the next.
        x += 20 * kUnit + width + 12 * kUnit;
    }
    // The chart's full height, then the trend sentence below it, wrapped across the page.
    flow.advance(height);
    flow.advance(6 * kUnit);
    flow.paragraph(trendSentence(figures), font(kSans, 10.5, true), Qt::black);
}

// From an archive: each machine's figures beside the site's. The site's peak is
// across the machines, at one instant, so it may exceed every machine's.
void drawMachines(PageFlow &flow, QPainter &painter, const ProductTypeFigures &figures)
{
    // Only an archive's figures have machines. Without them the table and its gap are left out.
    if (figures.perMachine.isEmpty())
        return;
    const QLocale numbers = QLocale::c();
    QVector<QStringList> rows;
    const int listed = std::min<int>(figures.perMachine.size(), UsageSummaryWriter::MaxListedUsers);
    for (int index = 0; index < listed; ++index) {
        const ProductTypeFigures &machine = figures.perMachine.at(index);
        // Each row reads its own figures from the machine: hours and busy hours converted from
        // seconds, the peak, and licencesFor at 95% and 99%.
        rows.append({machine.name, numbers.toString(machine.closedSessions),
                     hoursText(machine.totalSeconds), hoursText(machine.busySeconds),
                     numbers.toString(machine.peakConcurrent),
                     numbers.toString(machine.licencesFor(0.95)),
                     numbers.toString(machine.licencesFor(0.99))});
    }
    flow.advance(4 * kUnit);
    drawListedTable(flow, painter, QStringLiteral("Per machine"),
                    {{QStringLiteral("Machine"), 2.6, Qt::AlignLeft, true},
                     {QStringLiteral("Sessions"), 1.4, Qt::AlignRight},
                     {QStringLiteral("Hours"), 1.2, Qt::AlignRight},
                     {QStringLiteral("Busy hours"), 1.5, Qt::AlignRight},
                     {QStringLiteral("Peak"), 1.0, Qt::AlignRight},
                     {QStringLiteral("For 95%"), 1.3, Qt::AlignRight},
                     {QStringLiteral("For 99%"), 1.3, Qt::AlignRight}},
                    rows, figures.perMachine.size(), QStringLiteral("and %1 more"));
    flow.advance(6 * kUnit);
}

void drawProductType(PageFlow &flow, QPainter &painter, const ProductTypeFigures &figures,
                     bool first)
{
    // The figures and the charts of a product type stay on one page, the page a manager puts on
    // a slide; the tables may run on. The first follows the header on the first page whatever.
    if (!first)
        flow.ensure(kFiguresHeight + kDailyChartHeight + 8 * kUnit + kUtilisationHeight +
                    6 * kUnit + kWeekHeight);
    else
        flow.ensure(120 * kUnit);
    // The type's block keeps together by asking for the figures, the three charts and the gaps
    // before the second and third charts. The first type asks only for 120 points, so it can
    // follow the header.
    flow.advance(10 * kUnit);
    flow.line(QStringLiteral("Product type: ") + figures.name, font(kSerif, 14));
    flow.advance(4 * kUnit);

    const QLocale numbers = QLocale::c();
    const QVector<TableColumn> figureColumns = {
        {QStringLiteral("Sessions"), 2.2, Qt::AlignLeft},
        {QStringLiteral("Count"), 1, Qt::AlignRight},
        {QStringLiteral("Users and dongles"), 2.2, Qt::AlignLeft},
        {QStringLiteral("Count"), 1, Qt::AlignRight},
    };
    const QVector<QStringList> figureRows = {
        {QStringLiteral("Closed"), numbers.toString(figures.closedSessions),
         QStringLiteral("Users"), numbers.toString(figures.users)},
        {QStringLiteral("Open (no end in the log)"), numbers.toString(figures.openSessions),
         QStringLiteral("Dongles"), numbers.toString(figures.dongles)},
        {QStringLiteral("Undated"), numbers.toString(figures.undatedSessions),
         QStringLiteral("Unpaired ends"), numbers.toString(figures.unpairedEnds)},
        {QStringLiteral("Invalid (end before start)"), numbers.toString(figures.invalidSessions),
         QString(), QString()},
    };
    // The counts table has two pairs of label and count. The last row's right pair is left empty.
    drawTable(flow, painter, figureColumns, figureRows);
    flow.advance(6 * kUnit);

    const QFont keyFont = font(kSans, 10.5, true);
    flow.line(QStringLiteral("Total hours: ") + hoursText(figures.totalSeconds), keyFont);
    // Without a valid peak moment, the line says the peak is 0 rather than naming a moment.
    const QString peak = figures.peakStart.isValid()
                             ? QStringLiteral("Peak concurrent use: %1 at %2")
                                   .arg(figures.peakConcurrent)
                                   .arg(momentText(figures.peakStart))
                             : QStringLiteral("Peak concurrent use: 0 (no closed session)");
    flow.line(peak, keyFont);
    flow.line(QStringLiteral("Licences for 99% of busy time: %1").arg(figures.licencesFor(0.99)),
              keyFont);
    // This line is only shown when the owned count is known. secondsOver gives the time spent
    // above it.
    if (figures.owned >= 0)
        flow.line(QStringLiteral("Licences owned: %1; over %1 for %2 hours")
                      .arg(figures.owned)
                      .arg(hoursText(figures.secondsOver(figures.owned))),
                  keyFont);
    flow.advance(8 * kUnit);

    // The order is fixed: the three charts that the space check above kept together come first,
    // then the tables that may run on, and the months page last.
    drawChart(flow, painter, figures);
    drawUtilisation(flow, painter, figures);
    drawWeek(flow, painter, figures);
    drawMachines(flow, painter, figures);
    drawUsers(flow, painter, figures);
    drawGroups(flow, painter, figures);
    drawIdleDongles(flow, painter, figures);
    drawMonths(flow, painter, figures);
}

} // namespace

// An empty header falls back to the default one. ReportFonts::load runs here, before print draws
// with the report's font families.
UsageSummaryWriter::UsageSummaryWriter(const UsageReportWriter::Header &header)
    : m_header(header.isEmpty() ? UsageReportWriter::defaultHeader() : header)
{
    ReportFonts::load();
}

QString UsageSummaryWriter::summaryFilePath(const QString &folder, const QString &productCode)
{
    // The folder and the product code are joined with a forward slash: "out" and "ABC" give
    // "out/ABC_UsageSummary.pdf".
    return folder + QLatin1Char('/') + productCode + QStringLiteral("_UsageSummary.pdf");
}

// Up to 112 days returns 1, up to 732 returns 7, and longer spans return 0, which buckets,
// bucketLabel and drawChart read as month bars.
int UsageSummaryWriter::bucketDays(int days)
{
    if (days <= kMaxDailyDays)
        return 1;
    if (days <= kMaxWeeklyDays)
        return 7;
    return 0;
}

bool UsageSummaryWriter::print(const UsageSummary &summary, QIODevice *device) const
{
    QPdfWriter writer(device);
    // The resolution must match kResolution, because every length and PageFlow's page size are
    // reckoned at 720 units per inch.
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("%1 usage summary").arg(summary.productCode));
    writer.setCreator(QStringLiteral("PlinthraUsageTool"));
    QPainter painter;
    // When the painter cannot begin on the writer, nothing is drawn and false is returned.
    if (!painter.begin(&writer))
        return false;
    // The flow is made after begin, so it draws with a painter that is already active on the
    // writer.
    PageFlow flow(writer, painter);

    // The report's header block, right-aligned: the company in blue and bold, then its lines.
    flow.line(m_header.value(QStringLiteral("company")), font(kSerif, 8, true), Qt::AlignRight,
              kBlue);
    // Missing header keys come back as empty strings and are drawn as empty lines, so the block's
    // height stays the same.
    for (int line = 1; line <= kHeaderLineCount; ++line)
        flow.line(m_header.value(QStringLiteral("line%1").arg(line)), font(kSerif, 8),
                  Qt::AlignRight);
    flow.advance(10 * kUnit);
    flow.line(QStringLiteral("USAGE SUMMARY"), font(kSerif, 28, true), Qt::AlignHCenter);
    flow.advance(6 * kUnit);

    const QFont bodyFont = font(kSans, 10);
    flow.line(QStringLiteral("Product: ") + summary.productCode, bodyFont);
    // An open bound of the range is taken from the sessions; with none to take it from, the
    // bound given is still shown.
    const QDate first = summary.periodFirst.isValid() ? summary.periodFirst : summary.from;
    const QDate last = summary.periodLast.isValid() ? summary.periodLast : summary.to;
    const QString unknown = QStringLiteral("\u2026");
    // When only one bound is known, the other reads as an ellipsis. When neither is, the line says
    // there are no dated sessions.
    QString period = first.isValid() || last.isValid()
                         ? QStringLiteral("Period: %1 to %2")
                               .arg(first.isValid() ? first.toString(kDateFormat) : unknown,
                                    last.isValid() ? last.toString(kDateFormat) : unknown)
                         : QStringLiteral("Period: no dated sessions");
    // Both bounds null means no range was asked for at all.
    if (summary.from.isNull() && summary.to.isNull())
        period += QStringLiteral(" (everything in the logs)");
    flow.line(period, bodyFont);
    for (const QString &warning : summary.warnings) {
        flow.advance(2 * kUnit);
        // Long enough for a log's path and a few product types, short enough for the page.
        const QString text = warning.size() > kMostWarningLength
                                 ? warning.left(kMostWarningLength) + QChar(0x2026)
                                 : warning;
        flow.paragraph(QStringLiteral("Warning: ") + text, bodyFont, kWarningColour);
    }

    // Without product types, the page says so instead of showing charts.
    if (summary.productTypes.isEmpty()) {
        flow.advance(10 * kUnit);
        flow.line(QStringLiteral("No sessions in this period."), bodyFont);
    }
    for (const ProductTypeFigures &figures : summary.productTypes)
        drawProductType(flow, painter, figures, &figures == &summary.productTypes.constFirst());
    // The last page is numbered here, because ensure only numbers the pages it leaves behind.
    flow.finishPage();
    const bool ended = painter.end();
    // The result is true only when the painter ended cleanly and every new page was made.
    return ended && !flow.failed();
}
