/*
 * Declares every option of the export tool on one QCommandLineParser, parses the arguments and
 * turns them into an ExportRequest. parse ends the run early for help, for the version, or for the
 * first misuse found. The misuse checks run in a fixed order: dates, positional count, archive
 * options, outputs, figure files, then the export folder. dateMisuse also stores the parsed dates
 * that request() later copies, so request() gives those dates only after a parse that returned
 * true. Every usage error is one line on err with exit status 64.
 */
#include "exportoptions.h"

#include "fileidentity.h"
#include "productconfigstore.h"
#include "publicdocuments.h"
#include "usagearchive.h"

#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>

namespace {

// The single format for --from, --to and the dates quoted back in messages.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

void writeLine(QIODevice *device, const QString &line)
{
    device->write(line.toUtf8() + '\n');
}

// A date written yyyy-MM-dd; the text says what is wrong with any other.
QString parseDate(const QString &option, const QString &text, QDate *date)
{
    *date = QDate::fromString(text, kDateFormat);
    // fromString fails both for a wrong shape and for an impossible day; the pattern below tells
    // the two cases apart.
    if (date->isValid())
        return QString();
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // Text with the right shape but no real day, such as a thirtieth of February, gets "there is
    // no such date"; a word such as "March" gets the format hint.
    if (shape.match(text).hasMatch())
        return QStringLiteral("%1 %2: there is no such date").arg(option, text);
    // The date forgotten, the next argument was taken for it.
    return QStringLiteral("%1 needs a date written yyyy-MM-dd, not \"%2\"").arg(option, text);
}

} // namespace

