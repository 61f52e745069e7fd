#ifndef REPORTPAGESLOG_H
#define REPORTPAGESLOG_H

#include <QLoggingCategory>

// Which way the report's pages went, table by table: laid out by the toolkit in pieces, drawn
// as steady pages or row by row, and why a shape of rows was left to the toolkit. Turn it on
// with QT_LOGGING_RULES="plinthra.report.pages.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcReportPages)

#endif // REPORTPAGESLOG_H
