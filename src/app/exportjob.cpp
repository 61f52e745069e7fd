#include "exportjob.h"

#include "concurrencycsvwriter.h"
#include "exportenvironment.h"
#include "exportleftovers.h"
#include "foldermaker.h"
#include "groupfile.h"
#include "licencefile.h"
#include "monthcsvwriter.h"
#include "outputclashes.h"
#include "readcancel.h"
#include "readprogress.h"
#include "sessioncsvwriter.h"
#include "stagedfile.h"
#include "stagedpdf.h"
#include "summaryjsonwriter.h"
#include "temporaryfileregistry.h"
#include "textoutput.h"
#include "usagecsvwriter.h"
#include "usagereportwriter.h"
#include "usagesummary.h"
#include "usagesummarywriter.h"
#include "windowsname.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <utility>

namespace {

// Keeps the rows whose date lies in [from, to]; a null bound is open. Rows without a valid
// date-time cannot be placed in any range and are left out.
UsageTable filterByDate(const UsageTable &table, const QDate &from, const QDate &to)
{
    UsageTable filtered;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        UsageRecordList rows;
        for (const UsageRecord &record : it.value()) {
            if (!record.dateTime().isValid())
                continue;
            const QDate date = record.dateTime().date();
            if ((from.isNull() || date >= from) && (to.isNull() || date <= to))
                rows.append(record);
        }
        filtered.insert(it.key(), rows);
    }
    return filtered;
}

// The first and the last date of the rows that have one; null dates when none has.
QPair<QDate, QDate> datedSpan(const UsageTable &table)
{
    QPair<QDate, QDate> span;
    for (const UsageRecordList &rows : table) {
        for (const UsageRecord &row : rows) {
            if (!row.dateTime().isValid())
                continue;
            const QDate date = row.dateTime().date();
            if (span.first.isNull() || date < span.first)
                span.first = date;
            if (span.second.isNull() || date > span.second)
                span.second = date;
        }
    }
    return span;
}

// "no rows between 2030-01-01 and 2030-01-31; the logs hold rows from 2024-03-04 to
// 2024-03-07"; the second part only where the dates held are known. held says what holds them:
// "the logs hold", "the archive holds".
QString emptyPeriod(const QDate &from, const QDate &to, const QString &held,
                    const QPair<QDate, QDate> &heldDates)
{
    const auto day = [](const QDate &date) { return date.toString(Qt::ISODate); };
    QString text = from.isNull() ? QStringLiteral("no rows up to %1").arg(day(to))
                   : to.isNull()
                       ? QStringLiteral("no rows from %1 on").arg(day(from))
                       : QStringLiteral("no rows between %1 and %2").arg(day(from), day(to));
    if (!heldDates.first.isNull())
        text += QStringLiteral("; %1 rows from %2 to %3")
                    .arg(held, day(heldDates.first), day(heldDates.second));
    return text;
}

} // namespace

struct ExportJob::PendingFile
{
    QString path;
    std::function<bool()> prepare;
    std::function<bool()> commit;
    std::function<FileFailure()> failure;
};

QString ExportJob::Progress::text() const
{
    switch (stage) {
    case Reading:
        return QStringLiteral("Reading log %1 of %2").arg(current).arg(total);
    case LayingOut:
        return QStringLiteral("Laying out the report");
    case Printing:
        break;
    case PrintingSummary:
        return QStringLiteral("Printing the summary");
    }
    return (estimated ? QStringLiteral("Printing page %1 of about %2")
                      : QStringLiteral("Printing page %1 of %2"))
        .arg(current)
        .arg(total);
}

namespace {

// A path pasted with its long-path prefix names the same file as without it.
ExportRequest withPlainPaths(ExportRequest request)
{
#ifdef Q_OS_WIN
    for (QString *path : {&request.folder, &request.licencesPath, &request.groupsPath,
                          &request.csvPath, &request.sessionsPath, &request.summaryJsonPath,
                          &request.concurrencyPath, &request.monthsPath})
        *path = WindowsName::withoutLongPathPrefix(*path);
#endif
    return request;
}

} // namespace

ExportJob::ExportJob(const ExportEnvironment &environment, const ExportRequest &request,
                     const ProgressHandler &progress, const std::atomic_bool *cancel)
    : m_environment(environment), m_request(request), m_progress(progress), m_cancel(cancel)
{
    m_outcome.productCode = request.productCode;
}

ExportJob::~ExportJob()
{
    if (ExportLeftovers *leftovers = m_request.leftovers) {
        leftovers->keep(std::move(m_summary));
        leftovers->keep(std::move(m_inRange));
        leftovers->keep(std::move(m_located));
        leftovers->keep(std::move(m_sessions));
        leftovers->keep(std::move(m_table));
    }
}

