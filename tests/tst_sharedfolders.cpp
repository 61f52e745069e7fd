/*
 * Checks that the usage export, writing into folders other accounts may also write, lets no other
 * account redirect, replace or expose any file through it. The tests that switch accounts fork a
 * child that drops to another account and plants links, FIFOs, locks or foreign files before the
 * export runs, or swaps names from inside StagedFile's step hook at one named step. Afterwards an
 * lstat snapshot of the victim folder must equal the one taken before, and the outputs must be
 * regular files owned by this account. Other tests run the command-line tool in a process of its
 * own, or ExportCommand::run in this one, and check exit codes, messages, standard output handling
 * and that nothing staged is left behind.
 */
#include "exportcommand.h"
#include "exportsite.h"
#include "stagedfile.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

#include <csignal>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Content of an output from a previous export: a test reads it back to show that nothing was
// replaced, or compares against it to show that the output was.
const QByteArray kOld = "the previous file\n";
// Content of the victim's files, which no export step may change or copy anywhere;
// plantedNamesMakeNoClash also writes it into the other account's own file.
const QByteArray kSecret = "the victim's own words\n";
#ifdef Q_OS_UNIX
// User and group id that every child process switches to through setgroups, setgid and setuid;
// switching needs root, which is why those tests skip under any other account.
constexpr uid_t kNobody = 65534;

// What a path is, not followed: enough to see any change another account could have steered.
struct Entry
{
    // The full st_mode, type bits included, so a file turned into a link, FIFO or folder compares
    // unequal even when its permission bits match.
    mode_t mode = 0;
    // Owner uid from lstat; tests compare it with geteuid() to prove that an output belongs to
    // this account and not to the one that planted a name.
    uid_t owner = 0;
    // The link target for a symbolic link, the bytes for a regular file, and empty for anything
    // else, so a FIFO or device is never opened or read.
    QByteArray content;

    // All three fields must match; QCOMPARE and the snapshot comparisons rely on this operator.
    bool operator==(const Entry &other) const
    {
        return mode == other.mode && owner == other.owner && content == other.content;
    }
};

// lstat describes the link itself, never its target. When lstat fails because the name is gone,
// the default Entry with mode 0 comes back, so a removed path and an existing empty file differ
// only in mode.
Entry entryOf(const QString &path)
{
    Entry entry;
    struct stat status;
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &status) != 0)
        return entry;
    entry.mode = status.st_mode;
    entry.owner = status.st_uid;
    if (S_ISLNK(status.st_mode))
        entry.content = QFile::symLinkTarget(path).toUtf8();
    else if (S_ISREG(status.st_mode))
        entry.content = TestSupport::readFile(path);
    return entry;
}

// Every entry below root, links not followed.
QMap<QString, Entry> snapshot(const QString &root)
{
    // Keys are paths relative to root, each with a leading slash (root/docs/a.txt becomes
    // /docs/a.txt). Snapshots of one folder taken at different times therefore compare name by
    // name, and QMap keeps the keys in sorted order.
    QMap<QString, Entry> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folder entries are recorded too, with their mode and owner, so a folder swapped for a
        // link under the same name shows up as a changed entry.
        entries.insert(path.mid(root.size()), entryOf(path));
    }
    return entries;
}

// The entries below root with a set-user-ID or set-group-ID bit, or writable by everyone
// while owned by this account: modes no other account may steer ours into.
QStringList steeredModes(const QString &root)
{
    // Only files are listed here; the mode checks below make sense only for those.
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const Entry entry = entryOf(path);
        // lstat gives a link its own mode, so names matched through links are passed over and only
        // real regular files are judged.
        if (!S_ISREG(entry.mode))
            continue;
        // 06000 holds the set-user-ID and set-group-ID bits and 0002 is write for others. A 04777
        // file fails the first test whoever owns it; a 0666 file fails the second only when this
        // account owns it. A hit is reported as the path and its octal mode, such as path 4777.
        if ((entry.mode & 06000) || (entry.owner == ::geteuid() && (entry.mode & 0002)))
            found << QStringLiteral("%1 %2").arg(path).arg(entry.mode & 07777, 0, 8);
    }
    return found;
}

