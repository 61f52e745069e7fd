/*
 * Drives one run of the command-line export. It parses the options and builds the configuration
 * environment, then either lists the configured products with their log locations or exports one
 * product through ExportJob. When an archive is named, exportProduct gives the job callbacks that
 * send the located logs' sessions through ArchiveExport and take rows back from it, and it keeps
 * the archive's own exit status for when the job says the source failed. report and exitCode turn
 * every other outcome into one line on err and an exit code.
 */
#include "exportcommand.h"

#include "archiveexport.h"
#include "exportenvironment.h"
#include "exportjob.h"
#include "exportoptions.h"
#include "fileidentity.h"
#include "publicdocuments.h"
#include "readerregistration.h"
#include "regularfile.h"
#include "usagearchive.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

namespace {

void writeLine(QIODevice *device, const QString &line)
{
    // Each message is one UTF-8 line ending in a newline, because scripts read the outcome line by
    // line.
    device->write(line.toUtf8() + '\n');
}

// Maps each job outcome onto the exit codes that the help text documents. SourceOnly, an ingest
// with nothing to write, counts as success, and Cancelled is reported as a failed write.
int exitCode(ExportOutcome::Status status)
{
    switch (status) {
    case ExportOutcome::Written:
    case ExportOutcome::SourceOnly:
        return ExportCommand::Success;
    case ExportOutcome::SourceFailed:
        return ExportCommand::WriteFailed;
    case ExportOutcome::WrittenWithUnreadableLogs:
        return ExportCommand::UnreadableLogs;
    case ExportOutcome::NoConfiguration:
        return ExportCommand::NoConfiguration;
    case ExportOutcome::NoReader:
        return ExportCommand::NoReader;
    case ExportOutcome::NoExportFolder:
    case ExportOutcome::NotAFolder:
        return ExportCommand::NoExportFolder;
    case ExportOutcome::NoLogs:
        return ExportCommand::NoLogs;
    case ExportOutcome::OutputIsInput:
        return ExportCommand::Usage;
    case ExportOutcome::WriteFailed:
    case ExportOutcome::Cancelled:
        return ExportCommand::WriteFailed;
    }
    // Reached only for a status outside the enumeration; it is reported as a failed write so that
    // an unknown status never ends the run with 0.
    return ExportCommand::WriteFailed;
}

// Whether everything written to the device reached the system.
bool flushed(QIODevice *device)
{
    // A device that is not a file has nothing to flush here and counts as flushed; for a file,
    // flush reports a full disk or a closed pipe that a buffered write did not show.
    auto *file = qobject_cast<QFileDevice *>(device);
    return !file || file->flush();
}

// What stands at a log location, for the listing: "found" only when it is what the reader
// reads, a folder for a folder reader and a file for the others, and "not readable" where the
// export would say it could not read it.
QString locationState(const QString &location, bool readsFolder)
{
    const QFileInfo info(location);
    if (!info.exists())
        return QStringLiteral("missing");
    if (readsFolder != info.isDir())
        return readsFolder ? QStringLiteral("not a folder")
                           : QStringLiteral("a folder, not a file");
    // A file reader's location is checked by actually opening it through RegularFile, so a file
    // that exists but cannot be opened reads "found, not readable". A folder is judged by its
    // permission bits alone.
    QFile file;
    const bool readable = readsFolder
                              ? info.isReadable()
                              : RegularFile::open(location, &file) == RegularFile::Outcome::Opened;
    return readable ? QStringLiteral("found") : QStringLiteral("found, not readable");
}

// Builds a tab-separated listing: each product code with its reader kind, then one indented line
// for each of its configuration names, giving the log location and its state.
QString listProducts(const ExportEnvironment &environment)
{
    const ProductConfigStore &store = environment.store();
    QString text;
    const QStringList products = store.products();
    for (const QString &code : products) {
        const QString kind = readerKind(code);
        text += QStringLiteral("%1\t%2\n").arg(code, kind);
        const QStringList names = store.configNames(code);
        for (const QString &name : names) {
            const auto config = store.config(name);
            // A configuration name whose group is absent from the file is reported and skipped; an
            // empty name without a config is skipped silently.
            if (!config || (!name.isEmpty() && !store.hasGroup(name))) {
                if (!name.isEmpty())
                    text +=
                        QStringLiteral("  [%1]\tno such group in the configuration\n").arg(name);
                continue;
            }
            // The log location is joined with a slash below the public documents folder of this
            // run.
            const QString location = environment.publicDocuments() + QLatin1Char('/') +
                                     ExportDriver::logLocation(*config);
            text += QStringLiteral("  %1\t%2\n")
                        .arg(location, locationState(location, kind == QLatin1String("directory")));
        }
    }
    return text;
}

} // namespace

