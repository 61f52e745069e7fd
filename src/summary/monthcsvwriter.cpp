/*
 * Turns the summary into CSV with one line per product type and month, in the order of the
 * summary's product types and then of each type's months. The type's name goes through
 * UsageCsvWriter::quoteField, the counts are written as plain integers, and the finished text is
 * encoded as UTF-8.
 */
#include "monthcsvwriter.h"

namespace {

const QString kHeader =
    QStringLiteral("Product type,Month,Sessions,Hours,Users,Peak,Licences for 99%,Owned");

// Hundredths written as a number with two decimals: 12345 gives "123.45", and 7 gives "0.07"
// because the remainder is padded to two digits with a zero.
QString hoursText(qint64 hundredths)
{
    return QStringLiteral("%1.%2")
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

QByteArray MonthCsvWriter::toCsv(const UsageSummary &summary, UsageCsvWriter::Formulas formulas)
{
    QString text = kHeader + QLatin1Char('\n');
    const QChar comma = QLatin1Char(',');
    for (const ProductTypeFigures &figures : summary.productTypes) {
        const QString type = UsageCsvWriter::quoteField(figures.name, formulas);
        // A negative owned count means the count is unknown, and it leaves the last field empty on
        // every line of that type.
        const QString owned = figures.owned < 0 ? QString() : QString::number(figures.owned);
        for (const MonthFigures &month : figures.months) {
            text += type + comma + month.month.toString(QStringLiteral("yyyy-MM")) + comma +
                    QString::number(month.closedSessions) + comma +
                    hoursText(month.hundredthsOfHours()) + comma + QString::number(month.users) +
                    comma + QString::number(month.peakConcurrent) + comma +
                    QString::number(month.licences99) + comma + owned + QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}