ExportOutcome ExportJob::run(const ExportEnvironment &environment, const ExportRequest &request,
                             const ProgressHandler &progress, const std::atomic_bool *cancel)
{
    const ExportRequest plain = withPlainPaths(request);
    ExportJob job(environment, plain, progress, cancel);
    if (!job.checkRequest())
        return job.m_outcome;
    job.findLocations();
    if (!job.checkOutputs() || !job.readLogs() || !job.takeSource())
        return job.m_outcome;
    job.derive();
    job.makeTexts();
    job.writeOutputs();
    return job.m_outcome;
}

bool ExportJob::cancelled() const
{
    return m_cancel && m_cancel->load();
}

bool ExportJob::ends(ExportOutcome::Status status)
{
    m_outcome.status = status;
    return false;
}

bool ExportJob::failedWrite(const QString &path, const FileFailure &failure)
{
    m_outcome.failedPath = path;
    m_outcome.failure = failure.failed() ? failure : FileFailure::diagnose(path);
    return ends(failure.kind() == FileFailure::Cancelled ? ExportOutcome::Cancelled
                                                         : ExportOutcome::WriteFailed);
}

bool ExportJob::checkRequest()
{
    if (m_request.readLogs && !m_environment.hasConfiguration()) {
        m_outcome.path = m_environment.configPath();
        return ends(ExportOutcome::NoConfiguration);
    }
    // Nothing is written without writeFiles, so no folder is asked for then. A folder name
    // Windows reads otherwise ("out " is "out" there) is refused before it is looked for.
    if (m_request.writeFiles && !namesAllowed({m_request.folder}))
        return false;
    // A dated folder a month's scheduled report goes into is made first; links on its way
    // are followed as for every output.
    if (m_request.writeFiles && m_request.createFolder && !m_request.folder.isEmpty() &&
        !QFileInfo::exists(m_request.folder) &&
        !FolderMaker::make(m_request.folder, &m_outcome.failure)) {
        m_outcome.path = m_request.folder;
        return ends(ExportOutcome::NoExportFolder);
    }
    const QFileInfo folder(m_request.folder);
    if (m_request.writeFiles && (m_request.folder.isEmpty() || !folder.exists())) {
        m_outcome.path = m_request.folder;
        return ends(ExportOutcome::NoExportFolder);
    }
    if (m_request.writeFiles && !folder.isDir()) {
        m_outcome.path = m_request.folder;
        return ends(ExportOutcome::NotAFolder);
    }
    if (m_request.readLogs && !m_environment.hasReader(m_request.productCode)) {
        m_outcome.codesWithReader = m_environment.codesWithReader();
        return ends(ExportOutcome::NoReader);
    }
    return true;
}

void ExportJob::findLocations()
{
    if (!m_request.readLogs)
        return;
    m_locations = m_environment.driver().logLocations(m_request.productCode);
    m_outcome.missingConfigs = m_environment.store().missingConfigs(m_request.productCode);
    for (const QString &location : qAsConst(m_locations)) {
        // A dangling link counts as missing; what exists is read, and the readers tell which
        // of it could not be.
        if (QFileInfo::exists(location))
            m_outcome.foundLocations << location;
        else
            m_outcome.missingLocations << location;
    }
}

// Checked before anything is read or written: a log overwritten by this export's CSV would be
// read as that CSV by the next one.
bool ExportJob::checkOutputs()
{
    QStringList outputs;
    if (m_request.writeFiles) {
        if (m_request.report)
            outputs << UsageReportWriter::reportFilePath(m_request.folder, m_request.productCode);
        if (m_request.summary)
            outputs << UsageSummaryWriter::summaryFilePath(m_request.folder, m_request.productCode);
        for (const QString &path :
             {m_request.csvPath, m_request.sessionsPath, m_request.summaryJsonPath,
              m_request.concurrencyPath, m_request.monthsPath}) {
            if (!path.isEmpty() && path != QLatin1String("-"))
                outputs << path;
        }
    }
    if (!namesAllowed(outputs))
        return false;
    QStringList inputs = (m_request.readLogs ? QStringList{m_environment.configPath()} + m_locations
                                             : QStringList()) +
                         m_request.otherInputs;
    // The licence and group files are read too: no output may replace them.
    inputs << (m_request.licencesPath.isEmpty()
                   ? LicenceFile::defaultPath(m_environment.configPath())
                   : m_request.licencesPath)
           << (m_request.groupsPath.isEmpty() ? GroupFile::defaultPath(m_environment.configPath())
                                              : m_request.groupsPath);
    if (OutputClashes(inputs, m_request.otherOutputs)
            .find(outputs, &m_outcome.path, &m_outcome.clashingPath))
        return ends(ExportOutcome::OutputIsInput);
    return true;
}