// The order of steps matters. Parsing may already end the run (help, version, usage), the
// configuration is needed except when exporting from the archive alone, and the listing is handled
// before the positional checks because it takes no positional arguments.
int ExportCommand::run(const QStringList &arguments, QIODevice *out, QIODevice *err,
                       ExportLeftovers *leftovers)
{
    ExportOptions options;
    int status = Success;
    if (!options.parse(arguments, out, err, &status))
        return status;
    const ExportEnvironment environment(options.configPath(), options.publicDocuments());
    if (!environment.hasConfiguration() && (options.listing() || !options.archive().fromArchive()))
        return noConfiguration(environment, err);
    if (options.listing()) {
        out->write(listProducts(environment).toUtf8());
        // The archive's listing follows the product listing on the same output, and its status
        // becomes the run's status.
        return options.archive().isSet() ? options.archive().list(out, err) : Success;
    }
    const QString misplaced = misplacedArgument(environment, options.request());
    if (!misplaced.isEmpty())
        return ExportOptions::usageError(err, misplaced);
    return exportProduct(environment, options, out, err, leftovers);
}

int ExportCommand::noConfiguration(const ExportEnvironment &environment, QIODevice *err)
{
    // Builds an outcome only to reuse its sentence, so this message reads like the job's own
    // message about a missing configuration.
    ExportOutcome outcome;
    outcome.status = ExportOutcome::NoConfiguration;
    outcome.path = environment.configPath();
    writeLine(err, outcome.sentence() + QStringLiteral("; name another with --config FILE"));
    return NoConfiguration;
}

QString ExportCommand::misplacedArgument(const ExportEnvironment &environment,
                                         const ExportRequest &request)
{
    // A known code passes. An unknown code whose partner argument is a product code, or that looks
    // like a path, means the two were swapped; any other unknown code is left for the job to
    // judge.
    const QStringList products = environment.store().products();
    const QString &code = request.productCode;
    if (products.contains(code))
        return QString();
    if (!request.folder.isEmpty() && products.contains(request.folder))
        return QStringLiteral("\"%1\" is a product code and \"%2\" is not: PRODUCT_CODE comes "
                              "first, then EXPORT_FOLDER")
            .arg(request.folder, code);
    // Either separator, or an existing folder of that name, marks the code as a path; for example
    // "./out", or "reports" when such a folder exists.
    if (code.contains(QLatin1Char('/')) || code.contains(QLatin1Char('\\')) ||
        QFileInfo(code).isDir())
        return QStringLiteral("\"%1\" looks like a folder, not a product code: PRODUCT_CODE "
                              "comes first, then EXPORT_FOLDER")
            .arg(code);
    return QString();
}

int ExportCommand::exportProduct(const ExportEnvironment &environment, const ExportOptions &options,
                                 QIODevice *out, QIODevice *err, ExportLeftovers *leftovers)
{
    ExportRequest request = options.request();
    request.leftovers = leftovers;
    // With an archive, the logs read go into it and what is written comes out of it: every
    // machine, all history. The archive says itself what went wrong, and how it ended.
    int archiveStatus = Success;
    const ArchiveExport &archive = options.archive();
    if (archive.isSet()) {
        request.readLogs = !archive.fromArchive();
        request.writeFiles = !archive.ingestOnly();
        // The callbacks capture request, archiveStatus and err by reference, so they may only be
        // called while ExportJob::run below is running. They read productCode and the dates at the
        // time of the call.
        request.source = [&](const QVector<QPair<QString, UsageSessions>> &located,
                             UsageTable *rows, QMap<QString, int> *rowCounts,
                             UsageSessions *sessions, QStringList *warnings) {
            archiveStatus = archive.run(request.productCode, located, request.from, request.to,
                                        rows, rowCounts, sessions, warnings, err);
            // Returning false makes the job end with SourceFailed; the detailed status stays in
            // archiveStatus for the check after the job.
            return archiveStatus == Success;
        };
        request.sourceSpan = [&]() { return archive.span(request.productCode); };
    }
    // A full disk or a closed pipe behind standard output is a failed write like any other.
    request.standardOutput = [out](const QByteArray &text, QString *error) {
        // A short write and a failed flush both count as failures, and the device's error text is
        // handed back for the job's message.
        if (out->write(text) == text.size() && flushed(out))
            return true;
        *error = out->errorString();
        return false;
    };
    const ExportOutcome outcome = ExportJob::run(environment, request);
    // The archive has already written its message on err, so only its status is returned;
    // reporting the outcome here would print a second line.
    if (outcome.status == ExportOutcome::SourceFailed)
        return archiveStatus;
    return report(environment, outcome, err);
}

int ExportCommand::report(const ExportEnvironment &environment, const ExportOutcome &outcome,
                          QIODevice *err)
{
    // An ingest-only run writes no report, yet unreadable log locations still give status 5, even
    // though whatever could be read was archived.
    if (outcome.status == ExportOutcome::SourceOnly) {
        if (outcome.unreadableLocations.isEmpty())
            return Success;
        writeLine(err, QStringLiteral("Could not read %1; what could be read was archived")
                           .arg(outcome.unreadableLocations.join(QStringLiteral(", "))));
        return UnreadableLogs;
    }
    QString sentence = outcome.sentence();
    // Swapped arguments where the folder named is also a product code.
    if (outcome.status == ExportOutcome::NoExportFolder &&
        environment.store().products().contains(QFileInfo(outcome.path).fileName()))
        sentence += QStringLiteral(" (%1 is a product code: PRODUCT_CODE comes first, then "
                                   "EXPORT_FOLDER)")
                        .arg(outcome.path);
    writeLine(err, sentence);
    return exitCode(outcome.status);
}
