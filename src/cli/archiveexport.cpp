/*
 * Adds the command line's archive options and carries out what they ask for. run() opens the
 * archive named by --archive and files the logs read under the machine name. It then either
 * reports the ingest's counts and stops, or loads sessions and report rows back out of the
 * archive. span() and list() open an existing archive without creating it and read its per-machine
 * listing: span() for one product code's date range, list() for a printed listing. A failure
 * writes the archive's error text and becomes the exit code WriteFailed or Unavailable.
 */
#include "archiveexport.h"

#include "exportdriver.h"
#include "exportoutcome.h"
#include "usagearchive.h"

#include <QCommandLineParser>
#include <QIODevice>

namespace {

void writeLine(QIODevice *device, const QString &line)
{
    // Writes one UTF-8 line per call, with the newline added here.
    device->write(line.toUtf8() + '\n');
}

// A name as one line of text: control characters (a newline would forge a line) shown as
// escapes.
QString printable(const QString &name)
{
    QString text;
    for (const QChar c : name) {
        // Control characters and the Unicode line and paragraph separators become \x and at least
        // two hex digits. A newline becomes "\x0a" and U+2028 becomes "\x2028".
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

// The bytes of a name, as the system gave them, must be UTF-8: two names of bytes that are not
// would both read as the same replacement characters and be taken for one machine.
bool isPlainName(const QString &name)
{
    // A name passes only when it holds no replacement character and printable() leaves it
    // unchanged.
    return !name.contains(QChar(QChar::ReplacementCharacter)) && printable(name) == name;
}

int failed(const UsageArchive &archive, QIODevice *err)
{
    writeLine(err, archive.errorText());
    // A write failure gets its own exit code; any other failure counts as the archive being
    // unavailable.
    return archive.failure() == UsageArchive::Failure::WriteFailed ? ArchiveExport::WriteFailed
                                                                   : ArchiveExport::Unavailable;
}

} // namespace

ArchiveExport::ArchiveExport(QCommandLineParser &parser)
    : m_parser(parser),
      m_archive(QStringLiteral("archive"),
                QStringLiteral("Add the logs read to the usage archive DB, a file (created when "
                               "missing) or postgresql://user@host:port/database (password from "
                               "PGPASSWORD or the password file), and report every machine in "
                               "it."),
                QStringLiteral("DB")),
      m_ingestOnly(QStringLiteral("ingest-only"),
                   QStringLiteral("Only add the logs to the archive; write nothing else (no "
                                  "EXPORT_FOLDER).")),
      m_fromArchive(QStringLiteral("from-archive"),
                    QStringLiteral("Read no logs: report from the archive alone.")),
      m_machine(QStringLiteral("machine"),
                QStringLiteral("The name the logs are filed under in the archive (default: the "
                               "host name at this machine's first ingest, kept by its unique ID "
                               "when the host is renamed)."),
                QStringLiteral("NAME"))
{
    // All four options are registered with the parser here, and the accessors below read them back
    // from it.
    parser.addOptions({m_archive, m_ingestOnly, m_fromArchive, m_machine});
}

QString ArchiveExport::usageError() const
{
    // These three options only modify --archive, so any of them without it is a usage error naming
    // the option's first name.
    for (const QCommandLineOption *option : {&m_ingestOnly, &m_fromArchive, &m_machine}) {
        if (m_parser.isSet(*option) && !isSet())
            return QStringLiteral("--%1 needs --archive DB").arg(option->names().constFirst());
    }
    if (isSet() && m_parser.value(m_archive).isEmpty())
        return QStringLiteral("--archive needs a file name or a postgresql:// URL");
    if (ingestOnly() && fromArchive())
        return QStringLiteral("--ingest-only and --from-archive exclude each other");
    if (fromArchive() && m_parser.isSet(m_machine))
        return QStringLiteral("--machine names the logs read, and --from-archive reads none");
    // A name of only whitespace is refused; run() trims the same way before filing.
    if (m_parser.isSet(m_machine) && m_parser.value(m_machine).trimmed().isEmpty())
        return QStringLiteral("--machine needs a name");
    if (m_parser.isSet(m_machine) && !isPlainName(m_parser.value(m_machine)))
        return QStringLiteral("--machine takes a name of printable text in UTF-8, without "
                              "control characters");
    // --ingest-only writes just its count line to err, so each output, range or listing option
    // given with it is refused by name.
    if (ingestOnly()) {
        for (const char *name :
             {"csv", "sessions", "summary-json", "summary", "concurrency", "months", "groups",
              "from", "to", "list-products", "create-folder"}) {
            if (m_parser.isSet(QString::fromLatin1(name)))
                return QStringLiteral("--ingest-only writes nothing, so --%1 has no use")
                    .arg(QString::fromLatin1(name));
        }
    }
    return QString();
}

bool ArchiveExport::isSet() const
{
    return m_parser.isSet(m_archive);
}

bool ArchiveExport::ingestOnly() const
{
    return m_parser.isSet(m_ingestOnly);
}

bool ArchiveExport::fromArchive() const
{
    return m_parser.isSet(m_fromArchive);
}

int ArchiveExport::run(const QString &productCode,
                       const QVector<QPair<QString, UsageSessions>> &located, const QDate &from,
                       const QDate &to, UsageTable *rows, QMap<QString, int> *rowCounts,
                       UsageSessions *sessions, QStringList *warnings, QIODevice *err) const
{
    UsageArchive archive;
    // With --from-archive, create is false, so a missing file or an empty database is refused
    // instead of being made an archive.
    if (!archive.open(m_parser.value(m_archive), !fromArchive()))
        return failed(archive, err);
    if (!fromArchive()) {
        const QString machine =
            m_parser.isSet(m_machine) ? m_parser.value(m_machine).trimmed() : QString();
        if (!archive.ingest(machine, productCode, located))
            return failed(archive, err);
        if (ingestOnly()) {
            const ArchiveIngest::Counts counts = archive.ingestCounts();
            // Gives one line such as "Archived 3 sessions of X from 1 log location of host in db:
            // 2 new, 1 completed, 0 already there".
            QString line =
                QStringLiteral("Archived %1 of %2 from %3 of %4 in %5: %6 new, %7 completed, %8 "
                               "already there")
                    .arg(ExportOutcome::counted(counts.read, QStringLiteral("session"),
                                                QStringLiteral("sessions")),
                         productCode,
                         ExportOutcome::counted(located.size(), QStringLiteral("log location"),
                                                QStringLiteral("log locations")),
                         printable(archive.machine()), m_parser.value(m_archive))
                    .arg(counts.added)
                    .arg(counts.completed)
                    .arg(counts.unchanged);
            // Notices go on the same line, each after "; warning:".
            for (const QString &notice : archive.notices())
                line += QStringLiteral("; warning: %1").arg(notice);
            writeLine(err, line);
            // Returns before load, so rows, rowCounts, sessions and warnings stay as the caller
            // passed them.
            return 0;
        }
    }
    // rowCounts goes to the archive only when no rows are asked for. Rows come back in log order,
    // not by time, so they are sorted next.
    if (!archive.load(productCode, from, to, sessions, rows, rows ? nullptr : rowCounts))
        return failed(archive, err);
    *warnings += archive.notices();
    if (rows)
        ExportDriver::orderByTime(*rows);
    return 0;
}

QPair<QDate, QDate> ArchiveExport::span(const QString &productCode) const
{
    UsageArchive archive;
    QVector<UsageArchive::MachineShare> shares;
    QPair<QDate, QDate> span;
    // An archive that cannot be opened or listed gives a pair of null dates, and nothing is
    // written to err.
    if (!archive.open(m_parser.value(m_archive), false) || !archive.listing(&shares))
        return span;
    for (const UsageArchive::MachineShare &share : qAsConst(shares)) {
        // Only this product code's shares with a dated row count. Rows of machine A from day 1 to
        // day 5 and of machine B from day 3 to day 9 give the span day 1 to day 9.
        if (share.productCode != productCode || !share.firstRowDate.isValid())
            continue;
        if (span.first.isNull() || share.firstRowDate < span.first)
            span.first = share.firstRowDate;
        if (span.second.isNull() || share.lastRowDate > span.second)
            span.second = share.lastRowDate;
    }
    return span;
}

int ArchiveExport::list(QIODevice *out, QIODevice *err) const
{
    UsageArchive archive;
    QVector<UsageArchive::MachineShare> shares;
    if (!archive.open(m_parser.value(m_archive), false) || !archive.listing(&shares))
        return failed(archive, err);
    const auto date = [](const QDate &day) {
        return day.isValid() ? day.toString(Qt::ISODate) : QStringLiteral("-");
    };
    QString text = QStringLiteral("Archive %1:\n").arg(m_parser.value(m_archive));
    QString code;
    // The listing comes ordered by code and machine, so a code's heading is written when the code
    // differs from the previous share's.
    for (const UsageArchive::MachineShare &share : qAsConst(shares)) {
        if (share.productCode != code)
            text += share.productCode + QLatin1Char('\n');
        code = share.productCode;
        // Tab-separated: the machine, its counted sessions, and the dates of its first and last
        // session start, "-" when undated.
        text += QStringLiteral("  %1\t%2\t%3\t%4\n")
                    .arg(printable(share.machine),
                         ExportOutcome::counted(share.sessions, QStringLiteral("session"),
                                                QStringLiteral("sessions")),
                         date(share.firstDate), date(share.lastDate));
    }
    out->write(text.toUtf8());
    return 0;
}
