/*
 * Checks how an export writes its outputs: a name that is a link, a hard link or an input is
 * replaced or refused, never written through; streams are written directly; sockets are refused.
 * It also checks mode bits, the report's lock, the removal of dead exports' leftovers,
 * neutralising CSV formulas, cutting long texts in PDFs, and cleanup after a terminating signal.
 * Most tests build an ExportSite holding a DLV log, set outputs on an ExportRequest, run it in
 * process and inspect the file system with lstat and stat. Some run ExportCommand with in-memory
 * streams; one starts the built PlinthraUsageExport binary and signals it. Tests of POSIX
 * behaviour skip themselves on Windows.
 */
#include "exportcommand.h"
#include "exportenvironment.h"
#include "exportjob.h"
#include "exportsite.h"
#include "printedtext.h"
#include "testsupport.h"
#include "usagecsvwriter.h"
#include "usagereportwriter.h"

#include <QBuffer>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// What an output held before the export; comparing against it shows whether a file was left alone
// or replaced.
const QByteArray kOld = "the previous file\n";

#ifdef Q_OS_UNIX
// lstat looks at the name itself and not at what a link leads to; a missing path reads as false.
bool isSymLink(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Returns only the file-type bits of the name itself, and 0 when lstat fails, so a missing name
// never matches a real type.
mode_t fileType(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// Follows links through stat and keeps the permission, setuid, setgid and sticky bits (07777); -1
// when stat fails.
int modeBits(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                     : -1;
}
#endif

using Site = ExportSite;

// Sets one output of a request by name.
void setOutput(ExportRequest &request, const QString &output, const QString &path)
{
    // "report" matches no branch, so the request stays as it is; "summary" only sets the flag,
    // because the summary's name is fixed.
    if (output == "csv")
        request.csvPath = path;
    else if (output == "sessions")
        request.sessionsPath = path;
    else if (output == "json")
        request.summaryJsonPath = path;
    else if (output == "summary")
        request.summary = true;
}

#ifdef Q_OS_UNIX
// Where each output lands: the report and summary at their fixed names in out, any other as
// "<out>/<output>.out", so "json" gives "<out>/json.out".
QString outputPath(const Site &site, const QString &output)
{
    if (output == "report")
        return site.report();
    if (output == "summary")
        return site.out() + "/DLV_UsageSummary.pdf";
    return site.out() + "/" + output + ".out";
}
#endif

// One row per user; every row gets the given name if one is given. Row i has number 1000+i, day
// 1+i%28 and minute i%60, both zero-padded, so i=30 gives "2024-03-03 08:30" to "2024-03-03
// 09:30".
QByteArray dlvLog(int users, const QString &name = QString())
{
    QByteArray log;
    for (int i = 0; i < users; ++i) {
        log += QStringLiteral("%1,%2,Suite,2024-03-%3 08:%4,2024-03-%3 09:%4\n")
                   .arg(name.isEmpty() ? QStringLiteral("user%1").arg(i) : name)
                   .arg(1000 + i)
                   .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    }
    return log;
}

// The command-line tool's status for the arguments; what it says on standard error in errors.
int runCommand(const QStringList &arguments, QByteArray *errors)
{
    // Standard output and error go to in-memory buffers; only the error text is handed back.
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const int status = ExportCommand::run(arguments, &out, &err);
    *errors = err.data();
    return status;
}

#ifdef Q_OS_UNIX
// Sets the process-wide umask for its own lifetime and restores the previous one when destroyed,
// so a changed mask cannot leak into later tests.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};
#endif

} // namespace

class TestExportWrites : public QObject
{
    Q_OBJECT

private slots:
    void linkIsReplacedNotFollowed_data();
    void linkIsReplacedNotFollowed();
    void stagesWithoutAName();
    void streamIsWrittenDirectly_data();
    void streamIsWrittenDirectly();
    void socketIsNeverReplaced();
    void outputLinkedToInputReplacesOnlyItsName_data();
    void outputLinkedToInputReplacesOnlyItsName();
    void outputNamingInputIsRefused_data();
    void outputNamingInputIsRefused();
    void outputNamingInputExitsWithUsage_data();
    void outputNamingInputExitsWithUsage();
    void modeFollowsUmaskOrOldFile_data();
    void modeFollowsUmaskOrOldFile();
    void deadPartsAreRemoved();
    void liveExportOfSameReportIsRefused();
    void formulasAreNeutralised_data();
    void formulasAreNeutralised();
    void everyCsvIsNeutralisedUnlessRaw_data();
    void everyCsvIsNeutralisedUnlessRaw();
    void longTextsAreCutInPdfOnly_data();
    void longTextsAreCutInPdfOnly();
    void terminationRemovesTemporaryFiles_data();
    void terminationRemovesTemporaryFiles();
};

void TestExportWrites::linkIsReplacedNotFollowed_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("dangling");
    // Each of the five outputs is tried once as a link to an existing file and once as a link to
    // nothing.
    for (const char *output : {"report", "summary", "csv", "sessions", "json"}) {
        QTest::addRow("%s to a file", output) << QString(output) << false;
        QTest::addRow("%s dangling", output) << QString(output) << true;
    }
}