// m_parser is declared before m_help and m_version, so it already exists when they are created
// from addHelpOption and addVersionOption in this initializer list. The order in which options are
// added fixes their order in --help.
ExportOptions::ExportOptions()
    : m_config(QStringLiteral("config"),
               QStringLiteral("Product configuration (default: ProductConfig.ini beside the "
                              "program)."),
               QStringLiteral("FILE")),
      m_publicDocuments(QStringLiteral("public-documents"),
                        QStringLiteral("Folder below which the log locations lie (default: the "
                                       "public documents folder)."),
                        QStringLiteral("DIR")),
      m_csv(QStringLiteral("csv"),
            QStringLiteral("Also write the rows as CSV to FILE (- for standard output)."),
            QStringLiteral("FILE")),
      m_sessions(QStringLiteral("sessions"),
                 QStringLiteral("Also write the sessions (paired In and Out rows) as CSV to FILE "
                                "(- for standard output)."),
                 QStringLiteral("FILE")),
      m_summaryJson(QStringLiteral("summary-json"),
                    QStringLiteral("Also write the usage figures (hours, peak concurrent use, "
                                   "users) as JSON to FILE (- for standard output)."),
                    QStringLiteral("FILE")),
      m_concurrency(QStringLiteral("concurrency"),
                    QStringLiteral("Also write how many sessions ran at once, as CSV stretches of "
                                   "time, to FILE (- for standard output)."),
                    QStringLiteral("FILE")),
      m_months(QStringLiteral("months"),
               QStringLiteral("Also write the figures of each month (sessions, hours, users, "
                              "peak, licences for 99% of busy time) as CSV to FILE (- for "
                              "standard output)."),
               QStringLiteral("FILE")),
      m_summary(QStringLiteral("summary"),
                QStringLiteral("Also write <folder>/<code>_UsageSummary.pdf: the figures, a chart "
                               "of concurrent use and the users by hours.")),
      m_noReport(QStringLiteral("no-report"),
                 QStringLiteral("Write no report PDF: only the summary, the JSON, the sessions "
                                "or the CSV asked for.")),
      m_createFolder(QStringLiteral("create-folder"),
                     QStringLiteral("Make EXPORT_FOLDER when it is missing (the folder above it "
                                    "must exist), for a dated folder of each month's report.")),
      m_licences(QStringLiteral("licences"),
                 QStringLiteral("The licences owned, per product code and type, for the summary "
                                "(default: Licences.ini beside the configuration, when there)."),
                 QStringLiteral("FILE")),
      m_groups(QStringLiteral("groups"),
               QStringLiteral("Which group each user is in, for the figures per group (default: "
                              "Groups.ini beside the configuration, when there)."),
               QStringLiteral("FILE")),
      m_idleDays(QStringLiteral("idle-days"),
                 QStringLiteral("A dongle not started in the last N days of the period is idle "
                                "(default: 30)."),
                 QStringLiteral("N")),
      m_from(QStringLiteral("from"),
             QStringLiteral("Keep rows dated on or after DATE (yyyy-MM-dd)."),
             QStringLiteral("DATE")),
      m_to(QStringLiteral("to"), QStringLiteral("Keep rows dated on or before DATE (yyyy-MM-dd)."),
           QStringLiteral("DATE")),
      m_csvRaw(QStringLiteral("csv-raw"),
               QStringLiteral("Write CSV fields byte for byte; by default a field beginning with "
                              "=, +, -, @, TAB or CR gets a leading ' so that spreadsheets do not "
                              "run it.")),
      m_list(QStringLiteral("list-products"),
             QStringLiteral("List the configured products, their readers and log locations.")),
      m_help(m_parser.addHelpOption()), m_version(m_parser.addVersionOption())
{
    // The exit statuses listed here match the values of ExportCommand::ExitCode; a change to
    // either must be made to both.
    m_parser.setApplicationDescription(QStringLiteral(
        "Writes the usage report of one product as a PDF, as the window's Export button does.\n"
        "\n"
        "Other forms:\n"
        "  PlinthraUsageExport [options] --list-products [--archive DB]\n"
        "  PlinthraUsageExport [options] --archive DB --ingest-only PRODUCT_CODE\n"
        "  PlinthraUsageExport [options] --archive DB --from-archive PRODUCT_CODE EXPORT_FOLDER\n"
        "\n"
        "Exit status: 0 written; 1 no reader for the product code; 2 the export folder does not\n"
        "exist or is not a folder; 3 a file could not be written (the previous files are\n"
        "untouched); 4 no log of the product was found (nothing written); 5 written, but some\n"
        "log could not be read; 6 the archive could not be used (left as it was); 7 nothing of\n"
        "the ingest went into the archive; 64 wrong usage, or an output names an input or\n"
        "another output; 66 the configuration is missing or unreadable."));
    m_parser.addOptions({m_config, m_publicDocuments, m_csv, m_sessions, m_summaryJson,
                         m_concurrency, m_months, m_summary, m_noReport, m_createFolder, m_licences,
                         m_groups, m_idleDays, m_from, m_to, m_csvRaw, m_list});
    // Created after addOptions so that its four options follow the others in --help, and before
    // the positional arguments are declared.
    m_archive = std::make_unique<ArchiveExport>(m_parser);
    m_parser.addPositionalArgument(QStringLiteral("PRODUCT_CODE"),
                                   QStringLiteral("Product code, as listed in the configuration."));
    m_parser.addPositionalArgument(QStringLiteral("EXPORT_FOLDER"),
                                   QStringLiteral("Existing folder that receives the report."));
}

int ExportOptions::usageError(QIODevice *err, const QString &message)
{
    // The returned 64 is the same value as ExportCommand::Usage.
    writeLine(err, QStringLiteral("PlinthraUsageExport: %1 (see --help)").arg(message));
    return 64;
}

