/*
 * Writes the table's rows as CSV. quoteField first neutralises a field, unless raw is asked for,
 * and then wraps it in double quotes only when it holds a comma, a quote, CR or LF. toCsv walks
 * the table in key order and each key's records in order, quoting the type, user, dongle number
 * and log action, while the date and time texts go in as they are.
 */
#include "usagecsvwriter.h"

namespace {

const QString kHeader = QStringLiteral("Product type,Username,Dongle No.,Date,Time,Log");

} // namespace

QString UsageCsvWriter::neutralised(const QString &field)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    // An empty field has no first character to test and is returned empty.
    if (field.isEmpty() || !kFormulaStarts.contains(field.at(0)))
        return field;
    return QLatin1Char('\'') + field;
}

QString UsageCsvWriter::quoteField(const QString &text, Formulas formulas)
{
    const QString field = formulas == Formulas::Raw ? text : neutralised(text);
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\r')) && !field.contains(QLatin1Char('\n')))
        return field;
    QString quoted = field;
    // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray UsageCsvWriter::toCsv(const UsageTable &table, Formulas formulas)
{
    QString text = kHeader + QLatin1Char('\n');
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QString type = quoteField(it.key(), formulas);
        for (const UsageRecord &record : it.value()) {
            text += type + QLatin1Char(',') + quoteField(record.userName(), formulas) +
                    QLatin1Char(',') + quoteField(record.dogNum(), formulas) + QLatin1Char(',') +
                    record.dateText() + QLatin1Char(',') + record.timeText() + QLatin1Char(',') +
                    quoteField(record.logAction(), formulas) + QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}