void TestExportWrites::linkIsReplacedNotFollowed()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic links are POSIX: QFile::link makes a shortcut file on Windows");
#else
    QFETCH(QString, output);
    QFETCH(bool, dangling);
    const Site site;
    const QString victim = site.path("victim/.profile");
    // In the dangling case only the folder exists, so the link leads to a missing file.
    if (!dangling)
        QVERIFY(TestSupport::writeFile(victim, kOld));
    else
        QVERIFY(QDir().mkpath(site.path("victim")));
    const QString target = outputPath(site, output);
    // Makes the output's name a symbolic link that leads to victim.
    QVERIFY(QFile::link(victim, target));

    ExportRequest request;
    setOutput(request, output, target);
    const ExportOutcome outcome = site.run(request);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));

    // The name must now be a regular file with content, not the link.
    QVERIFY(!isSymLink(target));
    QVERIFY(QFileInfo(target).size() > 0);
    // Writing through a dangling link would have created victim; otherwise victim must keep its
    // old content.
    if (dangling)
        QVERIFY(!QFileInfo::exists(victim));
    else
        QCOMPARE(TestSupport::readFile(victim), kOld);
#endif
}

void TestExportWrites::stagesWithoutAName()
{
#ifdef Q_OS_WIN
    QSKIP("staging without a name and the private lock are POSIX");
#else
    // A staged file that has a name in a shared folder can be renamed away and replaced while
    // it is printed; one without a name cannot. Only the lock, ours and private, is there.
    const Site site;
    QStringList names;
    bool checked = false;
    // Checks only once, at the first printing step, while the report is being written.
    const ExportOutcome outcome =
        site.run(ExportRequest(), [&](const ExportJob::Progress &progress) {
            if (progress.stage != ExportJob::Progress::Printing || checked)
                return;
            checked = true;
            // Lists what is in out besides nothing, so the staged report would appear here if it
            // had a name.
            names = site.strays(site.out(), {});
            const QString lock = site.report() + ".lock";
            QCOMPARE(fileType(lock), mode_t(S_IFREG));
            // The lock is a regular file readable and writable only by its owner.
            QCOMPARE(modeBits(lock), 0600);
        });
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    QVERIFY(checked);
    // Only the lock is present during printing; after the run nothing is left beyond the report.
    QCOMPARE(names, QStringList{"DLV_UsageReport.pdf.lock"});
    QCOMPARE(site.strays(site.out(), {"DLV_UsageReport.pdf"}), QStringList());
#endif
}

void TestExportWrites::streamIsWrittenDirectly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("/dev/null") << "null";
    QTest::newRow("link to /dev/null") << "link";
}

