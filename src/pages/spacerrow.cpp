/*
 * Inserts a padded row right below the header rows of a document's first top-level table and marks
 * the table's format with a property. firstDataRow reads that mark to skip the row, so it counts
 * header rows alone until insert has run.
 */
#include "spacerrow.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Marks a table whose row under the header rows is a spacer.
const int kSpacedProperty = QTextFormat::UserProperty + 0x5ac;

} // namespace

void SpacerRow::insert(QTextDocument &document, qreal padding)
{
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    QTextTable *table = frames.isEmpty() ? nullptr : qobject_cast<QTextTable *>(frames.first());
    if (!table)
        return;
    const int at = table->format().headerRowCount();
    // The new row takes index headerRowCount. With one header row it becomes row 1, and the old
    // row 1 moves to row 2.
    table->insertRows(at, 1);
    for (int column = 0; column < table->columns(); ++column) {
        QTextTableCell cell = table->cellAt(at, column);
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        format.setBottomPadding(padding);
        cell.setFormat(format);
    }
    // The format is read again after the rows change and written back with the mark. Without the
    // mark, firstDataRow would take the spacer for data.
    QTextTableFormat format = table->format();
    format.setProperty(kSpacedProperty, true);
    table->setFormat(format);
}

int SpacerRow::firstDataRow(const QTextTable &table)
{
    const QTextTableFormat format = table.format();
    return format.headerRowCount() + (format.boolProperty(kSpacedProperty) ? 1 : 0);
}