// Windows would open a device for "CON", write a hidden stream of "a" for "a:b", and drop a
// trailing dot: what it wrote would not be the file asked for, or no file at all.
bool ExportJob::namesAllowed(const QStringList &outputs)
{
#ifdef Q_OS_WIN
    for (const QString &output : outputs) {
        const QString why = WindowsName::problem(output);
        if (!why.isEmpty())
            return failedWrite(output, FileFailure(FileFailure::Other, why));
    }
#else
    Q_UNUSED(outputs)
#endif
    return true;
}

bool ExportJob::readLogs()
{
    if (!m_request.readLogs)
        return true;
    // Without a single log the report would be empty: an unavailable share must not replace
    // last month's report with nothing. An ingest alone that finds no log has nothing to do
    // either, and a nightly job must hear of it before the logs rotate away.
    const bool logsOnly = !m_request.source || !m_request.writeFiles;
    if (logsOnly && m_outcome.foundLocations.isEmpty())
        return ends(ExportOutcome::NoLogs);
    bool stopped = false;
    const ReadCancel::Scope scope(m_cancel);
    Progress reading;
    // Within a log of a million lines, the bytes read tell how far it is.
    const ReadProgress::Listener bytes = [&](qint64 read, qint64 size) {
        reading.bytesRead = read;
        reading.bytes = size;
        m_progress(reading);
    };
    const ReadProgress::Scope bytesScope(m_progress ? &bytes : nullptr);
    m_table = m_environment.driver().collectUsage(
        m_request.productCode, nullptr, m_request.wantsSessions() ? &m_sessions : nullptr,
        m_request.source ? &m_located : nullptr,
        [&](int index, int count) {
            stopped = stopped || cancelled();
            reading = Progress{Progress::Reading, index + 1, count};
            if (!stopped && m_progress)
                m_progress(reading);
            return !stopped;
        },
        &m_outcome.unreadableLocations, &m_outcome.warnings);
    if (stopped || cancelled())
        return ends(ExportOutcome::Cancelled);
    for (const QString &location : qAsConst(m_outcome.unreadableLocations))
        m_outcome.foundLocations.removeAll(location);
    // Nothing could be read at all: the same as no log, and nothing replaces the last report.
    if (logsOnly && m_outcome.foundLocations.isEmpty())
        return ends(ExportOutcome::NoLogs);
    return true;
}

bool ExportJob::takeSource()
{
    if (!m_request.source)
        return true;
    // The source gives the rows anew, or only counts them where nothing prints them: a year's
    // summary from an archive would otherwise rebuild two million rows.
    if (m_request.leftovers)
        m_request.leftovers->keep(std::move(m_table));
    m_table.clear();
    if (!m_request.source(m_located, m_request.wantsRows() ? &m_table : nullptr, &m_rowCounts,
                          &m_sessions, &m_outcome.warnings))
        return ends(ExportOutcome::SourceFailed);
    if (!m_request.writeFiles)
        return ends(ExportOutcome::SourceOnly);
    return true;
}