void TestExportWrites::streamIsWrittenDirectly()
{
#ifdef Q_OS_WIN
    QSKIP("FIFOs and /dev/null are POSIX");
#else
    QFETCH(QString, kind);
    const Site site;
    // The "null" row writes to /dev/null itself.
    QString target = "/dev/null";
    int reader = -1;
    if (kind == "fifo") {
        target = site.path("stream.csv");
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        // Open before the export, so that its opening for writing does not wait.
        reader = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
    } else if (kind == "link") {
        target = site.path("null.csv");
        QVERIFY(QFile::link("/dev/null", target));
    }
    // The type before the run; the export must write into the stream, not put a regular file in
    // its place.
    const mode_t typeBefore = fileType(target);

    ExportRequest request;
    request.csvPath = target;
    // Both into /dev/null is fine: nothing is read from it.
    if (kind != "fifo")
        request.sessionsPath = target;
    const ExportOutcome outcome = site.run(request);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    QCOMPARE(fileType(target), typeBefore);
    QCOMPARE(fileType("/dev/null"), mode_t(S_IFCHR));
    if (reader >= 0) {
        // A single read of up to 64 KiB; the CSV must begin with the byte order mark and the
        // header.
        QByteArray received(1 << 16, '\0');
        const ssize_t size = ::read(reader, received.data(), size_t(received.size()));
        ::close(reader);
        QVERIFY(size > 0);
        received.resize(int(size));
        QVERIFY(received.startsWith(UsageCsvWriter::byteOrderMark() + "Product type,"));
        // A row from the site's log must have come through the pipe.
        QVERIFY(received.contains("anna,9627"));
    }
    // Writing to a stream must stage nothing in out.
    QCOMPARE(site.strays(site.out(), {"DLV_UsageReport.pdf"}), QStringList());
#endif
}