bool ExportOptions::parse(const QStringList &arguments, QIODevice *out, QIODevice *err, int *status)
{
    *status = 0;
    // An unknown option or a missing option value is a usage error, reported with the parser's own
    // error text.
    if (!m_parser.parse(arguments)) {
        *status = usageError(err, m_parser.errorText());
        return false;
    }
    // Help and the version end the run with *status still 0, so the process exits successfully.
    if (m_parser.isSet(m_help)) {
        out->write(m_parser.helpText().toUtf8());
        return false;
    }
    if (m_parser.isSet(m_version)) {
        writeLine(out,
                  QStringLiteral("PlinthraUsageExport %1").arg(QStringLiteral(PLINTHRA_VERSION)));
        return false;
    }
    // Dates are checked first because dateMisuse is also what stores m_fromDate and m_toDate for
    // request(); the other checks run only when the dates are sound.
    QString problem = dateMisuse();
    if (problem.isEmpty())
        problem = misuse();
    if (problem.isEmpty())
        return true;
    *status = usageError(err, problem);
    return false;
}

QString ExportOptions::dateMisuse()
{
    QString problem;
    if (m_parser.isSet(m_from))
        problem = parseDate(QStringLiteral("--from"), m_parser.value(m_from), &m_fromDate);
    // --to is parsed only when --from was sound, so at most one date problem is reported.
    if (problem.isEmpty() && m_parser.isSet(m_to))
        problem = parseDate(QStringLiteral("--to"), m_parser.value(m_to), &m_toDate);
    // Checked only when both dates are given; equal dates are allowed and keep a single day.
    if (problem.isEmpty() && !m_fromDate.isNull() && !m_toDate.isNull() && m_fromDate > m_toDate)
        problem = QStringLiteral("--from %1 lies after --to %2")
                      .arg(m_fromDate.toString(kDateFormat), m_toDate.toString(kDateFormat));
    return problem;
}

QString ExportOptions::misuse() const
{
    const QStringList positional = m_parser.positionalArguments();
    // A listing ignores every other check; it only refuses positional arguments.
    if (listing())
        return positional.isEmpty()
                   ? QString()
                   : QStringLiteral("--list-products takes no product code or folder");
    // positionalCount is 1 with --ingest-only and 2 otherwise, so a lone "ABC" without
    // --ingest-only gets the two-argument message.
    if (positional.size() != m_archive->positionalCount())
        return m_archive->ingestOnly() ? QStringLiteral("--ingest-only expects PRODUCT_CODE alone")
                                       : QStringLiteral("expected PRODUCT_CODE and EXPORT_FOLDER");
    if (!m_archive->usageError().isEmpty())
        return m_archive->usageError();
    const QString outputs = outputMisuse();
    if (!outputs.isEmpty())
        return outputs;
    const QString figures = figureMisuse();
    if (!figures.isEmpty())
        return figures;
    // The count can be right while the folder is an empty argument (""); that is refused here
    // instead of being taken as some folder.
    if (!m_archive->ingestOnly() && positional.value(1).isEmpty())
        return QStringLiteral("the export folder is empty; name a folder, . for the current one");
    return QString();
}

QString ExportOptions::outputMisuse() const
{
    int toStandardOutput = 0;
    // What the names open counts, not their spelling: /dev/stdout and /proc/self/fd/1 are
    // standard output too.
    const FileIdentity standardOutput = FileIdentity::ofDescriptor(1);
    for (const QCommandLineOption *option :
         {&m_csv, &m_sessions, &m_summaryJson, &m_concurrency, &m_months}) {
        if (!m_parser.isSet(*option))
            continue;
        const QString value = m_parser.value(*option);
        // An empty value such as --csv= is refused here rather than becoming an empty file name
        // later.
        if (value.isEmpty())
            return QStringLiteral("--%1 needs a file name, or - for standard output")
                .arg(option->names().constFirst());
        // For example, "--csv -" and "--months /dev/stdout" both count, which makes two and fails
        // the check below.
        if (value == QLatin1String("-") ||
            (!standardOutput.isNullDevice() && FileIdentity(value).sameFile(standardOutput)))
            ++toStandardOutput;
    }
    // Two outputs on standard output would mix into one stream, so at most one may use it.
    if (toStandardOutput > 1)
        return QStringLiteral("only one of --csv, --sessions, --summary-json, --concurrency and "
                              "--months can write to standard output");
    const bool somethingElse = m_parser.isSet(m_summary) || m_parser.isSet(m_csv) ||
                               m_parser.isSet(m_sessions) || m_parser.isSet(m_summaryJson) ||
                               m_parser.isSet(m_concurrency) || m_parser.isSet(m_months);
    // --no-report with nothing else to write is refused, unless --ingest-only is set, because then
    // the archive itself is the result.
    if (m_parser.isSet(m_noReport) && !somethingElse && !m_archive->ingestOnly())
        return QStringLiteral("--no-report leaves nothing to write; add --summary, "
                              "--summary-json, --concurrency, --months, --sessions or --csv");
    return QString();
}

