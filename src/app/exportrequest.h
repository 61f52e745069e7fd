#ifndef EXPORTREQUEST_H
#define EXPORTREQUEST_H

#include "usagesessions.h"

#include <QDate>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class ExportLeftovers;

// What one export is asked to write. Without the optional parts it writes exactly the usage
// report of the product into the folder.
struct ExportRequest
{
    QString productCode;
    QString folder;
    // Make the folder when it is missing (the folder above it must exist).
    bool createFolder = false;
    // Keep only what is dated in [from, to]; null bounds are open.
    QDate from;
    QDate to;
    // Write the usage report PDF; without it only what else is asked for is written.
    bool report = true;
    // Also write the usage summary PDF beside the report.
    bool summary = false;
    // The licences the site owns (Licences.ini beside the configuration when empty), and the
    // days without a start after which a dongle counts as idle, for the summary's figures.
    QString licencesPath;
    int idleDays = 30;
    // Which group each user is in (Groups.ini beside the configuration when empty).
    QString groupsPath;
    // Also write these text files; "-" means standard output.
    QString csvPath;
    QString sessionsPath;
    QString summaryJsonPath;
    QString concurrencyPath;
    QString monthsPath;
    // Files read besides the configuration and the logs (an archive file): no output may be one.
    QStringList otherInputs;
    // Files read and changed in place (an archive file and its companions): no output may be
    // one, and no log or configuration either.
    QStringList otherOutputs;
    // Write CSV fields byte for byte, formulas and all, instead of neutralising them.
    bool csvRaw = false;

    // Writes the text asked for on standard output, once everything is printed and before any
    // file is replaced; false, with *error saying why, when it could not be written. Without
    // it the text is handed back in the outcome.
    std::function<bool(const QByteArray &text, QString *error)> standardOutput;

    // Where the export leaves its rows, sessions and figures instead of freeing them; none
    // leaves them to be freed when it ends.
    ExportLeftovers *leftovers = nullptr;

    // Read the product's logs; when false, the rows and sessions come from source alone.
    bool readLogs = true;
    // Write the report and the rest; when false the export ends after source.
    bool writeFiles = true;
    // Handed each log location's sessions (its name as the configuration gives it) after
    // reading; may replace the rows and the sessions, as an archive of many machines does, and
    // add to the outcome's warnings. Answering false ends the export with nothing written.
    // Without rows (nothing written needs them) it gives instead the number of rows it would
    // have given dated in [from, to], per product type: all the outcome says of them.
    std::function<bool(const QVector<QPair<QString, UsageSessions>> &located, UsageTable *rows,
                       QMap<QString, int> *rowCounts, UsageSessions *sessions,
                       QStringList *warnings)>
        source;
    // The first and the last date of source's rows, asked only when the period holds none, so
    // that the outcome can say where they lie; null dates when not known.
    std::function<QPair<QDate, QDate>()> sourceSpan;

    // Only the report and the rows' CSV print rows; the rest is made from sessions.
    bool wantsRows() const { return report || !csvPath.isEmpty(); }

    bool wantsSessions() const
    {
        return summary || !sessionsPath.isEmpty() || !summaryJsonPath.isEmpty() ||
               !concurrencyPath.isEmpty() || !monthsPath.isEmpty() || source;
    }
};

#endif // EXPORTREQUEST_H
