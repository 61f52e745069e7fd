#ifndef MONTHCSVWRITER_H
#define MONTHCSVWRITER_H

#include "usagecsvwriter.h"
#include "usagesummary.h"

#include <QByteArray>

// The summary's figures month by month, for a spreadsheet's chart of them: one line per product
// type and month, in the dialect of the sessions' CSV.
class MonthCsvWriter
{
public:
    // "Product type,Month,Sessions,Hours,Users,Peak,Licences for 99%,Owned"; the month as
    // "yyyy-MM", the hours with two decimals, Owned empty when not known.
    static QByteArray
    toCsv(const UsageSummary &summary,
          UsageCsvWriter::Formulas formulas = UsageCsvWriter::Formulas::Neutralised);
};

#endif // MONTHCSVWRITER_H