void ExportJob::derive()
{
    const bool ranged = !m_request.from.isNull() || !m_request.to.isNull();
    // Shared, not copied: where the logs' rows lie, should the period hold none.
    const UsageTable read = m_table;
    if (ranged) {
        UsageTable inRange = filterByDate(m_table, m_request.from, m_request.to);
        if (m_request.leftovers)
            m_request.leftovers->keep(std::move(m_table));
        m_table = std::move(inRange);
    }
    for (const UsageRecordList &list : qAsConst(m_table))
        countRows(list.size());
    for (const int count : qAsConst(m_rowCounts))
        countRows(count);
    // An empty report of a period is a true answer, but must not pass for a failed reading.
    // An archive's rows reach only a day beyond the period: the archive itself says where its
    // rows lie.
    if (ranged && m_outcome.rows == 0) {
        const bool archive = bool(m_request.source);
        const QPair<QDate, QDate> span = !archive               ? datedSpan(read)
                                         : m_request.sourceSpan ? m_request.sourceSpan()
                                                                : QPair<QDate, QDate>();
        m_outcome.warnings << emptyPeriod(
            m_request.from, m_request.to,
            archive ? QStringLiteral("the archive holds") : QStringLiteral("the logs hold"), span);
    }
    if (!m_request.wantsSessions())
        return;
    m_inRange = ranged ? m_sessions.inDateRange(m_request.from, m_request.to) : m_sessions;
    m_outcome.sessions = m_inRange.sessionCount();
    if (!m_request.summary && m_request.summaryJsonPath.isEmpty() && m_request.monthsPath.isEmpty())
        return;
    const LicenceFile licences = LicenceFile::load(
        m_request.licencesPath.isEmpty() ? LicenceFile::defaultPath(m_environment.configPath())
                                         : m_request.licencesPath);
    // A report from an archive alone may have no configuration: its product is known all the
    // same. An archive's sessions are those of the period: the product types of all its
    // history are not known here, so its keys are not checked against them.
    QStringList products = m_environment.store().products();
    if (!products.contains(m_request.productCode))
        products << m_request.productCode;
    m_outcome.warnings +=
        licences.problems(m_request.productCode, products,
                          m_request.source ? QStringList() : m_sessions.productTypes());
    const GroupFile groupFile = GroupFile::load(
        m_request.groupsPath.isEmpty() ? GroupFile::defaultPath(m_environment.configPath())
                                       : m_request.groupsPath);
    m_outcome.warnings += groupFile.problems();
    QVector<UserGroups::Rule> rules;
    for (const GroupFile::Rule &rule : groupFile.rules())
        rules << UserGroups::Rule{rule.pattern, rule.group};
    m_summary = UsageSummary::compute(m_request.productCode, m_inRange, m_request.from,
                                      m_request.to, m_request.idleDays,
                                      licences.owned(m_request.productCode), UserGroups(rules));
    for (const QString &pattern : qAsConst(m_summary.patternsMatchingNone))
        m_outcome.warnings << QStringLiteral("%1: \"%2\" matches no user of these sessions")
                                  .arg(groupFile.shownPath(), pattern);
    m_summary.warnings = m_outcome.warnings;
}

void ExportJob::countRows(int rows)
{
    m_outcome.rows += rows;
    m_outcome.productTypes += rows > 0 ? 1 : 0;
}

void ExportJob::makeTexts()
{
    const UsageCsvWriter::Formulas formulas =
        m_request.csvRaw ? UsageCsvWriter::Formulas::Raw : UsageCsvWriter::Formulas::Neutralised;
    const QByteArray bom = UsageCsvWriter::byteOrderMark();
    if (!m_request.csvPath.isEmpty())
        m_texts.push_back(std::make_unique<TextOutput>(
            m_request.csvPath, UsageCsvWriter::toCsv(m_table, formulas), bom));
    if (!m_request.sessionsPath.isEmpty())
        m_texts.push_back(std::make_unique<TextOutput>(
            m_request.sessionsPath, SessionCsvWriter::toCsv(m_inRange, formulas), bom));
    if (!m_request.summaryJsonPath.isEmpty())
        m_texts.push_back(std::make_unique<TextOutput>(m_request.summaryJsonPath,
                                                       SummaryJsonWriter::toJson(m_summary)));
    if (!m_request.concurrencyPath.isEmpty())
        m_texts.push_back(std::make_unique<TextOutput>(
            m_request.concurrencyPath, ConcurrencyCsvWriter::toCsv(m_inRange, formulas), bom));
    if (!m_request.monthsPath.isEmpty())
        m_texts.push_back(std::make_unique<TextOutput>(
            m_request.monthsPath, MonthCsvWriter::toCsv(m_summary, formulas), bom));
}

// Opens every output, prints the PDFs into their staged files, and puts everything in place.
void ExportJob::writeOutputs()
{
    for (const auto &text : m_texts) {
        if (!text->open()) {
            failedWrite(text->path(), text->failure());
            return;
        }
    }
    StagedPdf report(UsageReportWriter::reportFilePath(m_request.folder, m_request.productCode));
    StagedPdf summary(UsageSummaryWriter::summaryFilePath(m_request.folder, m_request.productCode));
    QVector<PendingFile> pending;
    if (m_request.report && !printReport(report, &pending))
        return;
    if (m_request.summary && !printSummary(summary, &pending))
        return;
    // What a killed export of the summary left is not kept until the summary is asked for.
    if (!m_request.summary)
        StagedFile::removeLeftovers(summary.target());
    QStringList written;
    for (const PendingFile &file : qAsConst(pending))
        written << file.path;
    for (const auto &text : m_texts) {
        if (!m_request.report && !m_request.summary)
            written << (text->toStandardOutput() ? QStringLiteral("standard output")
                                                 : text->path());
        if (text->toStandardOutput() || text->isDirect())
            continue;
        TextOutput *output = text.get();
        pending.append({output->path(), [output] { return output->prepare(); },
                        [output] { return output->commit(); },
                        [output] { return output->failure(); }});
    }
    for (const QString &notice : {report.notice(), summary.notice()}) {
        if (!notice.isEmpty())
            m_outcome.notices << notice;
    }
    for (const auto &text : m_texts) {
        if (!text->notice().isEmpty())
            m_outcome.notices << text->notice();
    }
    finishOutputs(pending);
    if (m_outcome.status == ExportOutcome::WriteFailed ||
        m_outcome.status == ExportOutcome::Cancelled)
        return;
    // The report, then the summary; the text files only when neither PDF was asked for.
    m_outcome.writtenPaths = written;
    m_outcome.status = m_outcome.unreadableLocations.isEmpty()
                           ? ExportOutcome::Written
                           : ExportOutcome::WrittenWithUnreadableLogs;
}