void TestExportWrites::socketIsNeverReplaced()
{
#ifdef Q_OS_WIN
    QSKIP("sockets with a name in a folder are POSIX");
#else
    const Site site;
    const QString socket = site.path("socket.csv");
    const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(handle >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socket);
    // The encoded name must fit into sun_path with room for its terminating zero.
    QVERIFY(size_t(name.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QCOMPARE(::bind(handle, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // An old report shows whether the failed export still replaced it.
    TestSupport::writeFile(site.report(), kOld);
    ExportRequest request;
    request.csvPath = socket;
    const ExportOutcome outcome = site.run(request);
    // A socket is neither written through nor replaced: the run fails with NotARegularFile.
    QCOMPARE(outcome.status, ExportOutcome::WriteFailed);
    QCOMPARE(outcome.failure.kind(), FileFailure::NotARegularFile);
    QCOMPARE(fileType(socket), mode_t(S_IFSOCK));
    // The socket stays a socket, and the report keeps its old content.
    QCOMPARE(TestSupport::readFile(site.report()), kOld);
    ::close(handle);
#endif
}

void TestExportWrites::outputLinkedToInputReplacesOnlyItsName_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("spelling");
    // Sessions named by a symbolic link to the log; JSON named by a second hard link to the log's
    // data.
    QTest::newRow("sessions is a link to the log") << "sessions"
                                                   << "link";
    QTest::newRow("json is a hard link of the log") << "json"
                                                    << "hard";
}

void TestExportWrites::outputLinkedToInputReplacesOnlyItsName()
{
#ifdef Q_OS_WIN
    QSKIP("symbolic and hard links are made with POSIX calls");
#else
    QFETCH(QString, output);
    QFETCH(QString, spelling);
    const Site site;
    const QString log = site.path("public/P/DLV/x64/usage.csv");
    const QString path = site.path("out/named");
    QVERIFY(QDir().mkpath(site.out()));
    // In the link case, the name in out leads to the log.
    if (spelling == "link")
        QVERIFY(QFile::link(log, path));
    else
        QCOMPARE(::link(QFile::encodeName(log).constData(), QFile::encodeName(path).constData()),
                 0);
    // The log as it was, to show it is untouched afterwards.
    const QByteArray before = TestSupport::readFile(log);

    // The name is replaced, never written through: the log is not what the export writes.
    ExportRequest request;
    // The summary is requested too, so the run produces its full set of outputs.
    request.summary = true;
    setOutput(request, output, path);
    const ExportOutcome outcome = site.run(request);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    QCOMPARE(TestSupport::readFile(log), before);
    const QFileInfo written(path);
    QVERIFY(written.isFile() && !written.isSymLink());
    // The name now holds the export's output, and the link is gone.
    QVERIFY(TestSupport::readFile(path) != before);
#endif
}

void TestExportWrites::outputNamingInputIsRefused_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("output");
    // How the output names the input, relative to the site's folder.
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<QString>("input");
    // Each row gives the product, the output to set, the path spelled relative to the site, and
    // the input it names; an empty input means a file the run itself would write.
    QTest::newRow("csv is the log") << "DLV"
                                    << "csv"
                                    << "public/P/DLV/x64/usage.csv"
                                    << "public/P/DLV/x64/usage.csv";
    // ".." and "." must be resolved: out/../public leads to public, and P/DLV/./x64 to P/DLV/x64.
    QTest::newRow("csv is the log, spelled otherwise") << "DLV"
                                                       << "csv"
                                                       << "out/../public/P/DLV/./x64/usage.csv"
                                                       << "public/P/DLV/x64/usage.csv";
    // ZQF reads a folder of logs; a file inside that folder counts as input.
    QTest::newRow("csv is a file of the ZQF folder") << "ZQF"
                                                     << "csv"
                                                     << "public/P/ZQF/x64/Logs/Log20240305.log"
                                                     << "public/P/ZQF/x64/Logs/Log20240305.log";
    QTest::newRow("csv is the configuration") << "DLV"
                                              << "csv"
                                              << "ProductConfig.ini"
                                              << "ProductConfig.ini";
    // The report this same run writes is refused as the CSV's name.
    QTest::newRow("csv is the report") << "DLV"
                                       << "csv"
                                       << "out/DLV_UsageReport.pdf"
                                       << "out/DLV_UsageReport.pdf";
    // The summary PDF does not exist yet, but the run would write it, so naming it as the JSON is
    // refused as well.
    QTest::newRow("json is the summary, not yet there") << "DLV"
                                                        << "json"
                                                        << "out/./DLV_UsageSummary.pdf"
                                                        << "";
}

void TestExportWrites::outputNamingInputIsRefused()
{
    QFETCH(QString, product);
    QFETCH(QString, output);
    QFETCH(QString, spelling);
    QFETCH(QString, input);
    const Site site;
    // An old report shows that the refusal comes before anything is written.
    TestSupport::writeFile(site.report(product), kOld);
    QString path = site.path(spelling);
    // Link spellings make the output a name that leads to the input.
    if (spelling == "link") {
        path = site.path("out/link.csv");
        QVERIFY(QFile::link(site.path(input), path));
    } else if (spelling == "hard") {
        path = site.path("out/hard.json");
#ifdef Q_OS_UNIX
        QCOMPARE(::link(QFile::encodeName(site.path(input)).constData(),
                        QFile::encodeName(path).constData()),
                 0);
#else
        QSKIP("hard links are made with a POSIX call");
#endif
    }
    const QByteArray before =
        input.isEmpty() ? QByteArray() : TestSupport::readFile(site.path(input));

    ExportRequest request;
    request.productCode = product;
    request.summary = true;
    setOutput(request, output, path);
    const ExportOutcome outcome = site.run(request);
    QCOMPARE(outcome.status, ExportOutcome::OutputIsInput);
    // The outcome names the path as it was given, not as it was resolved.
    QCOMPARE(outcome.path, path);
    if (!input.isEmpty())
        QCOMPARE(TestSupport::readFile(site.path(input)), before);
    // The refusal leaves the report and the input untouched and writes no summary.
    QCOMPARE(TestSupport::readFile(site.report(product)), kOld);
    QVERIFY(!QFileInfo::exists(site.out() + "/" + product + "_UsageSummary.pdf"));
}

void TestExportWrites::outputNamingInputExitsWithUsage_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("named");
    QTest::newRow("csv is the log")
        << QStringList{"--csv", "public/P/DLV/x64/usage.csv"} << "usage.csv";
    // --archive names usage.sqlite in the site's folder, and the CSV spelled as
    // out/../usage.sqlite is that same file.
    QTest::newRow("csv is the archive")
        << QStringList{"--archive", "usage.sqlite", "--csv", "out/../usage.sqlite"}
        << "usage.sqlite";
}

void TestExportWrites::outputNamingInputExitsWithUsage()
{
    QFETCH(QStringList, options);
    QFETCH(QString, named);
    const Site site;
    // The first argument is the program name, as in argv.
    QStringList arguments{"PlinthraUsageExport", "--config", site.config(), "--public-documents",
                          site.publicDocuments()};
    for (int i = 0; i < options.size(); ++i)
        arguments << (i % 2 == 0 ? options.at(i) : site.path(options.at(i)));
    arguments << "DLV" << site.out();
    QByteArray errors;
    // The command rejects this as a usage error and names the file on standard error.
    QCOMPARE(runCommand(arguments, &errors), int(ExportCommand::Usage));
    QVERIFY2(errors.contains(named.toUtf8()), errors.constData());
    // Neither the report nor the archive is created.
    QVERIFY(!QFileInfo::exists(site.report()));
    QVERIFY(!QFileInfo::exists(site.path("usage.sqlite")));
}

void TestExportWrites::modeFollowsUmaskOrOldFile_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("mask");
    // -1: no file before.
    QTest::addColumn<int>("oldMode");
    QTest::addColumn<int>("expected");
    for (const char *output : {"report", "summary", "csv", "json"}) {
        // A new file gets 0666 with the umask's bits cleared: 022 gives 0644, 002 gives 0664, 077
        // gives 0600.
        QTest::addRow("%s new, umask 022", output) << QString(output) << 022 << -1 << 0644;
        QTest::addRow("%s new, umask 002", output) << QString(output) << 002 << -1 << 0664;
        QTest::addRow("%s new, umask 077", output) << QString(output) << 077 << -1 << 0600;
        // A replaced file keeps its old mode whatever the umask: 0604 cannot come from umask 077,
        // so it must come from the old file.
        QTest::addRow("%s replaced 0640", output) << QString(output) << 022 << 0640 << 0640;
        QTest::addRow("%s replaced 0604", output) << QString(output) << 077 << 0604 << 0604;
    }
}