// Runs step as another account (nobody) in a child process; the step may only make system
// calls on names prepared before. Its failures are the attacker's, not the test's.
void asAttacker(const std::function<void()> &step)
{
    // The child drops supplementary groups, then its group, then its user. This order matters:
    // once setuid succeeds the process has no privilege left to change groups.
    const pid_t child = ::fork();
    if (child == 0) {
        // If any drop fails the child exits with 2 before step runs, so the step never acts with
        // this account's rights.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        // After fork the step works on the child's own copy of the memory, so only its effects on
        // the file system reach the test. _exit skips the atexit handlers and buffers inherited
        // from the parent.
        step();
        ::_exit(0);
    }
    // The exit status is collected but never checked: a step whose system calls fail does not fail
    // the test, which judges only the files afterwards.
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Runs step as another account in a child process that goes on after step (holding what it
// opened) until killHeld() ends it.
pid_t holdAsAttacker(const std::function<void()> &step)
{
    // Pipe over which the child reports that step has finished, so the parent returns only once
    // whatever step opened or locked is in place.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    // The same order of dropping rights as in asAttacker, with the same exit code 2 when it fails.
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        step();
        ::write(ready[1], "x", 1);
        // After reporting, the child sleeps in pause and keeps its descriptors and flock until
        // killHeld sends SIGKILL.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent closes the write end first. A child that exits before writing, after a failed
    // drop of rights, then ends this read with end of file instead of leaving it blocked.
    char byte = 0;
    ::read(ready[0], &byte, 1);
    ::close(ready[0]);
    // The child's pid, or -1 when the pipe could not be made; callers check that the result is
    // above zero.
    return child;
}

// SIGKILL cannot be caught or ignored, and waitpid reaps the child, so no process holding a lock
// survives the test.
void killHeld(pid_t child)
{
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// The names an attack touches, prepared before it runs.
struct Names
{
    // All names are byte-encoded with QFile::encodeName before the fork, so the child only hands
    // ready bytes to system calls.
    QByteArray folder;
    QByteArray report;
    QByteArray lock;
    QByteArray csv;
    QByteArray secret;
    QByteArray docs;
    QByteArray shared;
    // Where the export folder is renamed to in the folder swapped move, inside the shared folder.
    QByteArray moved;
    // Starts as a guessed staged name; the hook replaces it with the real one, found by partOf,
    // once the Linked step has made that name exist.
    QByteArray part;
    // A second staged-style name. The dead temporary folder move points it at the victim's docs,
    // and the staged file swap moves the real staged file there.
    QByteArray stolen;
};

// The attacks: what another account does, before the export or at one of its steps.
void plant(const QString &attack, const Names &n)
{
    // Whatever the child creates here belongs to the other account; a string that matches no
    // branch plants nothing. In the dead temporary folder row, a folder is made at the guessed
    // staged name, holding links to the victim's docs, and the second staged name links there as
    // well.
    asAttacker([&] {
        // A plain open of a FIFO for writing waits for a reader that never comes, so this row
        // shows that the export still finishes.
        if (attack == "FIFO at the lock") {
            ::mkfifo(n.lock.constData(), 0666);
        } else if (attack == "lock links to /dev/zero") {
            ::symlink("/dev/zero", n.lock.constData());
        } else if (attack == "lock of another account") {
            // A regular lock file with made-up content, owned by another account; the export must
            // leave it as it is and say that it is not a lock of this account. The 14 bytes
            // written are exactly the length of that text.
            const int file = ::open(n.lock.constData(), O_CREAT | O_WRONLY, 0600);
            ::write(file, "1\nx\nelsewhere\n", 14);
            ::close(file);
        } else if (attack == "FIFO at the report") {
            ::mkfifo(n.report.constData(), 0666);
        } else if (attack == "report made set-user-ID by another account") {
            // The file is made 0777 and then set to 04777 with fchmod, because the umask could
            // strip bits from the open mode but not from fchmod. The report that follows must not
            // keep these bits.
            const int file = ::open(n.report.constData(), O_CREAT | O_WRONLY, 0777);
            ::fchmod(file, 04777);
            ::close(file);
        } else if (attack == "dead temporary folder leading to the victim") {
            ::mkdir(n.part.constData(), 0700);
            ::symlink(n.docs.constData(), (n.part + "/DLV_UsageReport.pdf").constData());
            ::symlink(n.docs.constData(), (n.part + "/docs").constData());
            ::symlink(n.docs.constData(), n.stolen.constData());
        } else if (attack == "CSV is another account's link to the victim") {
            ::symlink(n.secret.constData(), n.csv.constData());
        } else if (attack == "CSV is another account's FIFO") {
            ::mkfifo(n.csv.constData(), 0666);
        }
    });
}

// Runs inside the export's own call, from the step hook, so each swap lands between two of the
// export's system calls.
void strike(const QString &attack, const Names &n)
{
    // The branches cover the staged file, the report, the export folder and the CSV; any other
    // string swaps nothing.
    asAttacker([&] {
        // Moves the export's staged file aside and leaves a link to the secret in its place. A
        // sticky folder refuses to let another account rename this account's file, so there the
        // move fails and the report is written.
        if (attack == "staged file swapped for a link") {
            ::rename(n.part.constData(), n.stolen.constData());
            ::symlink(n.secret.constData(), n.part.constData());
        } else if (attack == "report swapped for a link") {
            ::unlink(n.report.constData());
            ::symlink(n.secret.constData(), n.report.constData());
        } else if (attack == "folder swapped") {
            ::rename(n.folder.constData(), n.moved.constData());
            ::mkdir(n.folder.constData(), 0777);
            ::symlink(n.secret.constData(), n.report.constData());
        } else if (attack == "CSV link to /dev/null swapped") {
            ::unlink(n.csv.constData());
            ::symlink(n.secret.constData(), n.csv.constData());
        }
    });
}

// A temporary name of target's in its folder, or empty.
QString partOf(const QString &target)
{
    // Lists entries in target's folder whose names are target's file name, a dot, anything, and
    // then StagedFile::partSuffix(), hidden ones included. With several matches the first in
    // QDir's sorted order is taken; with none, the result is empty.
    const QFileInfo info(target);
    const QStringList parts = QDir(info.path())
                                  .entryList({info.fileName() + ".*" + StagedFile::partSuffix()},
                                             QDir::AllEntries | QDir::Hidden);
    return parts.isEmpty() ? QString() : info.path() + "/" + parts.constFirst();
}

// The command-line tool's environment: no display, and no leak report from a process the test
// ends.
void offscreen(QProcess &process)
{
    // Starts from the test's own environment so that paths and sanitizer settings carry over.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the GUI library start without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The option is appended after a colon so that options already set survive. A process ended by
    // a signal then writes no leak report into the stderr that the tests read.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    process.setProcessEnvironment(environment);
}
#endif

// The result of one run of the tool; status stays -1 when it timed out or did not exit normally.
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

#ifdef Q_OS_UNIX
// The command-line tool itself, in a process of its own, standard output into outFile when
// given.
Run runProgram(const QStringList &arguments, const QString &outFile = QString())
{
    // A separate process, so that a tool blocked on a FIFO or killed by a signal cannot take the
    // test with it.
    QProcess process;
    offscreen(process);
    if (!outFile.isEmpty())
        process.setStandardOutputFile(outFile);
    process.start(QStringLiteral(PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport"), arguments);
    Run run;
    // Waits up to two minutes. On timeout the empty Run with status -1 comes back, and the
    // QProcess destructor kills the process.
    if (!process.waitForFinished(120000))
        return run;
    // A crash exit counts as -1, so a process killed by a signal can never pass as exit code 0.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Empty when outFile was given, because standard output went into that file instead.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
#endif

// The same command run in this process, with standard output and error collected in memory
// buffers. The leading program name stands where argv[0] would be.
Run runInProcess(const QStringList &arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Run run;
    run.status = ExportCommand::run(QStringList{"PlinthraUsageExport"} + arguments, &out, &err);
    run.out = out.data();
    run.err = err.data();
    return run;
}

QStringList siteArguments(const ExportSite &site)
{
    // Points the tool at the site's configuration and public documents folder; every run below
    // starts with these four arguments.
    return {"--config", site.config(), "--public-documents", site.publicDocuments()};
}

#ifdef Q_OS_UNIX
// A DLV log with long names: its CSV is larger than a pipe holds, from few rows.
QByteArray largeLog()
{
    // Each of the 300 rows has a 200-letter name plus its index, so the names alone come to about
    // 61 000 bytes.
    QByteArray log;
    for (int i = 0; i < 300; ++i)
        log += QStringLiteral("%1%2,%3,Suite,2024-03-05 08:00,2024-03-05 09:00\n")
                   .arg(QString(200, QLatin1Char('u')))
                   .arg(i)
                   .arg(1000 + i)
                   .toUtf8();
    return log;
}
#endif

} // namespace

// Each slot plays one way another account or the environment could get between the export and its
// files.
class TestSharedFolders : public QObject
{
    Q_OBJECT

private slots:
    void anotherAccountSteersNothing_data();
    void anotherAccountSteersNothing();
    void lockHeldByAnotherAccountIsNoLock();
    void plantedNamesMakeNoClash_data();
    void plantedNamesMakeNoClash();
    void terminationDuringRenamesIsHeld();
    void folderRefusedForWritingSaysSo();
    void stickyFolderRefusalComesFirst();
    void longNamesAreWritten_data();
    void longNamesAreWritten();
    void linksAboveTheNameAreOnlyOurs_data();
    void linksAboveTheNameAreOnlyOurs();
    void standardOutputNamesAreItsDescriptor_data();
    void standardOutputNamesAreItsDescriptor();
    void standardOutputErrorsAreReported_data();
    void standardOutputErrorsAreReported();
    void oneStandardOutputWhateverItsName_data();
    void oneStandardOutputWhateverItsName();
    void streamFailureReplacesNothing();
    void namesOfInputsAreRefused_data();
    void namesOfInputsAreRefused();
    void archiveMustBeARegularFile();
    void archiveIsOnlyOurs_data();
    void archiveIsOnlyOurs();
    void emptyExportFolderIsAUsageError();
    void killedExportLeavesNothingForLater();
};

// A row gives a move by another account, the step at which it strikes (or -1 when it is planted
// beforehand), whose step it waits for, the folder mode, the expected outcome, and the folder
// under shared where the report must end up (empty when none is expected).
void TestSharedFolders::anotherAccountSteersNothing_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("steppedTarget");
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("reportAt");

    // Step -1 matches no hook call, so these rows plant their names before the export and never
    // strike during it.
    const int before = -1;
    const int linked = int(StagedFile::Step::Linked);
    const int opened = int(StagedFile::Step::Opened);
    const int looked = int(StagedFile::Step::Looked);
    // Each move is tried in a team folder (0777) and a sticky one (01777), where another account
    // may not rename or remove this account's files.
    for (const bool sticky : {false, true}) {
        const char *mode = sticky ? "sticky" : "team";
        // The row's name carries the move and the folder mode, giving names such as FIFO at the
        // lock, sticky.
        auto row = [&](const char *attack, int step, const char *target, const char *expected,
                       const char *reportAt) {
            QTest::addRow("%s, %s", attack, mode)
                << QString(attack) << step << QString(target) << sticky << QString(expected)
                << QString(reportAt);
        };
        // Renaming another account's files takes a folder without the sticky bit: there the
        // swap happens and is caught; in a sticky folder it cannot happen at all.
        row("staged file swapped for a link", linked, "report", sticky ? "written" : "refused",
            sticky ? "out" : "");
        // Deleting this account's report needs a non-sticky folder; in either mode the export must
        // still end with its own regular report in out.
        row("report swapped for a link", opened, "report", "written", "out");
        // In the team folder, out can be renamed to moved, and the report is expected there. In
        // the sticky shared folder the rename fails, so the report stays in out.
        row("folder swapped", opened, "report", "written", sticky ? "out" : "moved");
        // The export's own link to /dev/null at the CSV name is swapped for a link to the secret;
        // in a sticky folder the swap cannot happen.
        row("CSV link to /dev/null swapped", looked, "csv", "written", "out");
        row("FIFO at the lock", before, "", "written", "out");
        row("lock links to /dev/zero", before, "", "written", "out");
        row("lock of another account", before, "", "written", "out");
        // A FIFO at the report's name makes the export fail with WriteFailed instead of writing
        // into it or waiting on it.
        row("FIFO at the report", before, "", "refused", "");
        row("report made set-user-ID by another account", before, "", "written", "out");
        row("dead temporary folder leading to the victim", before, "", "written", "out");
        row("CSV is another account's link to the victim", before, "", "written", "out");
        // Likewise for the CSV: the FIFO is refused and no report is expected.
        row("CSV is another account's FIFO", before, "", "refused", "");
    }
}

// Sets up the shared folders and the victim's files, plants or hooks the row's move, runs one
// export, and then checks the victim's files, file modes, outcome, report and CSV in turn.
void TestSharedFolders::anotherAccountSteersNothing()
{
#ifdef Q_OS_WIN
    QSKIP("another account is played with fork and setuid, which are POSIX");
#else
    QFETCH(QString, attack);
    QFETCH(int, step);
    QFETCH(QString, steppedTarget);
    QFETCH(bool, sticky);
    QFETCH(QString, expected);
    QFETCH(QString, reportAt);
    // Planting names as another account needs setuid, which only root may call.
    if (::geteuid() != 0)
        QSKIP("another account's moves need the test to run as root");

    ExportSite site;
    site.openToOthers();
    // shared/out: the export folder, in a folder others may write as well.
    const QString shared = site.path("shared");
    const QString folder = shared + "/out";
    QVERIFY(QDir().mkpath(folder));
    // Both shared and shared/out get the mode, so moves on out itself (renaming it) and moves
    // inside it are both open to the other account.
    const mode_t folderMode = sticky ? 01777 : 0777;
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), folderMode), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
    // The victim's files, outside everything the export names.
    const QString victim = site.path("victim");
    QVERIFY(TestSupport::writeFile(victim + "/secret", kSecret));
    QVERIFY(TestSupport::writeFile(victim + "/docs/a.txt", kSecret));
    QVERIFY(TestSupport::writeFile(victim + "/docs/sub/b.txt", kSecret));
    // The secret is readable by its owner only, so the other account cannot read it directly; it
    // could reach the secret only through the export.
    QVERIFY(QFile::setPermissions(victim + "/secret",
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString report = folder + "/DLV_UsageReport.pdf";
    const QString csv = folder + "/p.csv";
    // Rows that strike mid-export need a report already in place, whose kOld content the swaps act
    // on.
    const bool hooked = step >= 0;
    if (hooked)
        QVERIFY(TestSupport::writeFile(report, kOld));
    // This row's CSV name starts as this account's own link to /dev/null, which the strike later
    // replaces.
    if (attack == "CSV link to /dev/null swapped")
        QVERIFY(QFile::link("/dev/null", csv));

    Names names;
    names.folder = QFile::encodeName(folder);
    names.report = QFile::encodeName(report);
    names.lock = QFile::encodeName(StagedFile::lockPath(report));
    names.csv = QFile::encodeName(csv);
    names.secret = QFile::encodeName(victim + "/secret");
    names.docs = QFile::encodeName(victim + "/docs");
    names.shared = QFile::encodeName(shared);
    names.moved = QFile::encodeName(shared + "/moved");
    // A placeholder that only keeps the field filled until the Linked step, when the real staged
    // name replaces it.
    names.part = QFile::encodeName(report + ".AAAAAA" + StagedFile::partSuffix());
    names.stolen = QFile::encodeName(report + ".BBBBBB" + StagedFile::partSuffix());
    // Hooked rows plant nothing: their move happens at the named step instead.
    if (!hooked)
        plant(attack, names);
    // Taken after planting, so the comparison shows only what the export itself changed.
    const QMap<QString, Entry> victimBefore = snapshot(victim);

    bool struck = false;
    // Fires once, at the first call whose step and target both match the row. Later steps, other
    // outputs' steps, and every call after the strike pass through untouched.
    StagedFile::setStepHook([&](StagedFile::Step at, const QString &target) {
        const QString wanted = steppedTarget == "csv" ? csv : report;
        if (struck || int(at) != step || target != wanted)
            return;
        struck = true;
        // The staged name is random, and it exists only from the Linked step on, so partOf finds
        // it just before the strike.
        if (at == StagedFile::Step::Linked)
            names.part = QFile::encodeName(partOf(report));
        strike(attack, names);
    });
    ExportRequest request;
    request.folder = folder;
    request.csvPath = csv;
    const ExportOutcome outcome = site.run(request);
    // Clears the hook, so later exports in this process run without it.
    StagedFile::setStepHook({});

    // A hooked row whose step never came would prove nothing, so it fails here.
    QVERIFY(!hooked || struck);
    // The same names, and then every entry's mode, owner and content unchanged, checked name by
    // name so that a failure names the entry.
    QCOMPARE(snapshot(victim).keys(), victimBefore.keys());
    for (const QString &name : victimBefore.keys())
        QVERIFY2(snapshot(victim).value(name) == victimBefore.value(name), qPrintable(name));
    // Across the whole site, not just the export folder: no regular file may be set-user-ID or
    // set-group-ID, or this account's and writable by everyone.
    QCOMPARE(steeredModes(site.path("")), QStringList());
    if (expected == "written")
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    else
        QVERIFY2(outcome.status == ExportOutcome::WriteFailed, qPrintable(outcome.sentence()));
    // The report must be a regular file owned by this account with mode 0644 and PDF content,
    // wherever the row says it ends up.
    if (!reportAt.isEmpty()) {
        const QString written = shared + "/" + reportAt + "/DLV_UsageReport.pdf";
        const Entry entry = entryOf(written);
        QVERIFY2(S_ISREG(entry.mode), qPrintable(written));
        QCOMPARE(entry.owner, ::geteuid());
        QCOMPARE(int(entry.mode & 07777), 0644);
        QVERIFY(entry.content.startsWith("%PDF-"));
    }
    // In a sticky folder our own link to /dev/null cannot be swapped, and is written through.
    const bool csvStaysLink = attack == "CSV link to /dev/null swapped" && sticky;
    // Rows that write the CSV must leave a regular file with the CSV header at its name, not a
    // link or FIFO, except where this account's own link was kept.
    if (attack.startsWith("CSV") && expected == "written" && !csvStaysLink) {
        const Entry entry = entryOf(csv);
        QVERIFY(S_ISREG(entry.mode));
        QVERIFY(entry.content.contains("Product type,"));
    }
    // A planted lock stays as it was, and the export said what was in its way.
    if (attack.contains("lock")) {
        // exists follows links, so the isSymLink check keeps a dangling planted link counted as
        // still present.
        QVERIFY(QFileInfo::exists(QFile::decodeName(names.lock)) ||
                QFileInfo(QFile::decodeName(names.lock)).isSymLink());
        QVERIFY2(outcome.sentence().contains("not a lock of this account"),
                 qPrintable(outcome.sentence()));
    }
#endif
}

// Another account renames this account's own previous report to the lock's name and holds an flock
// on it for ever. The export must not take it for its own lock, nor wait on it.
void TestSharedFolders::lockHeldByAnotherAccountIsNoLock()
{
#ifdef Q_OS_WIN
    QSKIP("another account is played with fork and setuid, which are POSIX");
#else
    if (::geteuid() != 0)
        QSKIP("another account's moves need the test to run as root");
    ExportSite site;
    site.openToOthers();
    // A team folder, so another account may rename this account's report within it.
    QCOMPARE(::chmod(QFile::encodeName(site.out()).constData(), 0777), 0);
    // Leaves a report owned by this account, which the other account then turns into a fake lock.
    QVERIFY2(site.run(ExportRequest()).succeeded(), "the first export");
    const QByteArray report = QFile::encodeName(site.report());
    const QByteArray lock = QFile::encodeName(StagedFile::lockPath(site.report()));
    // Root's own previous report, renamed to the lock's name and held locked for ever.
    const pid_t holder = holdAsAttacker([&] {
        ::rename(report.constData(), lock.constData());
        const int file = ::open(lock.constData(), O_RDONLY);
        ::flock(file, LOCK_EX);
    });
    QVERIFY(holder > 0);
    // Recorded while the other account holds it, to compare after the export.
    const Entry held = entryOf(QFile::decodeName(lock));
    const ExportOutcome outcome = site.run(ExportRequest());
    killHeld(holder);
    // The fake lock is a regular file of this account: owner and type alone do not make it one of
    // the export's locks.
    QVERIFY(S_ISREG(held.mode) && held.owner == ::geteuid());
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    QVERIFY2(outcome.sentence().contains("not one of its locks"), qPrintable(outcome.sentence()));
    QVERIFY(entryOf(site.report()).content.startsWith("%PDF-"));
    // The held file is left exactly as it was; the export wrote its report without touching it.
    QCOMPARE(entryOf(QFile::decodeName(lock)), held);
#endif
}

// Two plantings, each in a team folder and a sticky one: a link at the report's name pointing to
// the DLV log, and one file hard-linked at two outputs' names.
void TestSharedFolders::plantedNamesMakeNoClash_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<bool>("sticky");
    for (const bool sticky : {false, true}) {
        const char *mode = sticky ? "sticky" : "team";
        QTest::addRow("link at the report to the log, %s", mode) << "link to the log" << sticky;
        QTest::addRow("one file at two outputs' names, %s", mode) << "two names" << sticky;
    }
}

// Names planted by another account must not make the export write through them into other files,
// nor make two outputs one file.
void TestSharedFolders::plantedNamesMakeNoClash()
{
#ifdef Q_OS_WIN
    QSKIP("another account is played with fork and setuid, which are POSIX");
#else
    QFETCH(QString, attack);
    QFETCH(bool, sticky);
    if (::geteuid() != 0)
        QSKIP("another account's moves need the test to run as root");
    ExportSite site;
    site.openToOthers();
    QVERIFY(QDir().mkpath(site.out()));
    QCOMPARE(::chmod(QFile::encodeName(site.out()).constData(), sticky ? 01777 : 0777), 0);
    const QByteArray log = QFile::encodeName(site.dlvLogPath());
    const QByteArray report = QFile::encodeName(site.report());
    const QByteArray csv = QFile::encodeName(site.out() + "/c.csv");
    const QByteArray sessions = QFile::encodeName(site.out() + "/s.csv");
    const QByteArray own = QFile::encodeName(site.out() + "/own");
    asAttacker([&] {
        if (attack == "link to the log") {
            ::symlink(log.constData(), report.constData());
        } else {
            // The other account's own file gets two more names through hard links, c.csv and
            // s.csv, so both outputs would open one inode. The export must write two separate
            // files and leave the original's content alone.
            const int file = ::open(own.constData(), O_CREAT | O_WRONLY, 0644);
            ::write(file, kSecret.constData(), size_t(kSecret.size()));
            ::close(file);
            ::link(own.constData(), csv.constData());
            ::link(own.constData(), sessions.constData());
        }
    });
    // Read after the planting, so that any change to the log afterwards comes from the export.
    const QByteArray logBefore = TestSupport::readFile(site.dlvLogPath());

    ExportRequest request;
    request.csvPath = QFile::decodeName(csv);
    request.sessionsPath = QFile::decodeName(sessions);
    const ExportOutcome outcome = site.run(request);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    QCOMPARE(TestSupport::readFile(site.dlvLogPath()), logBefore);
    // Each output name must end up as a regular file owned by this account: replaced in place, not
    // written through a link or shared inode.
    for (const QByteArray &name : {report, csv, sessions}) {
        const Entry entry = entryOf(QFile::decodeName(name));
        QVERIFY2(S_ISREG(entry.mode) && entry.owner == ::geteuid(), name.constData());
    }
    QVERIFY(entryOf(site.report()).content.startsWith("%PDF-"));
    // The other account's own file still holds its words, so neither output was written into it.
    if (attack == "two names")
        QCOMPARE(entryOf(QFile::decodeName(own)).content, kSecret);
#endif
}

// Runs the tool with a preloaded library that ends it with a signal around its renames. The tool
// must hold that signal until its last rename, so that all four outputs are replaced and no staged
// file is left.
void TestSharedFolders::terminationDuringRenamesIsHeld()
{
#ifndef PLINTHRA_TERM_ON_RENAME_SHIM
    QSKIP("the rename shim is built on Linux only");
#else
    // All four outputs are given old content first, so that each replacement can be seen.
    const ExportSite site;
    const QStringList outputs = {site.report(), site.out() + "/DLV_UsageSummary.pdf",
                                 site.out() + "/c.csv", site.out() + "/s.csv"};
    QVERIFY(QDir().mkpath(site.out()));
    for (const QString &output : outputs)
        QVERIFY(TestSupport::writeFile(output, kOld));
    QProcess process;
    offscreen(process);
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert("LD_PRELOAD", PLINTHRA_TERM_ON_RENAME_SHIM);
    environment.insert("PLINTHRA_TERM_AFTER_RENAMES", "1");
    // Stops the address sanitizer from refusing to start when another library is preloaded ahead
    // of its runtime.
    environment.insert("ASAN_OPTIONS",
                       environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    process.setProcessEnvironment(environment);
    process.start(PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport",
                  siteArguments(site) + QStringList{"--summary", "--csv", outputs.at(2),
                                                    "--sessions", outputs.at(3), "DLV",
                                                    site.out()});
    QVERIFY(process.waitForFinished(120000));
    const QByteArray err = process.readAllStandardError();
    // Ended by the signal, as the scheduler asked, but only after the last rename.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY2(err.contains("held until the last one"), err.constData());
    // Every output holds new content, and each is named in the tool's error stream.
    for (const QString &output : outputs) {
        QVERIFY2(TestSupport::readFile(output) != kOld, qPrintable(output));
        QVERIFY2(err.contains(output.toUtf8()), err.constData());
    }
    // Apart from the four outputs, no lock or staged file is left in out.
    QCOMPARE(
        site.strays(site.out(), {"DLV_UsageReport.pdf", "DLV_UsageSummary.pdf", "c.csv", "s.csv"}),
        QStringList());
#endif
}

// A folder that the running account may read but not write must yield WriteFailed and say that it
// is not writable, not that it is missing.
void TestSharedFolders::folderRefusedForWritingSaysSo()
{
#ifdef Q_OS_WIN
    QSKIP("another account is played with runuser, which is POSIX");
#else
    if (::geteuid() != 0)
        QSKIP("running as another account needs the test to run as root");
    ExportSite site;
    site.openToOthers();
    QVERIFY(QDir().mkpath(site.out()));
    // Run as nobody, who may read the site but not write into out/.
    QProcess process;
    offscreen(process);
    process.start("runuser", QStringList{"-u", "nobody", "--",
                                         PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport"} +
                                 siteArguments(site) + QStringList{"DLV", site.out()});
    QVERIFY(process.waitForFinished(120000));
    const QByteArray err = process.readAllStandardError();
    // out was made by root, so nobody can create nothing in it.
    QCOMPARE(process.exitCode(), int(ExportCommand::WriteFailed));
    QVERIFY2(err.contains("the folder is not writable"), err.constData());
    QVERIFY2(!err.contains("does not exist"), err.constData());
#endif
}

// The report belongs to nobody, but the summary's name holds root's link, which nobody may not
// replace in a sticky folder. The export must refuse before replacing anything, so the report
// keeps kOld.
void TestSharedFolders::stickyFolderRefusalComesFirst()
{
#ifdef Q_OS_WIN
    QSKIP("the sticky bit and runuser are POSIX");
#else
    if (::geteuid() != 0)
        QSKIP("running as another account needs the test to run as root");
    ExportSite site;
    site.openToOthers();
    QVERIFY(QDir().mkpath(site.out()));
    QCOMPARE(::chmod(QFile::encodeName(site.out()).constData(), 01777), 0);
    // nobody's previous report, and root's link at the summary's name, which nobody may not
    // replace in a sticky folder.
    QVERIFY(TestSupport::writeFile(site.report(), kOld));
    // The running account owns the previous report, so that output on its own could be replaced.
    QCOMPARE(::chown(QFile::encodeName(site.report()).constData(), kNobody, kNobody), 0);
    const QString summary = site.out() + "/DLV_UsageSummary.pdf";
    QVERIFY(QFile::link(site.path("victim"), summary));
    QProcess process;
    offscreen(process);
    process.start("runuser", QStringList{"-u", "nobody", "--",
                                         PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport"} +
                                 siteArguments(site) + QStringList{"--summary", "DLV", site.out()});
    QVERIFY(process.waitForFinished(120000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), int(ExportCommand::WriteFailed));
    QVERIFY2(err.contains("sticky bit"), err.constData());
    QCOMPARE(TestSupport::readFile(site.report()), kOld);
    // The summary's name is still root's link, untouched.
    QVERIFY(QFileInfo(summary).isSymLink());
#endif
}

void TestSharedFolders::longNamesAreWritten_data()
{
    // The name: plain letters, with a two-byte letter after the first `before` when >= 0.
    QTest::addColumn<int>("length");
    // A position in characters: for example, 255 with 249 gives 249 c, é in two bytes, and 4 more
    // c, 255 bytes in all.
    QTest::addColumn<int>("before");
    QTest::newRow("250 bytes") << 250 << -1;
    QTest::newRow("255 bytes, the longest") << 255 << -1;
    // Puts the two-byte letter across the point where the name must be cut to make room for the
    // lock's ending.
    QTest::newRow("a letter across the lock's cut") << 255 << 249;
    // The same, at the cut for a staged name's longer ending.
    QTest::newRow("a letter across the temporary name's cut") << 255 << 242;
}

// Names up to the 255-byte limit, with or without a two-byte letter near the end, must be written,
// and no lock or staged file may be left behind.
void TestSharedFolders::longNamesAreWritten()
{
#ifdef Q_OS_WIN
    QSKIP("names are cut by the bytes of POSIX file names, beside locks Windows has not");
#else
    QFETCH(int, length);
    QFETCH(int, before);
    const ExportSite site;
    QVERIFY(QDir().mkpath(site.out()));
    QVERIFY(TestSupport::writeFile(site.report(), kOld));
    QString name = before < 0 ? QString(length, QLatin1Char('c'))
                              : QString(before, QLatin1Char('c')) + QChar(0x00e9) +
                                    QString(length - before - 2, QLatin1Char('c'));
    // Holds only when é takes two bytes in the file-name encoding; otherwise the row would not
    // test the intended length.
    QCOMPARE(QFile::encodeName(name).size(), length);
    const QString csv = site.out() + "/" + name;
    QVERIFY(TestSupport::writeFile(csv, kOld));
    ExportRequest request;
    request.csvPath = csv;
    const ExportOutcome outcome = site.run(request);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    // The CSV replaced the old content at the long name itself.
    QVERIFY(TestSupport::readFile(csv).contains("Product type,"));
    QVERIFY(entryOf(site.report()).content.startsWith("%PDF-"));
    QCOMPARE(site.strays(site.out(), {"DLV_UsageReport.pdf", name}), QStringList());
#endif
}

// A row names who owns the link, which folder under shared becomes a link, which output is
// written, the path given to the export, where a written file must land (empty when refused), and
// the reason the refusal must give.
void TestSharedFolders::linksAboveTheNameAreOnlyOurs_data()
{
    QTest::addColumn<QString>("linkOwner");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("why");

    // The reason given when a folder on the path is another account's link.
    const QString foreign = "symbolic link of another account";
    // The reason given when the export folder's own name ends at a link, as with a trailing slash,
    // /. or ...
    const QString itself = "its folder is a symbolic link";
    auto row = [](const QString &name, const char *owner, const char *link, const QString &output,
                  const char *named, const char *written, const QString &why) {
        QTest::newRow(qPrintable(name)) << QString(owner) << QString(link) << output
                                        << QString(named) << QString(written) << why;
    };
    // shared/csv and shared/rep are folders the export expects; the link takes their place.
    for (const QString output : {"csv", "sessions", "summary JSON", "concurrency"}) {
        row(output + " below another account's link", "attacker", "csv", output, "csv/usage.csv",
            "", foreign);
        row(output + " below a link of ours", "ours", "csv", output, "csv/usage.csv",
            "real/usage.csv", "");
    }
    // Names ending in a slash, in /. or in .. all resolve through the link itself and are refused
    // even when the link is this account's.
    row("export folder named with a slash", "attacker", "rep", "report", "rep/", "", itself);
    row("export folder named with /.", "attacker", "rep", "report", "rep/.", "", itself);
    row("export folder named with ..", "attacker", "rep", "report", "rep/monthly/..", "", itself);
    // Through another account's link, rep/monthly would be victim/monthly, whose report must stay
    // as it is.
    row("export folder below another account's link", "attacker", "rep", "report", "rep/monthly",
        "", foreign);
    row("export folder below a link of ours", "ours", "rep", "report", "rep/monthly",
        "real/monthly/DLV_UsageReport.pdf", "");
    row("export folder named with a slash, a link of ours", "ours", "rep", "report", "rep/", "",
        itself);
}

void TestSharedFolders::linksAboveTheNameAreOnlyOurs()
{
#ifdef Q_OS_WIN
    QSKIP("another account is played with fork and setuid, which are POSIX");
#else
    QFETCH(QString, linkOwner);
    QFETCH(QString, link);
    QFETCH(QString, output);
    QFETCH(QString, named);
    QFETCH(QString, written);
    QFETCH(QString, why);
    if (::geteuid() != 0)
        QSKIP("another account's moves need the test to run as root");

    ExportSite site;
    site.openToOthers();
    const QString shared = site.path("shared");
    // A team folder: another account may rename what is in it, and plant links.
    QVERIFY(QDir().mkpath(shared + "/" + link));
    // The target of this account's own link; written rows must land below it.
    QVERIFY(QDir().mkpath(shared + "/real/monthly"));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const QString victim = site.path("victim");
    // Victim files at the names an output would take if it followed the other account's link.
    QVERIFY(TestSupport::writeFile(victim + "/usage.csv", kSecret));
    QVERIFY(TestSupport::writeFile(victim + "/DLV_UsageReport.pdf", kSecret));
    QVERIFY(TestSupport::writeFile(victim + "/monthly/DLV_UsageReport.pdf", kSecret));
    const QMap<QString, Entry> victimBefore = snapshot(victim);

    const QByteArray linkName = QFile::encodeName(shared + "/" + link);
    const QByteArray moved = linkName + ".old";
    // This account's rows swap the folder for its own link to real.
    if (linkOwner == "ours") {
        QVERIFY(QDir(shared + "/" + link).removeRecursively());
        QVERIFY(QFile::link(shared + "/real", shared + "/" + link));
    } else {
        const QByteArray target = QFile::encodeName(victim);
        asAttacker([&] {
            ::rename(linkName.constData(), moved.constData());
            ::symlink(target.constData(), linkName.constData());
        });
        QVERIFY(QFileInfo(shared + "/" + link).isSymLink());
    }

    ExportRequest request;
    const QString path = shared + "/" + named;
    // The report is asked for only in report rows, where path becomes the export folder; other
    // rows keep out as the folder and put path on the one side output the row names.
    request.report = output == "report";
    request.folder = request.report ? path : site.out();
    if (output == "csv")
        request.csvPath = path;
    else if (output == "sessions")
        request.sessionsPath = path;
    else if (output == "summary JSON")
        request.summaryJsonPath = path;
    else if (output == "concurrency")
        request.concurrencyPath = path;
    const ExportOutcome outcome = site.run(request);

    const QMap<QString, Entry> victimAfter = snapshot(victim);
    QCOMPARE(victimAfter.keys(), victimBefore.keys());
    for (const QString &name : victimBefore.keys())
        QVERIFY2(victimAfter.value(name) == victimBefore.value(name), qPrintable(name));
    // Refused rows must fail with WriteFailed, give the row's reason, and have touched no victim
    // file.
    if (written.isEmpty()) {
        QVERIFY2(outcome.status == ExportOutcome::WriteFailed, qPrintable(outcome.sentence()));
        QVERIFY2(outcome.sentence().contains(why), qPrintable(outcome.sentence()));
    } else {
        // Written rows must leave a regular file of this account at the path the link leads to.
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
        const Entry entry = entryOf(shared + "/" + written);
        QVERIFY2(S_ISREG(entry.mode), qPrintable(written));
        QCOMPARE(entry.owner, ::geteuid());
    }
#endif
}

// Three names that all lead to descriptor 1.
void TestSharedFolders::standardOutputNamesAreItsDescriptor_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("/dev/stdout") << "/dev/stdout";
    QTest::newRow("/proc/self/fd/1") << "/proc/self/fd/1";
    QTest::newRow("/dev/fd/1") << "/dev/fd/1";
}

// With standard output redirected to a file, naming descriptor 1 by any of these paths writes into
// that file and replaces nothing.
void TestSharedFolders::standardOutputNamesAreItsDescriptor()
{
#ifdef Q_OS_WIN
    QSKIP("/dev/stdout, /dev/fd and /proc are POSIX");
#else
    QFETCH(QString, name);
    // Standard output redirected to a file: the name stands for that file, which gets the text;
    // nothing in /dev or /proc is replaced.
    const ExportSite site;
    const QString redirected = site.path("redirected.csv");
    // Recorded before the run; /dev/stdout must be the same link afterwards.
    const Entry before = entryOf("/dev/stdout");
    const Run run =
        runProgram(siteArguments(site) + QStringList{"--csv", name, "DLV", site.out()}, redirected);
    QVERIFY2(run.status == 0, run.err.constData());
    // The CSV header arrived through the redirection, so the name was used as descriptor 1.
    QVERIFY(TestSupport::readFile(redirected).contains("Product type,Username"));
    QCOMPARE(entryOf("/dev/stdout"), before);
    QVERIFY(S_ISLNK(before.mode));
#endif
}

// Standard output that cannot take the data: /dev/full fails every write, and a pipe whose reader
// has already exited fails once the reader is gone.
void TestSharedFolders::standardOutputErrorsAreReported_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("into");
    QTest::newRow("--csv into a full device") << "--csv"
                                              << "/dev/full";
    QTest::newRow("--summary-json into a full device") << "--summary-json"
                                                       << "/dev/full";
    QTest::newRow("--sessions into a closed pipe") << "--sessions"
                                                   << "closed pipe";
}

// A failure writing standard output must give WriteFailed with its message and claim nothing was
// written. It must also come before any output file is replaced.
void TestSharedFolders::standardOutputErrorsAreReported()
{
#ifdef Q_OS_WIN
    QSKIP("/dev/full and bash's pipelines are POSIX");
#else
    QFETCH(QString, option);
    QFETCH(QString, into);
    // The large log makes the output more than a pipe holds, so in the pipe row the tool must
    // block until the reader is gone and then fail, instead of fitting in the pipe's buffer.
    const ExportSite site(largeLog());
    TestSupport::writeFile(site.report(), kOld);
    QProcess process;
    offscreen(process);
    // A dash for the option's file stands for standard output.
    const QStringList arguments =
        QStringList{QStringLiteral(PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport")} +
        siteArguments(site) + QStringList{option, "-", "DLV", site.out()};
    if (into == "/dev/full") {
        process.setStandardOutputFile(into);
        process.start(arguments.constFirst(), arguments.mid(1));
    } else {
        // A reader that is gone long before anything is written: the tool's status, not the
        // reader's, is the pipeline's.
        process.start("bash", QStringList{"-c", "\"$@\" | true; exit ${PIPESTATUS[0]}", "bash"} +
                                  arguments);
    }
    // The process must have started and then ended with an exit code, not a signal.
    QVERIFY(process.waitForStarted());
    QVERIFY(process.waitForFinished(120000));
    const QByteArray errors = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == ExportCommand::WriteFailed, errors.constData());
    QVERIFY2(errors.contains("Could not write standard output"), errors.constData());
    QVERIFY(!errors.contains("Wrote"));
    // Standard output failed before anything was replaced.
    QCOMPARE(TestSupport::readFile(site.report()), kOld);
#endif
}

// Each row names one descriptor twice through different names: once as a dash, as /dev/stdout, or
// as a /proc or /dev/fd path.
void TestSharedFolders::oneStandardOutputWhateverItsName_data()
{
    QTest::addColumn<QStringList>("outputs");
    QTest::newRow("/dev/stdout and /proc/self/fd/1")
        << QStringList{"--sessions", "/dev/stdout", "--summary-json", "/proc/self/fd/1"};
    QTest::newRow("- and /dev/fd/1") << QStringList{"--csv", "-", "--sessions", "/dev/fd/1"};
}

// Two outputs aimed at one standard output must be a usage error before anything is written.
void TestSharedFolders::oneStandardOutputWhateverItsName()
{
#ifdef Q_OS_WIN
    QSKIP("/dev/stdout, /dev/fd and /proc are POSIX");
#else
    QFETCH(QStringList, outputs);
    const ExportSite site;
    const Run run = runProgram(siteArguments(site) + outputs + QStringList{"DLV", site.out()},
                               site.path("redirected"));
    QCOMPARE(run.status, int(ExportCommand::Usage));
    QVERIFY2(run.err.contains("only one of"), run.err.constData());
    // The redirected file stays empty, so the check came before either output began.
    QCOMPARE(TestSupport::readFile(site.path("redirected")), QByteArray());
#endif
}

// Not skipped under POSIX: runs in this process with the command's own /dev/full write, the CSV's,
// failing after the report and summary were staged.
void TestSharedFolders::streamFailureReplacesNothing()
{
#ifdef Q_OS_WIN
    QSKIP("/dev/full is POSIX");
#endif
    // The CSV goes into a full device: the report and the summary printed before it stay
    // staged and are never put in place.
    const ExportSite site;
    const QString summary = site.out() + "/DLV_UsageSummary.pdf";
    TestSupport::writeFile(site.report(), kOld);
    TestSupport::writeFile(summary, kOld);
    const Run run = runInProcess(siteArguments(site) +
                                 QStringList{"--summary", "--csv", "/dev/full", "DLV", site.out()});
    QCOMPARE(run.status, int(ExportCommand::WriteFailed));
    // The message leads with the failed write, naming the device and a full disk.
    QVERIFY2(run.err.startsWith("Could not write /dev/full: the disk is full"),
             run.err.constData());
    QCOMPARE(TestSupport::readFile(site.report()), kOld);
    QCOMPARE(TestSupport::readFile(summary), kOld);
    // Apart from the two outputs, no lock or staged file is left in out.
    QCOMPARE(site.strays(site.out(), {"DLV_UsageReport.pdf", "DLV_UsageSummary.pdf"}),
             QStringList());
}

void TestSharedFolders::namesOfInputsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("untouched");
    const ExportSite names;
    // Placeholders in the data are replaced in the test with this run's site paths, since the data
    // rows are built before the test's own site exists.
    const QString out = "@OUT@";
    // An output placed in a log folder the export reads must be refused even before the file
    // exists.
    QTest::newRow("a new file in a log folder")
        << QStringList{"--csv", "@ZQF@/Log20991231.log", "ZQF", out} << "@ZQF@/Log20991231.log";
    QTest::newRow("the archive is the log")
        << QStringList{"--archive", "@LOG@", "DLV", out} << "@LOG@";
    QTest::newRow("the archive is the log, ingest only")
        << QStringList{"--archive", "@LOG@", "--ingest-only", "DLV"} << "@LOG@";
    // The archive's journal name counts as the archive's file, so an output may not take it.
    QTest::newRow("an output is the archive's journal")
        << QStringList{"--archive", "@OUT@/a.sqlite", "--csv", "@OUT@/a.sqlite-journal", "DLV", out}
        << "@OUT@/a.sqlite-journal";
    // The report's lock name, as an output, is refused too.
    QTest::newRow("an output is the report's lock")
        << QStringList{"--csv", "@OUT@/DLV_UsageReport.pdf.lock", "DLV", out}
        << "@OUT@/DLV_UsageReport.pdf.lock";
    // A staged-style name of another output, s.csv.Ab12Cd.part, is refused as that output's.
    QTest::newRow("an output is a temporary name of another")
        << QStringList{"--sessions", "@OUT@/s.csv", "--csv", "@OUT@/s.csv.Ab12Cd.part", "DLV", out}
        << "@OUT@/s.csv.Ab12Cd.part";
}

// Each row's arguments point an output at a file the export reads or keeps for itself. The run
// must stop with a usage error naming the clash, leave that file as it was, and write no report.
void TestSharedFolders::namesOfInputsAreRefused()
{
#ifdef Q_OS_WIN
    QSKIP("locks and staged names are POSIX, and the untouched file is compared with lstat");
#else
    QFETCH(QStringList, arguments);
    QFETCH(QString, untouched);
    const ExportSite site;
    // The three placeholders are replaced in order; a row may use any of them.
    auto resolve = [&](QString text) {
        return text.replace("@OUT@", site.out())
            .replace("@ZQF@", site.zqfFolder())
            .replace("@LOG@", site.dlvLogPath());
    };
    for (QString &argument : arguments)
        argument = resolve(argument);
    untouched = resolve(untouched);
    const Entry before = entryOf(untouched);
    const Run run = runInProcess(siteArguments(site) + arguments);
    QCOMPARE(run.status, int(ExportCommand::Usage));
    QVERIFY2(run.err.contains("is the same file as"), run.err.constData());
    QCOMPARE(entryOf(untouched), before);
    // Refused before any writing: not even the report exists.
    QVERIFY(!QFileInfo::exists(site.report()));
#endif
}

// An archive at a character device must be refused before SQLite touches it, so no journal appears
// next to it.
void TestSharedFolders::archiveMustBeARegularFile()
{
#ifdef Q_OS_WIN
    QSKIP("/dev/null is POSIX");
#else
    const ExportSite site;
    // Recorded first, so that a journal made by something else beforehand cannot fail the check.
    const bool hadJournal = QFileInfo::exists("/dev/null-journal");
    const Run run = runInProcess(siteArguments(site) +
                                 QStringList{"--archive", "/dev/null", "--ingest-only", "DLV"});
    QCOMPARE(run.status, int(ExportCommand::ArchiveUnavailable));
    QVERIFY2(run.err.contains("not a regular file"), run.err.constData());
    QCOMPARE(QFileInfo::exists("/dev/null-journal"), hadJournal);
    // /dev/null is still a character device afterwards.
    QCOMPARE(entryOf("/dev/null").mode & S_IFMT, mode_t(S_IFCHR));
#endif
}

// A row names the move, the mode of the folder holding the archive, the archive's path under the
// site, and the reason the refusal must give (empty when the archive must work).
void TestSharedFolders::archiveIsOnlyOurs_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<QString>("folderMode");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("why");

    // The reason given for an archive in a folder other accounts may write, whatever was planted
    // there.
    const QString shared = "folder other accounts may write";
    QTest::newRow("dangling link at the archive's name") << "dangling link"
                                                         << "team"
                                                         << "shared/a.sqlite" << shared;
    QTest::newRow("link to the victim's empty file") << "link to empty file"
                                                     << "team"
                                                     << "shared/a.sqlite" << shared;
    QTest::newRow("FIFO at the journal, sticky folder") << "FIFO at the journal"
                                                        << "sticky"
                                                        << "shared/a.sqlite" << shared;
    QTest::newRow("FIFO at the journal, team folder") << "FIFO at the journal"
                                                      << "team"
                                                      << "shared/a.sqlite" << shared;
    QTest::newRow("another account's link above the archive") << "link above"
                                                              << "team"
                                                              << "shared/arch/a.sqlite"
                                                              << "symbolic link of another account";
    // Even this account's own link is refused, in a private folder.
    QTest::newRow("our own link at the archive's name") << "our link"
                                                        << "private"
                                                        << "private/a.sqlite"
                                                        << "is a symbolic link";
    // An archive owned by another account is refused, even in a private folder.
    QTest::newRow("another account's archive") << "archive of another account"
                                               << "private"
                                               << "private/a.sqlite"
                                               << "another account";
    // A private folder inside a team folder still counts as a folder other accounts may write? No:
    // with no move and an empty reason, this row must succeed and write a real archive.
    QTest::newRow("a private folder inside a team folder") << ""
                                                           << "team"
                                                           << "shared/private/a.sqlite"
                                                           << "";
}

// Prepares the folders, the victim's empty file and the row's archive or planted name, then runs
// an ingest into the archive. The victim's files must stay unchanged, and the run must either
// write a real archive or refuse with the row's reason.
void TestSharedFolders::archiveIsOnlyOurs()
{
#ifdef Q_OS_WIN
    QSKIP("another account is played with fork and setuid, which are POSIX");
#else
    QFETCH(QString, attack);
    QFETCH(QString, folderMode);
    QFETCH(QString, archive);
    QFETCH(QString, why);
    if (::geteuid() != 0)
        QSKIP("another account's moves need the test to run as root");

    ExportSite site;
    site.openToOthers();
    const QString shared = site.path("shared");
    // shared/private serves the last row; site/private serves the private rows.
    QVERIFY(QDir().mkpath(shared + "/private"));
    QVERIFY(QDir().mkpath(site.path("private")));
    // The team mode 0777 unless the row asks for sticky; only the shared folder gets it.
    const mode_t mode = folderMode == "sticky" ? 01777 : 0777;
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), mode), 0);
    const QString victim = site.path("victim");
    QVERIFY(QDir().mkpath(victim));
    QVERIFY(TestSupport::writeFile(victim + "/empty", QByteArray()));
    const QMap<QString, Entry> victimBefore = snapshot(victim);
    const QString path = site.path(archive);
    const QByteArray name = QFile::encodeName(path);
    // SQLite's rollback journal name, the archive's path with -journal appended.
    const QByteArray journal = name + "-journal";
    const QByteArray victimName = QFile::encodeName(victim);
    // The folder above the archive in the link above row, replaced by a link to the victim folder.
    const QByteArray above = QFile::encodeName(shared + "/arch");

    // An archive with sessions in it, so that SQLite looks for a journal to roll back.
    if (attack == "FIFO at the journal") {
        // A real ingest makes an archive with sessions in it, and a copy of that goes to the row's
        // path, owned by this account.
        const QString made = site.path("made.sqlite");
        QCOMPARE(
            runProgram(siteArguments(site) + QStringList{"--archive", made, "--ingest-only", "DLV"})
                .status,
            0);
        QVERIFY(QFile::copy(made, path));
    }
    if (attack == "our link")
        QVERIFY(QFile::link(victim + "/empty", path));
    // An empty file at the archive's name, handed to nobody.
    if (attack == "archive of another account") {
        QVERIFY(TestSupport::writeFile(path, QByteArray()));
        QCOMPARE(::chown(name.constData(), kNobody, kNobody), 0);
    }
    asAttacker([&] {
        if (attack == "dangling link")
            ::symlink((victimName + "/new.sqlite").constData(), name.constData());
        else if (attack == "link to empty file")
            ::symlink((victimName + "/empty").constData(), name.constData());
        else if (attack == "FIFO at the journal")
            ::mkfifo(journal.constData(), 0666);
        else if (attack == "link above")
            ::symlink(victimName.constData(), above.constData());
    });

    // In a process of its own: a FIFO opened by SQLite would block it for ever.
    const Run run =
        runProgram(siteArguments(site) + QStringList{"--archive", path, "--ingest-only", "DLV"});
    // Nothing in the victim folder is added, removed or changed, whichever way the run went.
    QCOMPARE(snapshot(victim).keys(), victimBefore.keys());
    QVERIFY(snapshot(victim) == victimBefore);
    if (why.isEmpty()) {
        QVERIFY2(run.status == 0, run.err.constData());
        // A working archive starts with SQLite's file header.
        QVERIFY(entryOf(path).content.startsWith("SQLite format 3"));
        return;
    }
    // Refused rows fail with ArchiveUnavailable and give their reason.
    QVERIFY2(run.status == int(ExportCommand::ArchiveUnavailable), run.err.constData());
    QVERIFY2(run.err.contains(why.toUtf8()), run.err.constData());
#endif
}

