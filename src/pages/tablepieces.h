#ifndef TABLEPIECES_H
#define TABLEPIECES_H

#include "usagetable.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QTextDocument;

// What SlicedReportPrinter asks of a document made of long tables of rows: pieces of it, laid
// out by the toolkit exactly as the whole would be, and the texts of each row's cells.
class TablePieces
{
public:
    // One table's rows [begin, end) in a piece. An opening stretch has the table's heading
    // above it, as where the table begins; the rest of a table continued from an earlier page
    // has none. Both tables start with the header row.
    struct Stretch
    {
        QString productType;
        const UsageRecordList *records;
        int begin;
        int end;
        bool opening;
    };

    virtual ~TablePieces() = default;

    // Fills an empty document with a piece: the document's head when withHead, then the
    // stretches in order. False when a text needs the whole markup imported.
    virtual bool fillPiece(QTextDocument &document, bool withHead,
                           const QVector<Stretch> &stretches) const = 0;
    // The texts a record shows in its row's cells.
    virtual QStringList rowCellTexts(const UsageRecord &record) const = 0;
    // Whether fillPiece() can append a row of these texts.
    virtual bool appendable(const QStringList &texts) const = 0;
    // Whether a text lays out in its cell as a fresh text layout of it does, whatever stands
    // around it.
    virtual bool isPlain(const QString &text) const = 0;
};

#endif // TABLEPIECES_H
