#ifndef SPACERROW_H
#define SPACERROW_H

#include <QtGlobal>

class QTextDocument;
class QTextTable;

// A row under a table's header row that carries the rows below it over to the top of the next
// page: a piece that continues a table starts so on a first page that is never printed. It
// stands below the header, not in it, since the header row comes again at the top of every
// page the table runs onto, and it must come there as the whole report has it.
class SpacerRow
{
public:
    // Puts a spacer row under the header row of document's first table, padded below by
    // padding; nothing when the document has no table.
    static void insert(QTextDocument &document, qreal padding);
    // The first row of table that holds a data row: past the header rows and the spacer row.
    static int firstDataRow(const QTextTable &table);
};

#endif // SPACERROW_H