QString ExportOptions::figureMisuse() const
{
    // Only the existence of a regular file is checked, so a wrong path is a usage error before any
    // log is read; its content is judged later.
    if (m_parser.isSet(m_licences) && !QFileInfo(m_parser.value(m_licences)).isFile())
        return QStringLiteral("--licences %1: there is no such file")
            .arg(m_parser.value(m_licences));
    if (m_parser.isSet(m_groups) && !QFileInfo(m_parser.value(m_groups)).isFile())
        return QStringLiteral("--groups %1: there is no such file").arg(m_parser.value(m_groups));
    bool ok = true;
    // ok starts true and is set by toInt. For example, "abc" fails through ok, "-3" fails as
    // negative, and "0" is accepted.
    if (m_parser.isSet(m_idleDays) && (m_parser.value(m_idleDays).toInt(&ok) < 0 || !ok))
        return QStringLiteral("--idle-days needs a number of days, not \"%1\"")
            .arg(m_parser.value(m_idleDays));
    return QString();
}

QString ExportOptions::configPath() const
{
    return m_parser.isSet(m_config) ? m_parser.value(m_config)
                                    : ProductConfigStore::defaultFilePath();
}

QString ExportOptions::publicDocuments() const
{
    return m_parser.isSet(m_publicDocuments) ? m_parser.value(m_publicDocuments)
                                             : PublicDocuments::path();
}

QStringList ExportOptions::archiveFiles() const
{
    QStringList files;
    // The archive path is read by the option's name, because the option object belongs to
    // ArchiveExport.
    const QString path = m_parser.value(QStringLiteral("archive"));
    // A server archive has no local files to guard, so nothing is listed for it.
    if (!m_archive->isSet() || UsageArchive::isServerUrl(path))
        return files;
    // SQLite keeps companions beside the file, removed and created as it goes.
    for (const QString &suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        files << path + suffix;
    return files;
}

ExportRequest ExportOptions::request() const
{
    const QStringList positional = m_parser.positionalArguments();
    ExportRequest request;
    // value gives empty text for a missing argument; with --ingest-only, for instance, the folder
    // is empty.
    request.productCode = positional.value(0);
    request.folder = positional.value(1);
    request.from = m_fromDate;
    request.to = m_toDate;
    // The PDF report is written unless --no-report is given.
    request.report = !m_parser.isSet(m_noReport);
    request.createFolder = m_parser.isSet(m_createFolder);
    request.summary = m_parser.isSet(m_summary);
    request.csvPath = m_parser.value(m_csv);
    request.sessionsPath = m_parser.value(m_sessions);
    request.summaryJsonPath = m_parser.value(m_summaryJson);
    request.concurrencyPath = m_parser.value(m_concurrency);
    request.monthsPath = m_parser.value(m_months);
    request.csvRaw = m_parser.isSet(m_csvRaw);
    request.licencesPath = m_parser.value(m_licences);
    request.groupsPath = m_parser.value(m_groups);
    // When unset, idleDays keeps the request's default; a set value was already checked as a
    // non-negative number in figureMisuse.
    if (m_parser.isSet(m_idleDays))
        request.idleDays = m_parser.value(m_idleDays).toInt();
    // The archive's files are handed over as outputs other than the export's own, so an export
    // file that names one of them can be caught like any other clash of outputs.
    request.otherOutputs = archiveFiles();
    return request;
}