// An empty export folder argument is a usage error. The check that no report appears at the
// file-system root shows that the empty name was not taken for /.
void TestSharedFolders::emptyExportFolderIsAUsageError()
{
    const ExportSite site;
    const bool hadReport = QFileInfo::exists("/DLV_UsageReport.pdf");
    const Run run = runInProcess(siteArguments(site) + QStringList{"DLV", ""});
    QCOMPARE(run.status, int(ExportCommand::Usage));
    QVERIFY2(run.err.contains("export folder is empty"), run.err.constData());
    QCOMPARE(QFileInfo::exists("/DLV_UsageReport.pdf"), hadReport);
}

void TestSharedFolders::killedExportLeavesNothingForLater()
{
#ifdef Q_OS_WIN
    QSKIP("FIFOs, SIGKILL and the locks left behind are POSIX");
#else
    // Killed outright while its CSV waits on a FIFO: nothing it staged has a name, and the
    // locks it left are taken up by the next export, with or without the summary.
    const ExportSite site(largeLog());
    // The CSV goes into a FIFO, so the export stops at the CSV after staging its other outputs.
    const QString fifo = site.path("stream.csv");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened without blocking, so the test need not wait for a writer and can poll for the
    // export's first CSV bytes.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QProcess process;
    offscreen(process);
    process.start(QStringLiteral(PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport"),
                  siteArguments(site) + QStringList{"--summary", "--sessions",
                                                    site.out() + "/s.csv", "--csv", fifo, "DLV",
                                                    site.out()});
    QVERIFY(process.waitForStarted());
    // Polls one second at a time until CSV data is readable; each empty poll checks that the tool
    // is still running, and otherwise fails with its stderr.
    pollfd waiting{reader, POLLIN, 0};
    while (::poll(&waiting, 1, 1000) == 0)
        QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());
    // The names in out while the export waits: the list with nothing allowed shows every name
    // present.
    const QStringList held = site.strays(site.out(), {});
    // SIGKILL lets no handler run, so nothing the export does at exit tidies up.
    QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
    QVERIFY(process.waitForFinished(-1));
    ::close(reader);
    // Only the three locks are left; no staged file is visible under any name.
    QCOMPARE(held,
             (QStringList{"DLV_UsageReport.pdf.lock", "DLV_UsageSummary.pdf.lock", "s.csv.lock"}));

    // The next export, without the summary or sessions, must take up the dead locks without
    // notices.
    const ExportOutcome outcome = site.run(ExportRequest());
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    QVERIFY(outcome.notices.isEmpty());
    // Of the old locks only the sessions lock is left, beside the new report.
    QCOMPARE(site.strays(site.out(), {"DLV_UsageReport.pdf"}), QStringList{"s.csv.lock"});
#endif
}

QTEST_MAIN(TestSharedFolders)
#include "tst_sharedfolders.moc"