bool ExportJob::printReport(StagedPdf &staged, QVector<PendingFile> *pending)
{
    if (m_progress)
        m_progress(Progress{Progress::LayingOut, 0, 0});
    UsageReportWriter writer(m_environment.store().reportHeader());
    writer.setSubject(
        UsageReportWriter::subjectLine(m_request.productCode, m_request.from, m_request.to));
    const bool printed =
        staged.open() && writer.print(staged, m_table, [&](int page, int pageCount, bool exact) {
            if (cancelled())
                return false;
            if (m_progress)
                m_progress(Progress{Progress::Printing, page, pageCount, !exact});
            return true;
        });
    if (!printed)
        return failedWrite(staged.target(), staged.failure());
    pending->append({staged.target(), [&staged] { return staged.prepare(); },
                     [&staged] { return staged.commit(); },
                     [&staged] { return staged.failure(); }});
    return true;
}

bool ExportJob::printSummary(StagedPdf &staged, QVector<PendingFile> *pending)
{
    if (cancelled())
        return failedWrite(staged.target(), FileFailure(FileFailure::Cancelled));
    if (m_progress)
        m_progress(Progress{Progress::PrintingSummary, 0, 0});
    const UsageSummaryWriter writer(m_environment.store().reportHeader());
    if (!staged.open() || !writer.print(m_summary, staged.device()))
        return failedWrite(staged.target(), staged.failure());
    pending->append({staged.target(), [&staged] { return staged.prepare(); },
                     [&staged] { return staged.commit(); },
                     [&staged] { return staged.failure(); }});
    return true;
}

// The streams get their text first, then every staged file is made durable, and only then is
// any file replaced, so that a failure before the renames leaves every previous file as it
// was. A rename that still fails (rare: the folder changed under us) leaves the outcome saying
// which files are new and which were left as they were.
void ExportJob::finishOutputs(const QVector<PendingFile> &pending)
{
    for (const auto &text : m_texts) {
        if (!text->stream()) {
            failedWrite(text->path(), text->failure());
            return;
        }
        if (!text->toStandardOutput())
            continue;
        QString error;
        if (!m_request.standardOutput) {
            m_outcome.standardOutput = text->content();
        } else if (!m_request.standardOutput(text->content(), &error)) {
            failedWrite(QStringLiteral("standard output"), FileFailure(FileFailure::Other, error));
            return;
        }
    }
    for (const PendingFile &file : pending) {
        if (!file.prepare()) {
            failedWrite(file.path, file.failure());
            return;
        }
    }
    if (cancelled()) {
        failedWrite(pending.value(0).path, FileFailure(FileFailure::Cancelled));
        return;
    }
    commitAll(pending);
}

void ExportJob::commitAll(const QVector<PendingFile> &pending)
{
    TemporaryFileRegistry::holdTermination();
    int failed = -1;
    QStringList replaced;
    for (int i = 0; i < pending.size() && failed < 0; ++i) {
        if (pending.at(i).commit()) {
            m_outcome.writtenPaths << pending.at(i).path;
            replaced << pending.at(i).path;
        } else {
            failed = i;
        }
    }
    if (const int signalNumber = TemporaryFileRegistry::releaseTermination())
        m_outcome.notices << QStringLiteral("a request to end (signal %1) came while the files "
                                            "were being replaced and was held until the last "
                                            "one; new: %2; the process ends now")
                                 .arg(signalNumber)
                                 .arg(replaced.isEmpty() ? QStringLiteral("none")
                                                         : replaced.join(QStringLiteral(", ")));
    if (failed < 0)
        return;
    for (int j = failed + 1; j < pending.size(); ++j)
        m_outcome.unchangedPaths << pending.at(j).path;
    failedWrite(pending.at(failed).path, pending.at(failed).failure());
}
