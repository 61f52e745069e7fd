#ifndef STRAIGHTPRINT_H
#define STRAIGHTPRINT_H

#include "pageddocumentprinter.h"
#include "reportfonts.h"

#include <QAbstractTextDocumentLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

// The report exactly as it would be printed with no care for speed: its HTML imported once and
// handed to the toolkit's document printing, each heading first kept with its table on a
// layout like the one the printing makes.
struct StraightPrint
{
    static void print(const QString &html, const QString &path)
    {
        QTextDocument document;
        document.setDefaultFont(ReportFonts::documentFont());
        QTextCursor(&document).insertHtml(ReportFonts::carried(html));
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(path);
        document.documentLayout()->setPaintDevice(&printer);
        QTextFrameFormat root = document.rootFrame()->frameFormat();
        root.setMargin(int((2 / 2.54) * printer.logicalDpiY()));
        document.rootFrame()->setFrameFormat(root);
        document.setPageSize(QSizeF(printer.width(), printer.height()));
        PagedDocumentPrinter::keepHeadingsWithTables(document);
        // Without a page size the printing lays a copy out again, as it always does.
        document.setPageSize(QSizeF());
        document.print(&printer);
    }
};

#endif // STRAIGHTPRINT_H