void TestExportWrites::modeFollowsUmaskOrOldFile()
{
#ifdef Q_OS_WIN
    QSKIP("mode bits and the umask are POSIX");
#else
    QFETCH(QString, output);
    QFETCH(int, mask);
    QFETCH(int, oldMode);
    QFETCH(int, expected);
    const Site site;
    const QString target = outputPath(site, output);
    // Creates the old file with its mode before the export only in the replacement rows.
    if (oldMode >= 0) {
        QVERIFY(TestSupport::writeFile(target, kOld));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(oldMode)), 0);
    }
    ExportRequest request;
    setOutput(request, output, target);
    ExportOutcome outcome;
    {
        // The umask holds only for the run and is restored before the checks.
        const Umask scoped{mode_t(mask)};
        outcome = site.run(request);
    }
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    QVERIFY(TestSupport::readFile(target) != kOld);
    // Compares octal text, so a failure shows modes as 644 rather than 420.
    QCOMPARE(QString::number(modeBits(target), 8), QString::number(expected, 8));
#endif
}

void TestExportWrites::deadPartsAreRemoved()
{
#ifdef Q_OS_WIN
    // QSKIP returns from the slot, so the rest runs only where signals and POSIX permissions
    // apply.
    QSKIP("Windows leaves a killed export's temporary file for the user");
#endif
    const Site site;
    const QString out = site.out();
    // What killed exports leave: a private folder with its file (older versions), a file
    // and the lock of a process that is gone.
    QVERIFY(TestSupport::writeFile(out + "/DLV_UsageReport.pdf.Ab12Cd.part/DLV_UsageReport.pdf",
                                   "%PDF-1.4 half"));
    // Only the owner may enter this folder.
    QVERIFY(QFile::setPermissions(out + "/DLV_UsageReport.pdf.Ab12Cd.part",
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
    QVERIFY(TestSupport::writeFile(out + "/DLV_UsageReport.pdf.Zz9yX8.part", "%PDF-1.4 half"));
    // Starts a process and waits for it to end, so its id is that of a process that is gone.
    QProcess gone;
    gone.start("true", QStringList());
    QVERIFY(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    QVERIFY(deadPid > 0);
    QVERIFY(gone.waitForFinished(-1));
    // A lock giving the gone process's id, a program name and this host, one per line.
    QVERIFY(TestSupport::writeFile(out + "/DLV_UsageReport.pdf.lock",
                                   QByteArray::number(deadPid) + "\ntrue\n" +
                                       QSysInfo::machineHostName().toUtf8() + "\n"));
    // Not of this report: left alone.
    QVERIFY(TestSupport::writeFile(out + "/HWN_UsageReport.pdf.Ab12Cd.part", "other"));
    // "notes" is not in the form of the generated parts, so this file is left alone too.
    QVERIFY(TestSupport::writeFile(out + "/DLV_UsageReport.pdf.notes.part", "mine"));
    // Named like ours but not ours to remove: a folder others may enter (it may hold anything),
    // and a link (removing through it would remove what it leads to).
    QVERIFY(QDir().mkpath(out + "/DLV_UsageReport.pdf.Open00.part/inner"));
    QVERIFY(TestSupport::writeFile(site.path("kept.txt"), kOld));
    // A link named like a part must be left alone, along with what it leads to.
    QVERIFY(QFile::link(site.path("kept.txt"), out + "/DLV_UsageReport.pdf.Link00.part"));

    const ExportOutcome outcome = site.run(ExportRequest());
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    // Only the four entries that must stay remain; the dead folder, the dead file and the dead
    // lock are gone.
    QCOMPARE(site.strays(out, {"DLV_UsageReport.pdf"}),
             (QStringList{"DLV_UsageReport.pdf.Link00.part", "DLV_UsageReport.pdf.notes.part",
                          "DLV_UsageReport.pdf.Open00.part", "HWN_UsageReport.pdf.Ab12Cd.part"}));
    QCOMPARE(TestSupport::readFile(site.path("kept.txt")), kOld);
    QVERIFY(QFileInfo::exists(out + "/DLV_UsageReport.pdf.Open00.part/inner"));
}

void TestExportWrites::liveExportOfSameReportIsRefused()
{
#ifdef Q_OS_WIN
    QSKIP("the report's lock is a POSIX flock; Windows writes without one");
#else
    const Site site;
    TestSupport::writeFile(site.report(), kOld);
    // Held as an export holds it: an empty file of this account, mode 0600, locked.
    const QByteArray lockName = QFile::encodeName(site.report() + ".lock");
    // O_EXCL makes the lock file new; with O_CLOEXEC it is not handed to started processes.
    const int lock = ::open(lockName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0);
    QCOMPARE(::fchmod(lock, 0600), 0);
    // An exclusive flock held by this process; LOCK_NB makes the call fail rather than wait if the
    // lock is taken.
    QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const ExportOutcome outcome = site.run(ExportRequest());
    // A live lock makes the export fail with InUse, and the report keeps its old content.
    QCOMPARE(outcome.status, ExportOutcome::WriteFailed);
    QCOMPARE(outcome.failure.kind(), FileFailure::InUse);
    QCOMPARE(TestSupport::readFile(site.report()), kOld);
    ::close(lock);
    // Once the lock is released, the same lock file no longer blocks an export.
    QVERIFY(site.run(ExportRequest()).succeeded());
#endif
}

void TestExportWrites::formulasAreNeutralised_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("neutralised");
    QTest::addColumn<QString>("raw");
    QTest::newRow("plain") << "anna"
                           << "anna"
                           << "anna";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // A field starting with "=" gets a leading apostrophe; because it contains quotes, it is also
    // wrapped in double quotes, with inner quotes doubled, so =HYPERLINK("x") becomes
    // "'=HYPERLINK(""x"")".
    QTest::newRow("=") << "=HYPERLINK(\"x\")"
                       << "\"'=HYPERLINK(\"\"x\"\")\""
                       << "\"=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("+") << "+1"
                       << "'+1"
                       << "+1";
    QTest::newRow("-") << "-2+3"
                       << "'-2+3"
                       << "-2+3";
    QTest::newRow("@") << "@SUM(A1)"
                       << "'@SUM(A1)"
                       << "@SUM(A1)";
    // A leading tab or CR is treated like "=", "+", "-" or "@"; CR also forces quoting.
    QTest::newRow("tab") << "\t=1"
                         << "'\t=1"
                         << "\t=1";
    QTest::newRow("cr") << "\r=1"
                        << "\"'\r=1\""
                        << "\"\r=1\"";
    // Only the first character matters: "=" and "-" inside a field change nothing.
    QTest::newRow("inside") << "a=b-c"
                            << "a=b-c"
                            << "a=b-c";
    // The comma forces quotes and the leading "=" adds the apostrophe; Raw keeps the quotes but
    // adds no apostrophe.
    QTest::newRow("comma") << "=cmd|' /C calc'!A0,x"
                           << "\"'=cmd|' /C calc'!A0,x\""
                           << "\"=cmd|' /C calc'!A0,x\"";
}

void TestExportWrites::formulasAreNeutralised()
{
    QFETCH(QString, field);
    QFETCH(QString, neutralised);
    QFETCH(QString, raw);
    // The default neutralises; Formulas::Raw only leaves out the apostrophe and still quotes as
    // CSV needs.
    QCOMPARE(UsageCsvWriter::quoteField(field), neutralised);
    QCOMPARE(UsageCsvWriter::quoteField(field, UsageCsvWriter::Formulas::Raw), raw);
}

void TestExportWrites::everyCsvIsNeutralisedUnlessRaw_data()
{
    QTest::addColumn<bool>("raw");
    QTest::newRow("neutralised") << false;
    QTest::newRow("--csv-raw") << true;
}

void TestExportWrites::everyCsvIsNeutralisedUnlessRaw()
{
    QFETCH(bool, raw);
    // The user field starts with "=" and the number field with "@", so both need the apostrophe.
    const Site site("=HYPERLINK(1),@9,Suite,2024-03-04 08:00,2024-03-04 09:00\n");
    const QString csv = site.path("rows.csv");
    const QString sessions = site.path("sessions.csv");
    QStringList arguments{"PlinthraUsageExport",
                          "--config",
                          site.config(),
                          "--public-documents",
                          site.publicDocuments(),
                          "--csv",
                          csv,
                          "--sessions",
                          sessions};
    if (raw)
        arguments << "--csv-raw";
    arguments << "DLV" << site.out();
    QByteArray errors;
    QCOMPARE(runCommand(arguments, &errors), int(ExportCommand::Success));
    // The two fields follow "Suite," in both CSV files: with an apostrophe each by default, as
    // given with --csv-raw.
    const QByteArray expected = raw ? "Suite,=HYPERLINK(1),@9," : "Suite,'=HYPERLINK(1),'@9,";
    QVERIFY2(TestSupport::readFile(csv).contains(expected), TestSupport::readFile(csv).constData());
    QVERIFY2(TestSupport::readFile(sessions).contains(expected),
             TestSupport::readFile(sessions).constData());
}

void TestExportWrites::longTextsAreCutInPdfOnly_data()
{
    QTest::addColumn<bool>("summary");
    QTest::newRow("report") << false;
    QTest::newRow("summary") << true;
}

void TestExportWrites::longTextsAreCutInPdfOnly()
{
    QFETCH(bool, summary);
    // A user name of 200000 characters on every row of the log.
    const QString name = QString(200000, QLatin1Char('n'));
    const Site site(dlvLog(3, name));
    const QString csv = site.path("rows.csv");
    ExportRequest request;
    request.summary = summary;
    request.csvPath = csv;
    const ExportOutcome outcome = site.run(request);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    // The CSV carries the name whole.
    QVERIFY(TestSupport::readFile(csv).contains(name.toUtf8()));
    // Whole, the name fills a hundred pages; cut, the file is about what three rows cost.
    const QString pdf = summary ? site.out() + "/DLV_UsageSummary.pdf" : site.report();
    // A PDF with the name cut stays below 200000 bytes.
    QVERIFY2(QFileInfo(pdf).size() < 200000, qPrintable(QString::number(QFileInfo(pdf).size())));

    // Header lines are cut too: a header line of the same length gives HTML under 20000
    // characters.
    UsageReportWriter::Header header = UsageReportWriter::defaultHeader();
    header.insert("line3", name);
    const QString html = UsageReportWriter(header).html(UsageTable());
    QVERIFY(html.size() < 20000);
    // The cut text is kMaxLength - 1 characters followed by an ellipsis.
    QVERIFY(html.contains(QString(PrintedText::kMaxLength - 1, QLatin1Char('n')) + QChar(0x2026)));
}

void TestExportWrites::terminationRemovesTemporaryFiles_data()
{
#ifdef Q_OS_WIN
    // Skipping in the data function stops the slot before it runs without rows.
    QSKIP("ended by POSIX signals while it writes into a FIFO");
#else
    QTest::addColumn<int>("signalNumber");
    // Each of the three terminating signals must lead to the same cleanup.
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
#endif
}

void TestExportWrites::terminationRemovesTemporaryFiles()
{
#ifdef Q_OS_WIN
    QSKIP("ended by POSIX signals while it writes into a FIFO");
#else
    QFETCH(int, signalNumber);
    // The CSV goes into a FIFO last, and is larger than a pipe holds: the export stops there,
    // with the sessions and the figures staged, until the test reads. Long names make it large
    // with few rows, so that the report before it prints quickly.
    const Site site(dlvLog(300, QString(200, QLatin1Char('u'))));
    const QString sessions = site.out() + "/sessions.csv";
    const QString json = site.out() + "/figures.json";
    // Old contents show that killed outputs never replace the files already there.
    TestSupport::writeFile(sessions, kOld);
    TestSupport::writeFile(json, kOld);
    // The FIFO's name starts with the site folder's own name, so the check on the system temporary
    // folder afterwards finds only files tied to this run.
    const QString fifoName = QFileInfo(site.path("")).fileName() + "-stream.csv";
    const QString fifo = site.path(fifoName);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Non-blocking, so this open does not wait for the writer, and the writer's open does not wait
    // for a reader.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display is needed; the offscreen platform lets the binary print without one.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // A killed child cannot report leaks anyway.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport"),
                  {"--config", site.config(), "--public-documents", site.publicDocuments(), "--csv",
                   fifo, "--sessions", sessions, "--summary-json", json, "DLV", site.out()});
    QVERIFY(process.waitForStarted());
    pollfd waiting{reader, POLLIN, 0};
    // Waits for data in the FIFO, checking every second that the export still runs; if it ended,
    // its standard error is shown.
    while (::poll(&waiting, 1, 1000) == 0)
        QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());
    QVERIFY(waiting.revents & POLLIN);
    // While it is blocked on the FIFO, the staged sessions and figures must exist in out.
    QVERIFY(!site.strays(site.out(), {"DLV_UsageReport.pdf", "sessions.csv", "figures.json"})
                 .isEmpty());

    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    QVERIFY(process.waitForFinished(-1));
    ::close(reader);
    // The signal must still end the process as a signal does, which QProcess reports as a crash.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // The staged outputs were never put in place, and nothing staged is left in out or in the
    // temporary folder.
    QCOMPARE(TestSupport::readFile(sessions), kOld);
    QCOMPARE(TestSupport::readFile(json), kOld);
    QCOMPARE(site.strays(site.out(), {"DLV_UsageReport.pdf", "sessions.csv", "figures.json"}),
             QStringList());
    QCOMPARE(QDir::temp().entryList({fifoName + "*"}, QDir::AllEntries | QDir::Hidden),
             QStringList());
#endif
}

// Generates main(), which runs every slot of TestExportWrites.
QTEST_MAIN(TestExportWrites)
#include "tst_exportwrites.moc"
