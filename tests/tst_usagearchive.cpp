// The usage archive on both engines it supports: every case runs once on an SQLite file and once
// on the PostgreSQL server that scripts/test starts (PLINTHRA_TEST_PGURL); without that server
// the PostgreSQL rows fail.

#include "archivetext.h"
#include "handcount.h"
#include "loggedmessages.h"
#include "testsupport.h"
#include "usagearchive.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QUrl>

#include <thread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QString kSqlite = QStringLiteral("sqlite");
const QString kPostgres = QStringLiteral("postgresql");

struct Outcome
{
    int status = -1;
    QString err;
};

QString program()
{
    return QStringLiteral(PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport");
}

QString examples(const QString &name)
{
    return QStringLiteral(PLINTHRA_TEST_DATA "/../../examples/") + name;
}

// A connection of the test's own to the server database of url, beside the archive's.
QSqlDatabase serverConnection(const QString &text, const QString &name)
{
    const QUrl url(text);
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
    db.setHostName(url.host());
    db.setPort(url.port());
    db.setUserName(url.userName());
    db.setDatabaseName(url.path().mid(1));
    return db;
}

// A CSV log of sessions closed one a minute.
QByteArray csvLog(int sessions)
{
    QByteArray text;
    text.reserve(sessions * 60);
    const QDateTime first(QDate(2023, 1, 1), QTime(8, 0));
    for (int index = 0; index < sessions; ++index) {
        const QDateTime start = first.addSecs(60 * index);
        text += "user" + QByteArray::number(index % 97) + ',' + QByteArray::number(index % 13) +
                ",Delivery Suite," + start.toString("yyyy-MM-dd HH:mm").toUtf8() + ',' +
                start.addSecs(3000).toString("yyyy-MM-dd HH:mm").toUtf8() + '\n';
    }
    return text;
}

// The summary JSON without the figures per machine that only an archive gives, written as the
// program writes it.
QByteArray withoutMachines(const QByteArray &json)
{
    QJsonObject root = QJsonDocument::fromJson(json).object();
    QJsonArray types;
    for (const QJsonValue &type : root.value("productTypes").toArray()) {
        QJsonObject object = type.toObject();
        object.remove("perMachine");
        types.append(object);
    }
    root.insert("productTypes", types);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace

class TestUsageArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void reportEqualsLogs_data();
    void reportEqualsLogs();
    void logLifecycle_data() { backends(); }
    void logLifecycle();
    void openSessionCloses_data() { backends(); }
    void openSessionCloses();
    void concurrentIngest_data() { backends(); }
    void concurrentIngest();
    void refused_data();
    void refused();
    void readOnlyFile();
    void emptyFileIsSaid();
    void interruptedIngest_data();
    void interruptedIngest();
    void historyKeepsEverySessionOnce_data() { backends(); }
    void historyKeepsEverySessionOnce();
    void zonesFarApartKeepTheirDays_data() { backends(); }
    void zonesFarApartKeepTheirDays();
    void zqfFolderChanges_data() { backends(); }
    void zqfFolderChanges();
    void staleIngestNeverReopens_data() { backends(); }
    void staleIngestNeverReopens();
    void anyLogTextIsStorable_data() { backends(); }
    void anyLogTextIsStorable();
    void versionOneIsMigrated();
    void versionTwoIsMigrated();
    void serverVersionTwoTakesLongNames();
    void equalSessionsOfTwoLocationsStayTwo_data() { backends(); }
    void equalSessionsOfTwoLocationsStayTwo();
    void longMachineNameIsFiled_data() { backends(); }
    void longMachineNameIsFiled();
    void ingestZoneDoesNotDouble_data() { backends(); }
    void ingestZoneDoesNotDouble();
    void damageGivesNoPartialAnswer_data();
    void damageGivesNoPartialAnswer();
    void ingestOnlyStatuses_data();
    void ingestOnlyStatuses();
    void serverUrls_data();
    void serverUrls();
    void machineNames_data();
    void machineNames();
    void defaultMachineIsRemembered();
    void perMachineFigures_data() { backends(); }
    void perMachineFigures();
    void concurrencyOfTwoZonesRunsForward_data() { backends(); }
    void concurrencyOfTwoZonesRunsForward();
    void figuresKeepTheLoggingClock_data() { backends(); }
    void figuresKeepTheLoggingClock();
    void machinesOfTwoZonesShareTheWeek();
    void monthsAndGroupsOfTwoZones();
    void monthsAndGroupsMatchACountByHand_data() { backends(); }
    void monthsAndGroupsMatchACountByHand();
    void readingWaysAgree_data();
    void readingWaysAgree();
    void momentTextsAreRead_data();
    void momentTextsAreRead();
    void storedMomentsReadFromNumbers();
    void productCodesAreValuesNotStatements_data();
    void productCodesAreValuesNotStatements();

private:
    static void backends();
    // A new, empty archive of the backend: a file path or a URL of a fresh database.
    QString freshArchive(const QString &backend);
    // Runs the command with the test's configuration and logs.
    Outcome run(const QStringList &arguments, const QStringList &environment = {});
    static qint64 sessionCount(const QString &archive, const QString &productCode,
                               int *open = nullptr);
    void writeCsvLog(int sessions);

    QTemporaryDir m_work;
    QString m_config;
    QString m_public;
    int m_databases = 0;
};

void TestUsageArchive::initTestCase()
{
    QVERIFY(m_work.isValid());
    m_config = m_work.filePath("ProductConfig.ini");
    m_public = m_work.filePath("public");
    QVERIFY(TestSupport::writeFile(m_config,
                                   "[PRODUCT]\nproducts=DLV|ZQF\n[DLV]\nconfigs=DLV_A|DLV_B\n"
                                   "[ZQF]\nconfigs=ZQF_A\n"
                                   "[DLV_A]\nCompany=T\nproduct=DLV\nPlatform_Code=x64\n"
                                   "log_name=usage.csv\n"
                                   "[DLV_B]\nCompany=T\nproduct=DLV\nPlatform_Code=x86\n"
                                   "log_name=usage.csv\n"
                                   "[ZQF_A]\nCompany=T\nproduct=ZQF\nPlatform_Code=x64\n"
                                   "log_name=Logs\n"));
}

// What the Windows build cannot be asked: a PostgreSQL archive, a zone set for one child
// process, and command-line bytes that are not text.
void TestUsageArchive::init()
{
#ifdef Q_OS_WIN
    const QByteArray function = QTest::currentTestFunction();
    const QByteArray tag = QTest::currentDataTag();
    if (tag.startsWith("postgresql") || function == "serverUrls")
        QSKIP("the Windows build has no PostgreSQL client: archives there are SQLite files");
    if (function == "concurrencyOfTwoZonesRunsForward" ||
        function == "figuresKeepTheLoggingClock" || function == "machinesOfTwoZonesShareTheWeek")
        QSKIP("a Windows process takes its zone from the system, not from TZ");
    if (function == "serverVersionTwoTakesLongNames")
        QSKIP("the Windows build has no PostgreSQL client: archives there are SQLite files");
    if (function == "historyKeepsEverySessionOnce" || function == "zonesFarApartKeepTheirDays" ||
        function == "ingestZoneDoesNotDouble" || function == "monthsAndGroupsMatchACountByHand")
        QSKIP("a Windows process takes its zone from the system, not from TZ");
    if (tag == "not UTF-8")
        QSKIP("Windows hands a program its arguments as UTF-16 text, never as other bytes");
#endif
}

void TestUsageArchive::backends()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << kSqlite;
    QTest::newRow("postgresql") << kPostgres;
}

QString TestUsageArchive::freshArchive(const QString &backend)
{
    const QString name = QStringLiteral("archive%1").arg(++m_databases);
    if (backend == kSqlite)
        return m_work.filePath(name + ".sqlite");
    const QUrl server(qEnvironmentVariable("PLINTHRA_TEST_PGURL"));
    if (server.isEmpty()) {
        qWarning("PLINTHRA_TEST_PGURL is not set: run the tests through scripts/test");
        return QString();
    }
    QString error;
    {
        QSqlDatabase admin = serverConnection(server.toString(), "admin");
        QSqlQuery query(admin);
        if (!admin.open())
            error = admin.lastError().text();
        else if (!query.exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)") ||
                 !query.exec("CREATE DATABASE " + name))
            error = query.lastError().text();
    }
    QSqlDatabase::removeDatabase("admin");
    if (!error.isEmpty()) {
        qWarning("%s", qPrintable(error));
        return QString();
    }
    QUrl url = server;
    url.setPath("/" + name);
    return url.toString();
}

Outcome TestUsageArchive::run(const QStringList &arguments, const QStringList &environment)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : environment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    Outcome outcome;
    if (!TestSupport::startProcess(
            &process, program(),
            QStringList{"--config", m_config, "--public-documents", m_public} + arguments) ||
        !process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        outcome.err = process.errorString();
        return outcome;
    }
    outcome.status = process.exitCode();
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

qint64 TestUsageArchive::sessionCount(const QString &archive, const QString &productCode, int *open)
{
    UsageArchive reader;
    UsageSessions sessions;
    if (!reader.open(archive, false) || !reader.load(productCode, {}, {}, &sessions)) {
        qWarning("%s", qPrintable(reader.errorText()));
        return -1;
    }
    if (open) {
        *open = 0;
        for (const UsageSessionList &list : sessions.sessions()) {
            for (const UsageSession &session : list)
                *open += session.state() == UsageSession::Open ? 1 : 0;
        }
    }
    return sessions.sessionCount();
}

void TestUsageArchive::writeCsvLog(int sessions)
{
    QVERIFY(TestSupport::writeFile(m_public + "/T/DLV/x64/usage.csv", csvLog(sessions)));
}

void TestUsageArchive::reportEqualsLogs_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QStringList>("range");
    // A range per product that cuts through its logs' days.
    const QVector<QPair<QString, QStringList>> ranges = {
        {"PRX", {"--from", "2024-03-05", "--to", "2024-03-05"}},
        {"DLV", {"--from", "2024-03-05"}},
        {"HWN", {"--to", "2024-03-06"}},
        {"HWNK", {"--from", "2024-03-09", "--to", "2024-03-09"}},
        {"ZQF", {"--from", "2024-03-05", "--to", "2024-03-06"}},
    };
    for (const QString &backend : {kSqlite, kPostgres}) {
        for (const auto &range : ranges) {
            QTest::addRow("%s %s", qPrintable(backend), qPrintable(range.first))
                << backend << range.first << QStringList();
            QTest::addRow("%s %s %s", qPrintable(backend), qPrintable(range.first),
                          qPrintable(range.second.join(' ')))
                << backend << range.first << range.second;
        }
    }
}

// An archive that holds exactly one machine's current logs gives the same report, rows,
// sessions and figures as the logs themselves.
void TestUsageArchive::reportEqualsLogs()
{
    QFETCH(QString, backend);
    QFETCH(QString, product);
    QFETCH(QStringList, range);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QStringList config{"--config", examples("ProductConfig.ini"), "--public-documents",
                             examples("PublicDocuments")};
    const auto outputs = [&](const QString &name) {
        const QString folder = m_work.filePath(name);
        QDir().mkpath(folder);
        return QStringList{
            "--csv",          folder + "/rows.csv",     "--sessions", folder + "/sessions.csv",
            "--summary-json", folder + "/summary.json", product,      folder};
    };
    const Outcome fromLogs = run(config + range + outputs("logs"));
    QCOMPARE(fromLogs.status, 0);
    QCOMPARE(run(config + QStringList{"--archive", archive, "--ingest-only", product}).status, 0);
    const Outcome fromArchive = run(
        config + range + QStringList{"--archive", archive, "--from-archive"} + outputs("archive"));
    QVERIFY2(fromArchive.status == 0, qPrintable(fromArchive.err));
    // A summary alone prints no row: the rows are counted, not rebuilt, and the count is the
    // logs' all the same.
    const QString summaryOnly = m_work.filePath("summary-only");
    QDir().mkpath(summaryOnly);
    const Outcome counted =
        run(config + range +
                QStringList{"--archive", archive, "--from-archive", "--no-report", "--summary-json",
                            summaryOnly + "/summary.json", product, summaryOnly},
            {"QT_LOGGING_RULES=plinthra.archive.read.debug=true"});
    QVERIFY2(counted.status == 0, qPrintable(counted.err));
    QVERIFY2(counted.err.contains("rows counted, not rebuilt"), qPrintable(counted.err));
    const QRegularExpression rowCount(R"(\(\d+ rows?, \d+ product types?)");
    QVERIFY(rowCount.match(fromLogs.err).hasMatch());
    QCOMPARE(rowCount.match(counted.err).captured(), rowCount.match(fromLogs.err).captured());
    QCOMPARE(rowCount.match(fromArchive.err).captured(), rowCount.match(fromLogs.err).captured());
    QCOMPARE(TestSupport::readFile(summaryOnly + "/summary.json"),
             TestSupport::readFile(m_work.filePath("archive/summary.json")));
    for (const char *file : {"rows.csv", "sessions.csv"}) {
        const QByteArray logs = TestSupport::readFile(m_work.filePath("logs/") + file);
        QVERIFY(logs.count('\n') > 1);
        QCOMPARE(TestSupport::readFile(m_work.filePath("archive/") + file), logs);
    }
    // The summary is the logs' with each product type's one machine beside it, whose figures
    // are the site's but for the licences owned, which are the site's alone, and what follows
    // from them: the months, the trend and the groups.
    const QByteArray logs = TestSupport::readFile(m_work.filePath("logs/summary.json"));
    QVERIFY(!logs.contains("perMachine"));
    const QByteArray json = TestSupport::readFile(m_work.filePath("archive/summary.json"));
    QCOMPARE(withoutMachines(json), logs);
    const QJsonArray types = QJsonDocument::fromJson(json).object().value("productTypes").toArray();
    QVERIFY(!types.isEmpty());
    for (const QJsonValue &value : types) {
        QJsonObject type = value.toObject();
        const QJsonArray machines = type.value("perMachine").toArray();
        QCOMPARE(machines.size(), 1);
        QJsonObject machine = machines.at(0).toObject();
        QCOMPARE(machine.value("name").toString(), QSysInfo::machineHostName());
        for (const char *member :
             {"name", "owned", "secondsOverOwned", "perMachine", "months", "trend", "perGroup"})
            type.remove(member);
        machine.remove("name");
        QCOMPARE(machine, type);
    }
}

// Feeding the same log again adds nothing; a log that grew adds what is new; a log rotated
// away leaves its sessions behind.
void TestUsageArchive::logLifecycle()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QStringList ingest{"--archive", archive, "--ingest-only", "--machine", "ws1", "DLV"};
    const QString log = m_public + "/T/DLV/x64/usage.csv";
    const QByteArray grown = csvLog(5);
    QVERIFY(TestSupport::writeFile(log, grown.left(grown.indexOf("user3,"))));
    // The line says what each ingest changed, in counts that read as English.
    const QString said = "Archived %1 of DLV from 1 log location of ws1 in " + archive + ": %2\n";
    // Windows ends the line with CR LF.
    const auto line = [](const Outcome &outcome) { return QString(outcome.err).remove('\r'); };
    for (const char *counts :
         {"3 new, 0 completed, 0 already there", "0 new, 0 completed, 3 already there"}) {
        const Outcome outcome = run(ingest);
        QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
        QCOMPARE(line(outcome), said.arg("3 sessions", counts));
        QCOMPARE(sessionCount(archive, "DLV"), 3);
    }
    QVERIFY(TestSupport::writeFile(log, grown));
    const Outcome grew = run(ingest);
    QCOMPARE(grew.status, 0);
    QCOMPARE(line(grew), said.arg("5 sessions", "2 new, 0 completed, 3 already there"));
    QCOMPARE(sessionCount(archive, "DLV"), 5);

    // The log starts afresh: its first line sits where an archived one sat, yet is new.
    QVERIFY(TestSupport::writeFile(log, "user0,0,Delivery Suite,2024-04-01 08:00,"
                                        "2024-04-01 09:00\n"));
    const Outcome afresh = run(ingest);
    QCOMPARE(afresh.status, 0);
    QCOMPARE(line(afresh), said.arg("1 session", "1 new, 0 completed, 0 already there"));
    QCOMPARE(sessionCount(archive, "DLV"), 6);
    // Nothing to read is said as an export says it, and takes nothing away.
    QVERIFY(QFile::remove(log));
    QCOMPARE(run(ingest).status, 4);
    QCOMPARE(sessionCount(archive, "DLV"), 6);
}

// A run that was still going at one ingest and has ended by the next is closed in place, not
// added a second time.
void TestUsageArchive::openSessionCloses()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QDateTime start(QDate(2024, 3, 4), QTime(8, 0));
    const UsageSession first("anna", "D-1", start.addSecs(-7200), start.addSecs(-3600));
    UsageSessions before;
    before.addSession("Standard", first);
    before.addSession("Standard", UsageSession("omar", "D-2", start));
    UsageSessions after;
    after.addSession("Standard", first);
    after.addSession("Standard", UsageSession("omar", "D-2", start, start.addSecs(1800)));
    after.addUnpairedEnd("Standard", start.addSecs(3600), "li", "D-3");
    UsageArchive writer;
    QVERIFY2(writer.open(archive), qPrintable(writer.errorText()));
    QVERIFY(writer.ingest("ws1", "PRX", {{"log", before}}));
    int open = -1;
    QCOMPARE(sessionCount(archive, "PRX", &open), 2);
    QCOMPARE(open, 1);
    QVERIFY(writer.ingest("ws1", "PRX", {{"log", after}}));
    QCOMPARE(writer.ingestCounts().read, 2);
    QCOMPARE(writer.ingestCounts().added, 0);
    QCOMPARE(writer.ingestCounts().completed, 1);
    QCOMPARE(writer.ingestCounts().unchanged, 1);
    QVERIFY(writer.ingest("ws1", "PRX", {{"log", after}}));
    QCOMPARE(writer.ingestCounts().completed, 0);
    QCOMPARE(writer.ingestCounts().unchanged, 2);
    QCOMPARE(sessionCount(archive, "PRX", &open), 2);
    QCOMPARE(open, 0);
    UsageSessions loaded;
    UsageTable rows;
    QVERIFY(writer.load("PRX", {}, {}, &loaded, &rows));
    QCOMPARE(loaded.sessions().value("Standard").at(1).seconds(), 1800);
    // An end that closed no session (which no reader gives) is no session to keep, and is said.
    QVERIFY(loaded.unpairedEnds().isEmpty());
    QCOMPARE(writer.notices().count("1 end of log closed no session and was not archived"), 2);
}

// Three ingests at once, two of them of the same machine: the archive gets each machine's
// sessions exactly once.
void TestUsageArchive::concurrentIngest()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const int sessions = 20000;
    writeCsvLog(sessions);
    QVector<QProcess *> processes;
    for (const char *machine : {"ws1", "ws2", "ws1"}) {
        auto *process = new QProcess(this);
        process->start(program(),
                       {"--config", m_config, "--public-documents", m_public, "--archive", archive,
                        "--ingest-only", "--machine", machine, "DLV"});
        processes << process;
    }
    for (QProcess *process : qAsConst(processes)) {
        QVERIFY(process->waitForFinished(300000));
        QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
        delete process;
    }
    UsageArchive reader;
    QVector<UsageArchive::MachineShare> shares;
    QVERIFY(reader.open(archive, false));
    QVERIFY(reader.listing(&shares));
    QCOMPARE(shares.size(), 2);
    for (const UsageArchive::MachineShare &share : qAsConst(shares))
        QCOMPARE(share.sessions, qint64(sessions));
}

void TestUsageArchive::refused_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("message");
    for (const QString &backend : {kSqlite, kPostgres}) {
        QTest::addRow("%s newer version", qPrintable(backend)) << backend << "newer"
                                                               << "written by a newer version";
        QTest::addRow("%s other tables", qPrintable(backend))
            << backend << "foreign"
            << "something other than a usage archive";
        QTest::addRow("%s version unreadable", qPrintable(backend)) << backend << "unreadable"
                                                                    << "Could not read the archive";
    }
    QTest::newRow("sqlite not a database") << kSqlite << "text"
                                           << "is not a usage archive";
    QTest::newRow("postgresql password in URL") << kPostgres << "password"
                                                << "holds a password";
    QTest::newRow("postgresql unreachable") << kPostgres << "unreachable"
                                            << "Connection refused";
    QTest::newRow("postgresql wrong password") << kPostgres << "wrongPassword"
                                               << "password authentication failed";
}

// An archive that cannot be used is refused with a message and status 6, and left as it was.
void TestUsageArchive::refused()
{
    QFETCH(QString, backend);
    QFETCH(QString, prepare);
    QFETCH(QString, message);
    QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    QStringList environment;
    const auto change = [&](const QString &statement) {
        const QString connection = QStringLiteral("change");
        {
            QSqlDatabase db;
            if (backend == kSqlite) {
                db = QSqlDatabase::addDatabase("QSQLITE", connection);
                db.setDatabaseName(archive);
            } else {
                db = serverConnection(archive, connection);
            }
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        }
        QSqlDatabase::removeDatabase(connection);
    };
    if (prepare == "newer") {
        UsageArchive create;
        QVERIFY2(create.open(archive), qPrintable(create.errorText()));
        change("UPDATE archive_info SET value = '99' WHERE name = 'schema_version'");
    } else if (prepare == "foreign") {
        change("CREATE TABLE invoices (number INTEGER)");
    } else if (prepare == "unreadable") {
        // Its own table there, but failing every read.
        UsageArchive create;
        QVERIFY2(create.open(archive), qPrintable(create.errorText()));
        change("DROP TABLE archive_info");
        change(backend == kSqlite ? "CREATE VIEW archive_info AS SELECT name, value FROM gone"
                                  : "CREATE VIEW archive_info AS SELECT 'format'::text AS name, "
                                    "(1 / 0)::text AS value");
    } else if (prepare == "text") {
        QVERIFY(TestSupport::writeFile(archive, "number,total\n1,20\n"));
    } else if (prepare == "password") {
        QUrl url(archive);
        url.setPassword("secret");
        archive = url.toString();
    } else if (prepare == "unreachable") {
        QUrl url(archive);
        url.setPort(1);
        archive = url.toString();
    } else if (prepare == "wrongPassword") {
        environment << "PGPASSWORD=wrong";
    }
    const QByteArray before = backend == kSqlite ? TestSupport::readFile(archive) : QByteArray();
    writeCsvLog(1);
    const Outcome outcome = run({"--archive", archive, "--ingest-only", "DLV"}, environment);
    QCOMPARE(outcome.status, 6);
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    QVERIFY2(!outcome.err.contains("secret"), qPrintable(outcome.err));
    if (backend == kSqlite)
        QCOMPARE(TestSupport::readFile(archive), before);
    if (prepare == "newer") {
        UsageArchive reader;
        QVERIFY(!reader.open(archive, false));
    }
}

// A write-protected archive file still gives reports, and an ingest into it fails with status
// 7 and changes nothing.
void TestUsageArchive::readOnlyFile()
{
    const QString archive = freshArchive(kSqlite);
    writeCsvLog(1);
    QCOMPARE(run({"--archive", archive, "--ingest-only", "DLV"}).status, 0);
    QVERIFY(QFile::setPermissions(archive, QFile::ReadOwner | QFile::ReadGroup));
    const QByteArray before = TestSupport::readFile(archive);
    writeCsvLog(3);
    const Outcome ingest = run({"--archive", archive, "--ingest-only", "DLV"});
    QCOMPARE(ingest.status, 7);
    QVERIFY2(ingest.err.contains("read-only"), qPrintable(ingest.err));
    QCOMPARE(TestSupport::readFile(archive), before);
    const Outcome report = run({"--archive", archive, "--from-archive", "DLV", m_work.path()});
    QVERIFY2(report.status == 0, qPrintable(report.err));
    QVERIFY(QFile::exists(archive));
}

void TestUsageArchive::interruptedIngest_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("restartServer");
    QTest::newRow("sqlite killed") << kSqlite << false;
    QTest::newRow("postgresql killed") << kPostgres << false;
    QTest::newRow("postgresql restarted") << kPostgres << true;
}

// An ingest cut off in its transaction leaves the archive without any of it, and the next
// ingest brings all of it.
void TestUsageArchive::interruptedIngest()
{
    QFETCH(QString, backend);
    QFETCH(bool, restartServer);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    {
        UsageArchive create;
        QVERIFY(create.open(archive));
    }
    // Long enough an ingest to be cut inside its transaction; the sanitizer build runs several
    // times slower, and the whole function must still end within the test's time limit.
#ifdef PLINTHRA_SANITIZED_BUILD
    const int sessions = 40000;
#else
    const int sessions = 300000;
#endif
    writeCsvLog(sessions);

    // Inside the ingest's transaction: SQLite's rollback journal exists, or the server holds
    // a transaction that has written.
    QSqlDatabase watch;
    if (backend == kPostgres) {
        watch = serverConnection(archive, "watch");
        QVERIFY(watch.open());
    }
    const auto inTransaction = [&] {
        if (backend == kSqlite)
            return QFile::exists(archive + "-journal");
        QSqlQuery query(watch);
        return query.exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                          "'PlinthraUsageExport' AND backend_xid IS NOT NULL") &&
               query.next() && query.value(0).toInt() > 0;
    };

    QProcess process;
    QVERIFY(TestSupport::startProcess(&process, program(),
                                      {"--config", m_config, "--public-documents", m_public,
                                       "--archive", archive, "--ingest-only", "DLV"}));
    while (!inTransaction() && process.state() == QProcess::Running)
        QThread::msleep(2);
    QVERIFY2(process.state() == QProcess::Running, "the ingest ended before it could be cut");
    if (restartServer) {
        watch.close();
        QCOMPARE(QProcess::execute("sh", {"-c", qEnvironmentVariable("PLINTHRA_TEST_PGRESTART")}),
                 0);
        QVERIFY(process.waitForFinished(300000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 7);
        // One line, as on connect: no second line of the server's words, no warning of its.
        const QByteArray said = process.readAllStandardError();
        QVERIFY2(said.contains("nothing of") && said.count('\n') == 1 && !said.contains("WARNING"),
                 said.constData());
    } else {
        process.kill();
        QVERIFY(process.waitForFinished(300000));
    }
    watch = QSqlDatabase();
    QSqlDatabase::removeDatabase("watch");

    const qint64 kept = sessionCount(archive, "DLV");
    QVERIFY2(kept == 0 || kept == sessions, qPrintable(QString::number(kept)));
    QCOMPARE(run({"--archive", archive, "--ingest-only", "DLV"}).status, 0);
    QCOMPARE(sessionCount(archive, "DLV"), sessions);
}

namespace {

// A machine name of 3,000 letters at random, which a server cannot compress below its limit on
// an index entry.
QString longName(quint32 seed)
{
    QRandomGenerator random(seed);
    QString name;
    for (int index = 0; index < 3000; ++index)
        name += QLatin1Char(char('a' + random.bounded(26)));
    return name;
}

// One CSV log line: user, dongle, start and end as the log writes them.
QByteArray line(const char *user, const char *start, const char *end)
{
    return QByteArray(user) + ",D-" + user + ",Delivery Suite," + start + ',' + end + '\n';
}

} // namespace

// An archive file that holds nothing (truncated, or made by hand) becomes a new archive, and the
// outcome says so, the ingest's line and a report's warnings alike; a missing file made anew,
// and the archive once started, say nothing.
void TestUsageArchive::emptyFileIsSaid()
{
    writeCsvLog(3);
    const QString said = QStringLiteral("; warning: the archive file was empty; a new archive "
                                        "was started");
    const QString ingested = m_work.filePath("empty-ingest.sqlite");
    QVERIFY(TestSupport::writeFile(ingested, QByteArray()));
    const QStringList ingest{"--archive", ingested, "--ingest-only", "DLV"};
    Outcome outcome = run(ingest);
    QCOMPARE(outcome.status, 0);
    QVERIFY2(outcome.err.contains(said), qPrintable(outcome.err));
    outcome = run(ingest);
    QCOMPARE(outcome.status, 0);
    QVERIFY2(!outcome.err.contains("warning"), qPrintable(outcome.err));
    QCOMPARE(sessionCount(ingested, "DLV"), 3);

    const QString reported = m_work.filePath("empty-report.sqlite");
    QVERIFY(TestSupport::writeFile(reported, QByteArray()));
    const QString out = m_work.filePath("empty-report");
    QDir().mkpath(out);
    outcome = run({"--archive", reported, "--summary-json", out + "/summary.json", "DLV", out});
    QCOMPARE(outcome.status, 0);
    QVERIFY2(outcome.err.contains(said), qPrintable(outcome.err));
    const QJsonArray warnings =
        QJsonDocument::fromJson(TestSupport::readFile(out + "/summary.json"))
            .object()
            .value("warnings")
            .toArray();
    QVERIFY(warnings.contains(said.mid(QStringLiteral("; warning: ").size())));

    outcome = run({"--archive", m_work.filePath("missing.sqlite"), "--ingest-only", "DLV"});
    QCOMPARE(outcome.status, 0);
    QVERIFY2(!outcome.err.contains("warning"), qPrintable(outcome.err));
}

// A machine's log over months, ingested every night: first run, growth and a completed end,
// rotation, a head trimmed, a line put at the top, a fresh file, two identical sessions in one
// reading, and the sessions of the daylight-saving changes. After the last night the archive
// holds exactly the union of everything the log ever held, as reading all of it at once gives,
// timed as the logging machine timed it and reported the same from other zones.
void TestUsageArchive::historyKeepsEverySessionOnce()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QByteArray a = line("anna", "2024-03-04 08:00", "2024-03-04 09:00");
    const QByteArray b = line("bo", "2024-03-04 10:00", "2024-03-04 11:30");
    const QByteArray cOpen = line("carl", "2024-03-05 08:00", "");
    const QByteArray c = line("carl", "2024-03-05 08:00", "2024-03-05 12:00");
    const QByteArray d = line("dora", "2024-03-06 09:00", "2024-03-06 09:45");
    const QByteArray e = line("emil", "2024-03-07 07:00", "2024-03-07 08:00");
    const QByteArray top = line("anna", "2024-03-03 08:00", "2024-03-03 08:30");
    // Across the spring change (one real hour), inside the repeated autumn hour (its first
    // occurrence) and across the autumn change (three real hours).
    const QByteArray spring = line("fritz", "2024-03-31 01:30", "2024-03-31 03:30");
    const QByteArray repeated = line("gina", "2024-10-27 02:10", "2024-10-27 02:50");
    const QByteArray autumn = line("hans", "2024-10-27 01:30", "2024-10-27 03:30");
    const QByteArray twin = line("ivo", "2024-11-04 08:00", "2024-11-04 09:00");
    const QVector<QByteArray> nights = {
        a + b + cOpen,
        a + b + c + d,
        c + d + e,
        top + c + d + e,
        spring + repeated + autumn,
        spring + repeated + autumn + twin + twin,
    };
    const QByteArray everything =
        top + a + b + c + d + e + spring + repeated + autumn + twin + twin;
    const QString log = m_public + "/T/DLV/x64/usage.csv";
    const QStringList berlin{"TZ=Europe/Berlin"};
    for (const QByteArray &night : nights) {
        QVERIFY(TestSupport::writeFile(log, night));
        const Outcome outcome =
            run({"--archive", archive, "--ingest-only", "--machine", "ws1", "DLV"}, berlin);
        QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    }
    const QString out = m_work.filePath("history-" + backend);
    QDir().mkpath(out);
    QVERIFY(TestSupport::writeFile(log, everything));
    QCOMPARE(run({"--sessions", out + "/logs.csv", "DLV", out}, berlin).status, 0);
    QVERIFY(QFile::remove(log));
    const QByteArray logs = TestSupport::readFile(out + "/logs.csv");
    for (const char *zone : {"Europe/Berlin", "America/New_York", "Asia/Kolkata"}) {
        const QString file = out + "/archive-" + QString(zone).replace('/', '-') + ".csv";
        const Outcome report =
            run({"--archive", archive, "--from-archive", "--sessions", file, "DLV", out},
                {QStringLiteral("TZ=") + zone});
        QVERIFY2(report.status == 0, qPrintable(report.err));
        QCOMPARE(TestSupport::readFile(file), logs);
    }
    QVERIFY(logs.contains("fritz,D-fritz,2024-03-31 01:30:00,2024-03-31 03:30:00,3600,closed"));
    QVERIFY(logs.contains("hans,D-hans,2024-10-27 01:30:00,2024-10-27 03:30:00,10800,closed"));
    QVERIFY(logs.contains("gina,D-gina,2024-10-27 02:10:00,2024-10-27 02:50:00,2400,closed"));
    QCOMPARE(sessionCount(archive, "DLV"), 11);
}

// Machines whose zones are 25 hours apart: each keeps the sessions of its own first and last
// day of the period, and no other, in a report under either zone or UTC.
void TestUsageArchive::zonesFarApartKeepTheirDays()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QString log = m_public + "/T/DLV/x64/usage.csv";
    const struct
    {
        const char *machine;
        const char *zone;
        QByteArray lines;
    } machines[] = {
        {"pago", "Pacific/Pago_Pago",
         line("pago", "2024-03-31 23:30", "2024-03-31 23:50") +
             line("late", "2024-04-01 00:10", "2024-04-01 00:20")},
        {"kiri", "Pacific/Kiritimati",
         line("kiri", "2024-03-01 00:30", "2024-03-01 00:50") +
             line("early", "2024-02-29 23:30", "2024-02-29 23:50")},
    };
    for (const auto &machine : machines) {
        QVERIFY(TestSupport::writeFile(log, machine.lines));
        const Outcome outcome =
            run({"--archive", archive, "--ingest-only", "--machine", machine.machine, "DLV"},
                {QStringLiteral("TZ=") + machine.zone});
        QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    }
    QVERIFY(QFile::remove(log));
    const QString out = m_work.filePath("far-" + backend);
    QDir().mkpath(out);
    for (const char *zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC"}) {
        const QString file = out + "/sessions.csv";
        const Outcome report = run({"--archive", archive, "--from-archive", "--from", "2024-03-01",
                                    "--to", "2024-03-31", "--sessions", file, "DLV", out},
                                   {QStringLiteral("TZ=") + zone});
        QVERIFY2(report.status == 0, qPrintable(report.err));
        const QByteArray sessions = TestSupport::readFile(file);
        QVERIFY2(sessions.contains("pago,D-pago,2024-03-31 23:30:00,2024-03-31 23:50:00"),
                 qPrintable(zone + QString(": ") + sessions));
        QVERIFY2(sessions.contains("kiri,D-kiri,2024-03-01 00:30:00,2024-03-01 00:50:00"),
                 qPrintable(zone + QString(": ") + sessions));
        QVERIFY2(!sessions.contains("late") && !sessions.contains("early"),
                 qPrintable(zone + QString(": ") + sessions));
    }
}

// A ZQF folder whose oldest file is deleted, or which gains a file that sorts first, adds only
// what is new.
void TestUsageArchive::zqfFolderChanges()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QString folder = m_public + "/T/ZQF/x64/Logs";
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString examplesLogs = examples("PublicDocuments/Plinthra/ZQF/x64/Logs/");
    const QStringList names{"Log20240304.log", "Log20240305.log", "Log20240306.log"};
    for (const QString &name : names)
        QVERIFY(QFile::copy(examplesLogs + name, folder + "/" + name));
    const QStringList ingest{"--archive", archive, "--ingest-only", "--machine", "ws1", "ZQF"};
    QCOMPARE(run(ingest).status, 0);
    const qint64 all = sessionCount(archive, "ZQF");
    QVERIFY(all > 3);
    QVERIFY(QFile::remove(folder + "/" + names.at(0)));
    QCOMPARE(run(ingest).status, 0);
    QCOMPARE(sessionCount(archive, "ZQF"), all);
    // Sorts before every other file: every later session moves down one place.
    QVERIFY(TestSupport::writeFile(folder + "/Log1.log",
                                   "2024-03-01 08:00:00.000 [main] Session opened "
                                   "userName=new,productType=Survey\n"
                                   "2024-03-01 08:00:01.000 [licence] Dongle found,dogNum is 1\n"
                                   "2024-03-01 09:00:00.000 [main] Application run end\n"));
    QCOMPARE(run(ingest).status, 0);
    QCOMPARE(sessionCount(archive, "ZQF"), all + 1);
}

// Two ingests of one machine at once, one with a stale reading where a session is still open,
// one with the current reading where it is closed: both are held at the sessions table until
// both have started, so they meet inside their transactions and commit in whichever order the
// engine gives. The stale one never reopens what the current one closed.
void TestUsageArchive::staleIngestNeverReopens()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    {
        UsageArchive create;
        QVERIFY2(create.open(archive), qPrintable(create.errorText()));
    }
    QSqlDatabase blocker = backend == kSqlite ? QSqlDatabase::addDatabase("QSQLITE", "blocker")
                                              : serverConnection(archive, "blocker");
    if (backend == kSqlite)
        blocker.setDatabaseName(archive);
    QVERIFY(blocker.open());
    const int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        const QDateTime start(QDate(2024, 3, 4), QTime(8, round));
        UsageSessions stale;
        stale.addSession("Standard", UsageSession("omar", "D-2", start));
        UsageSessions current;
        current.addSession("Standard", UsageSession("omar", "D-2", start, start.addSecs(1800)));
        QSqlQuery hold(blocker);
        QVERIFY2(hold.exec(backend == kSqlite ? "BEGIN EXCLUSIVE" : "BEGIN"),
                 qPrintable(hold.lastError().text()));
        if (backend == kPostgres)
            QVERIFY(hold.exec("LOCK TABLE sessions IN EXCLUSIVE MODE"));
        bool ok[2] = {false, false};
        // Threads of the standard library, so that ThreadSanitizer (scripts/test) sees them
        // start and end: what the two ingests share is then checked.
        const auto ingester = [&](int which, const UsageSessions &reading) {
            return std::thread([&, which, reading] {
                UsageArchive archiveWriter;
                ok[which] = archiveWriter.open(archive) &&
                            archiveWriter.ingest("ws1", "PRX", {{"log", reading}});
            });
        };
        // Alternate which one asks first, so that both commit orders come up.
        std::thread first = ingester(0, round % 2 ? stale : current);
        std::thread second = ingester(1, round % 2 ? current : stale);
        // Joined however the round ends, or a failed check would leave them running.
        auto join = qScopeGuard([&] {
            hold.exec("ROLLBACK");
            first.join();
            second.join();
        });
        if (backend == kPostgres) {
            QSqlQuery waiting(blocker);
            QTRY_VERIFY_WITH_TIMEOUT(waiting.exec("SELECT count(*) FROM pg_locks WHERE NOT "
                                                  "granted") &&
                                         waiting.next() && waiting.value(0).toInt() >= 2,
                                     30000);
        } else {
            QThread::msleep(200);
        }
        QVERIFY(hold.exec("COMMIT"));
        first.join();
        second.join();
        join.dismiss();
        QVERIFY(ok[0] && ok[1]);
    }
    blocker.close();
    blocker = QSqlDatabase();
    QSqlDatabase::removeDatabase("blocker");
    int open = -1;
    QCOMPARE(sessionCount(archive, "PRX", &open), rounds);
    QCOMPARE(open, 0);
}

// Whatever text a log holds goes in on both engines and comes back the same way: a 3,000
// character name, a NUL, a lone surrogate. The other users' sessions of that log go in too.
void TestUsageArchive::anyLogTextIsStorable()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QDateTime start(QDate(2024, 3, 4), QTime(8, 0));
    const QString longName(3000, QLatin1Char('x'));
    const QString withNul = QStringLiteral("mallory") + QChar(0);
    const QString surrogate = QStringLiteral("sur") + QChar(0xd800) + QStringLiteral("rogate");
    UsageSessions sessions;
    int minute = 0;
    for (const QString &user : {longName, withNul, surrogate, QStringLiteral("anna")}) {
        const QDateTime at = start.addSecs(60 * minute++);
        sessions.addSession("Standard", UsageSession(user, "D-1", at, at.addSecs(30)));
    }
    UsageArchive writer;
    QVERIFY2(writer.open(archive), qPrintable(writer.errorText()));
    QVERIFY2(writer.ingest("ws1", "PRX", {{"log", sessions}}), qPrintable(writer.errorText()));
    QVERIFY2(writer.ingest("ws1", "PRX", {{"log", sessions}}), qPrintable(writer.errorText()));
    UsageSessions loaded;
    QVERIFY(writer.load("PRX", {}, {}, &loaded));
    QStringList users;
    for (const UsageSession &session : loaded.sessions().value("Standard"))
        users << session.userName();
    const QString replacement(QChar(QChar::ReplacementCharacter));
    QCOMPARE(users, (QStringList{longName, "mallory" + replacement, "sur" + replacement + "rogate",
                                 "anna"}));
}

// An archive written by the first version, with the copies a rotation made, is brought to the
// current version in one go, each session once, the completed end kept.
// A version-2 archive into which one log (two identical sessions of one reading, and one more)
// went under Berlin's zone and again under UTC, which doubled every session. Brought to version
// 3: the twins stay two, the copies of the other zone go, and the log ingested again, under
// either zone, adds nothing: the identities made by the step are those an ingest makes.
void TestUsageArchive::versionTwoIsMigrated()
{
    const QString archive = m_work.filePath("v2.sqlite");
    QVERIFY(QFile::copy(TestSupport::dataPath("archive/v2-two-zones.sqlite"), archive));
    QVERIFY(QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        UsageArchive reader;
        QVERIFY2(reader.open(archive), qPrintable(reader.errorText()));
        UsageSessions sessions;
        QVERIFY(reader.load("DLV", {}, {}, &sessions));
        QStringList seen;
        for (const UsageSession &session : sessions.sessions().value("Delivery Suite"))
            seen << session.userName() + " " + session.start().toString(Qt::ISODate) + " " +
                        QString::number(session.seconds());
        seen.sort();
        QCOMPARE(seen, (QStringList{"anna 2024-03-04T08:00:00+01:00 3600",
                                    "anna 2024-03-04T08:00:00+01:00 3600",
                                    "bo 2024-03-04T10:00:00+01:00 5400"}));
    }
    QVERIFY(TestSupport::writeFile(m_public + "/T/DLV/x64/usage.csv",
                                   line("anna", "2024-03-04 08:00", "2024-03-04 09:00") +
                                       line("anna", "2024-03-04 08:00", "2024-03-04 09:00") +
                                       line("bo", "2024-03-04 10:00", "2024-03-04 11:30")));
    for (const char *zone : {"TZ=Europe/Berlin", "TZ=UTC"}) {
        const Outcome outcome =
            run({"--archive", archive, "--ingest-only", "--machine", "ws1", "DLV"}, {zone});
        QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
        QCOMPARE(sessionCount(archive, "DLV"), 3);
    }

    // Version 3 keeps no unpaired ends; one that version 2 held is not dropped unsaid.
    const QString withEnd = m_work.filePath("v2-end.sqlite");
    QVERIFY(QFile::copy(TestSupport::dataPath("archive/v2-two-zones.sqlite"), withEnd));
    QVERIFY(QFile::setPermissions(withEnd, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "end");
        db.setDatabaseName(withEnd);
        QVERIFY(db.open());
        QSqlQuery insert(db);
        QVERIFY(insert.exec("INSERT INTO unpaired_ends (identity, source_id, product_type, "
                            "ordinal, user_name, dongle, moment_text, moment_epoch, "
                            "moment_offset) VALUES (x'01', 1, 'Delivery Suite', 0, 'li', 'D-3', "
                            "'2024-03-04 12:00:00', 1709550000, 3600)"));
    }
    QSqlDatabase::removeDatabase("end");
    const QByteArray before = TestSupport::readFile(withEnd);
    UsageArchive refused;
    QVERIFY(!refused.open(withEnd));
    QVERIFY2(refused.errorText().contains("holds an unpaired end"),
             qPrintable(refused.errorText()));
    QCOMPARE(TestSupport::readFile(withEnd), before);
}

// A server's version-2 archive, as version 2 made it, loses the unique key whose entries a long
// machine name overflowed, and files its sessions anew.
void TestUsageArchive::serverVersionTwoTakesLongNames()
{
    const QString archive = freshArchive(kPostgres);
    QVERIFY(!archive.isEmpty());
    {
        QSqlDatabase db = serverConnection(archive, "v2");
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const char *statement :
             {"CREATE TABLE archive_info (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
              "INSERT INTO archive_info VALUES ('format', 'PlinthraUsageArchive'), "
              "('schema_version', '2')",
              "CREATE TABLE sources (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
              "machine TEXT NOT NULL, product_code TEXT NOT NULL, location TEXT NOT NULL, "
              "UNIQUE (machine, product_code, location))",
              "CREATE TABLE machine_ids (machine_id TEXT PRIMARY KEY, machine TEXT NOT NULL)",
              "CREATE TABLE sessions (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
              "identity BYTEA NOT NULL UNIQUE, source_id BIGINT NOT NULL REFERENCES sources "
              "(id), product_type TEXT NOT NULL, ordinal INTEGER NOT NULL, user_name TEXT NOT "
              "NULL, dongle TEXT NOT NULL, start_text TEXT, start_epoch BIGINT, start_offset "
              "INTEGER, end_text TEXT, end_epoch BIGINT, end_offset INTEGER, state TEXT NOT "
              "NULL, completeness INTEGER NOT NULL)",
              "CREATE INDEX sessions_start ON sessions (start_epoch)",
              "CREATE INDEX sessions_end ON sessions (end_epoch)",
              "CREATE TABLE unpaired_ends (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY "
              "KEY, identity BYTEA NOT NULL UNIQUE, source_id BIGINT NOT NULL REFERENCES "
              "sources (id), product_type TEXT NOT NULL, ordinal INTEGER NOT NULL, user_name "
              "TEXT NOT NULL, dongle TEXT NOT NULL, moment_text TEXT, moment_epoch BIGINT, "
              "moment_offset INTEGER)",
              "INSERT INTO sources (machine, product_code, location) VALUES ('ws1', 'DLV', "
              "'T/DLV/x64/usage.csv')",
              "INSERT INTO sessions (identity, source_id, product_type, ordinal, user_name, "
              "dongle, start_text, start_epoch, start_offset, end_text, end_epoch, end_offset, "
              "state, completeness) VALUES ('\\x01', 1, 'Delivery Suite', 0, 'anna', "
              "'D-anna', '2024-03-04 08:00:00', 1709535600, 3600, '2024-03-04 09:00:00', "
              "1709539200, 3600, 'closed', 2)"})
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase("v2");
    QVERIFY(TestSupport::writeFile(m_public + "/T/DLV/x64/usage.csv",
                                   line("anna", "2024-03-04 08:00", "2024-03-04 09:00")));
    const QString name = longName(2704);
    for (const QString &machine : {QStringLiteral("ws1"), name}) {
        const Outcome outcome =
            run({"--archive", archive, "--ingest-only", "--machine", machine, "DLV"},
                {"TZ=Europe/Berlin"});
        QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    }
    // ws1's session was there: only the long name's is new.
    QCOMPARE(sessionCount(archive, "DLV"), 2);
}

// Two installations of one product on one machine log the same session (one user, one dongle,
// one minute): two sessions, in the archive as in the logs.
void TestUsageArchive::equalSessionsOfTwoLocationsStayTwo()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QByteArray same = line("bob", "2024-03-04 13:37", "2024-03-04 14:00");
    QVERIFY(TestSupport::writeFile(m_public + "/T/DLV/x64/usage.csv", same));
    QVERIFY(TestSupport::writeFile(m_public + "/T/DLV/x86/usage.csv", same));
    const QString out = m_work.filePath("locations-" + backend);
    QDir().mkpath(out);
    QCOMPARE(run({"--sessions", out + "/logs.csv", "DLV", out}).status, 0);
    const Outcome ingest = run({"--archive", archive, "--ingest-only", "DLV"});
    QVERIFY(QFile::remove(m_public + "/T/DLV/x86/usage.csv"));
    QVERIFY2(ingest.status == 0, qPrintable(ingest.err));
    QCOMPARE(sessionCount(archive, "DLV"), 2);
    QCOMPARE(run({"--archive", archive, "--from-archive", "--sessions", out + "/archive.csv", "DLV",
                  out})
                 .status,
             0);
    QCOMPARE(TestSupport::readFile(out + "/archive.csv"), TestSupport::readFile(out + "/logs.csv"));
}

// A machine name of 3,000 characters is filed like any other, on a server too, whose index
// entries are limited in size. Letters at random, which the server cannot compress below the
// limit.
void TestUsageArchive::longMachineNameIsFiled()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    writeCsvLog(2);
    const QString name = longName(3000);
    const Outcome outcome = run({"--archive", archive, "--ingest-only", "--machine", name, "DLV"});
    QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    QCOMPARE(run({"--archive", archive, "--ingest-only", "--machine", name, "DLV"}).status, 0);
    UsageArchive reader;
    QVERIFY(reader.open(archive, false));
    QVector<UsageArchive::MachineShare> shares;
    QVERIFY(reader.listing(&shares));
    QCOMPARE(shares.size(), 1);
    QCOMPARE(shares.at(0).machine, name);
    QCOMPARE(shares.at(0).sessions, qint64(2));
}

// One machine's log ingested under its zone, then under another (a manual run with another TZ,
// or a corrected zone): each session is kept once, as first archived, one completed meanwhile
// keeps its own length, and the outcome says what happened.
void TestUsageArchive::ingestZoneDoesNotDouble()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QString log = m_public + "/T/DLV/x64/usage.csv";
    const QByteArray bo = line("bo", "2024-03-04 10:00", "2024-03-04 11:30");
    const QByteArray annaOpen = "anna,D-anna,Delivery Suite,2024-03-04 08:00,\n";
    const QByteArray anna = line("anna", "2024-03-04 08:00", "2024-03-04 09:00");
    const QStringList ingest{"--archive", archive, "--ingest-only", "--machine", "ws1", "DLV"};
    QVERIFY(TestSupport::writeFile(log, annaOpen + bo));
    Outcome outcome = run(ingest, {"TZ=Europe/Berlin"});
    QVERIFY2(outcome.status == 0 && !outcome.err.contains("warning"), qPrintable(outcome.err));
    QVERIFY(TestSupport::writeFile(log, anna + bo));
    outcome = run(ingest, {"TZ=UTC"});
    QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains("; warning: sessions of T/DLV/x64/usage.csv were archived "
                                  "before at UTC offset +01:00, and are read now at +00:00: each "
                                  "was kept once, as first archived"),
             qPrintable(outcome.err));
    int open = -1;
    QCOMPARE(sessionCount(archive, "DLV", &open), 2);
    QCOMPARE(open, 0);
    const QString out = m_work.filePath("zones-" + backend);
    QDir().mkpath(out);
    const QStringList berlin{"TZ=Europe/Berlin"};
    QCOMPARE(run({"--sessions", out + "/logs.csv", "DLV", out}, berlin).status, 0);
    QCOMPARE(run({"--archive", archive, "--from-archive", "--sessions", out + "/archive.csv", "DLV",
                  out},
                 {"TZ=America/New_York"})
                 .status,
             0);
    QCOMPARE(TestSupport::readFile(out + "/archive.csv"), TestSupport::readFile(out + "/logs.csv"));
}

namespace {

// The week's cell of a day (1 = Monday) and hour of a product type's JSON figures.
QJsonObject weekCell(const QJsonObject &figures, int day, int hour)
{
    return figures.value("week").toArray().at(day - 1).toArray().at(hour).toObject();
}

} // namespace

// A Berlin machine's archive answers as its logs do under Berlin's zone, whatever the zone of
// the machine that reports: the working week (across the spring change too), the period's
// first day and the idle dongles.
void TestUsageArchive::figuresKeepTheLoggingClock()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    QVERIFY(TestSupport::writeFile(
        m_public + "/T/DLV/x64/usage.csv",
        // 00:30 on the first day; a dongle last started 30 days less half an hour before the
        // period's end, on Berlin's clock; a Monday at 09:00; a run across the skipped hour.
        line("bo", "2024-03-01 00:30", "2024-03-01 01:30") +
            line("emil", "2024-03-01 23:30", "2024-03-02 00:30") +
            line("anna", "2024-03-25 09:00", "2024-03-25 10:30") +
            line("carl", "2024-03-31 01:30", "2024-03-31 04:00")));
    const QStringList berlin{"TZ=Europe/Berlin"};
    const Outcome ingest =
        run({"--archive", archive, "--ingest-only", "--machine", "ws1", "DLV"}, berlin);
    QVERIFY2(ingest.status == 0, qPrintable(ingest.err));
    const QString out = m_work.filePath("clock-" + backend);
    QDir().mkpath(out);
    const QStringList range{"--from", "2024-03-01", "--to", "2024-03-31"};
    QCOMPARE(
        run(range + QStringList{"--summary-json", out + "/logs.json", "DLV", out}, berlin).status,
        0);
    const QByteArray logs = TestSupport::readFile(out + "/logs.json");
    const QJsonObject type =
        QJsonDocument::fromJson(logs).object().value("productTypes").toArray().at(0).toObject();
    QCOMPARE(weekCell(type, 1, 9).value("peak").toInt(), 1);
    QCOMPARE(weekCell(type, 5, 0).value("peak").toInt(), 1);
    QCOMPARE(weekCell(type, 7, 3).value("peak").toInt(), 1);
    QStringList idle;
    for (const QJsonValue &dongle : type.value("perDongle").toArray()) {
        if (dongle.toObject().value("idle").toBool())
            idle << dongle.toObject().value("name").toString();
    }
    QCOMPARE(idle, QStringList{"D-bo"});
    for (const QString zone :
         {"Europe/Berlin", "UTC", "America/New_York", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        const QString json = out + "/" + QString(zone).replace('/', '-') + ".json";
        const Outcome report = run(range + QStringList{"--archive", archive, "--from-archive",
                                                       "--summary-json", json, "DLV", out},
                                   {"TZ=" + zone});
        QVERIFY2(report.status == 0, qPrintable(report.err));
        const QByteArray fromArchive = TestSupport::readFile(json);
        QVERIFY2(withoutMachines(fromArchive) == logs, qPrintable(zone));
        const QJsonObject site = QJsonDocument::fromJson(fromArchive)
                                     .object()
                                     .value("productTypes")
                                     .toArray()
                                     .at(0)
                                     .toObject();
        QCOMPARE(site.value("perMachine").toArray().at(0).toObject().value("week"),
                 site.value("week"));
    }
}

// Two machines, in Berlin and New York, each ingested under its zone: a session at Monday 09:00
// on each machine's clock falls in Monday 09 wherever the report is made; not at once, as they
// ran six hours apart, and each machine's average counts on its own clock.
void TestUsageArchive::machinesOfTwoZonesShareTheWeek()
{
    const QString archive = freshArchive(kSqlite);
    const QString log = m_public + "/T/DLV/x64/usage.csv";
    QVERIFY(TestSupport::writeFile(log, line("anna", "2024-03-04 09:00", "2024-03-04 10:00")));
    QCOMPARE(run({"--archive", archive, "--ingest-only", "--machine", "berlin", "DLV"},
                 {"TZ=Europe/Berlin"})
                 .status,
             0);
    QVERIFY(TestSupport::writeFile(log, line("bo", "2024-03-04 09:30", "2024-03-04 10:00")));
    QCOMPARE(run({"--archive", archive, "--ingest-only", "--machine", "newyork", "DLV"},
                 {"TZ=America/New_York"})
                 .status,
             0);
    const QString out = m_work.filePath("two-zones-week");
    QDir().mkpath(out);
    QByteArray first;
    for (const QString zone : {"UTC", "Europe/Berlin", "Asia/Tokyo"}) {
        const QString json = out + "/" + QString(zone).replace('/', '-') + ".json";
        QCOMPARE(run({"--from", "2024-03-04", "--to", "2024-03-10", "--archive", archive,
                      "--from-archive", "--summary-json", json, "DLV", out},
                     {"TZ=" + zone})
                     .status,
                 0);
        const QByteArray bytes = TestSupport::readFile(json);
        if (first.isEmpty())
            first = bytes;
        QVERIFY2(bytes == first, qPrintable(zone));
    }
    const QJsonObject type =
        QJsonDocument::fromJson(first).object().value("productTypes").toArray().at(0).toObject();
    const QJsonObject monday = weekCell(type, 1, 9);
    QCOMPARE(monday.value("peak").toInt(), 1);
    // An hour and half an hour in the one Monday 09 of the period.
    QCOMPARE(monday.value("average").toDouble(), 1.5);
    for (int hour = 0; hour < 24; ++hour) {
        if (hour != 9)
            QCOMPARE(weekCell(type, 1, hour).value("peak").toInt(), 0);
    }
}

// Months and groups from an archive of machines in Berlin and New York count each session on
// its machine's clock, whatever the zone of the report: Berlin's first half hour of April and
// New York's last hour of March, which UTC would put the other way round.
void TestUsageArchive::monthsAndGroupsOfTwoZones()
{
    const QString archive = freshArchive(kSqlite);
    const QString log = m_public + "/T/DLV/x64/usage.csv";
    QVERIFY(TestSupport::writeFile(log, line("anna", "2024-04-01 00:00", "2024-04-01 00:30") +
                                            line("carl", "2024-02-10 09:00", "2024-02-10 10:00")));
    QCOMPARE(run({"--archive", archive, "--ingest-only", "--machine", "berlin", "DLV"},
                 {"TZ=Europe/Berlin"})
                 .status,
             0);
    QVERIFY(TestSupport::writeFile(log, line("bo", "2024-03-31 22:00", "2024-03-31 23:30")));
    QCOMPARE(run({"--archive", archive, "--ingest-only", "--machine", "newyork", "DLV"},
                 {"TZ=America/New_York"})
                 .status,
             0);
    const QString groups = m_work.filePath("Groups-two-zones.ini");
    QVERIFY(TestSupport::writeFile(groups, "[Groups]\nanna = Berlin office\nb* = New York\n"));
    const QString out = m_work.filePath("two-zones-months");
    QDir().mkpath(out);
    for (const QString zone : {"UTC", "Asia/Tokyo", "Pacific/Pago_Pago"}) {
        const QString name = out + "/" + QString(zone).replace('/', '-');
        const Outcome report = run({"--from", "2024-02-01", "--to", "2024-04-30", "--archive",
                                    archive, "--from-archive", "--groups", groups, "--months",
                                    name + ".csv", "--summary-json", name + ".json", "DLV", out},
                                   {"TZ=" + zone});
        QVERIFY2(report.status == 0, qPrintable(report.err));
        const QByteArray months = TestSupport::readFile(name + ".csv");
        QVERIFY2(months.endsWith("Product type,Month,Sessions,Hours,Users,Peak,Licences for "
                                 "99%,Owned\n"
                                 "Delivery Suite,2024-02,1,1.00,1,1,1,\n"
                                 "Delivery Suite,2024-03,1,1.50,1,1,1,\n"
                                 "Delivery Suite,2024-04,1,0.50,1,1,1,\n"),
                 qPrintable(zone + ": " + months));
        const QJsonArray perGroup = QJsonDocument::fromJson(TestSupport::readFile(name + ".json"))
                                        .object()
                                        .value("productTypes")
                                        .toArray()
                                        .at(0)
                                        .toObject()
                                        .value("perGroup")
                                        .toArray();
        QStringList names;
        for (const QJsonValue &group : perGroup)
            names << group.toObject().value("name").toString();
        QCOMPARE(names, (QStringList{"New York", "(no group)", "Berlin office"}));
    }
}

namespace {

// A session as a machine logged it: its moments on the machine's own clock.
struct LoggedSession
{
    QString user;
    QDateTime start;
    // Invalid for a session still running.
    QDateTime end;

    UsageSession session() const
    {
        const QString dongle = "D-" + user;
        return end.isValid() ? UsageSession(user, dongle, start, end)
                             : UsageSession(user, dongle, start);
    }
    QByteArray logLine() const
    {
        const QString format = "yyyy-MM-dd HH:mm";
        return QString("%1,D-%1,Delivery Suite,%2,%3\n")
            .arg(user, start.toString(format), end.isValid() ? end.toString(format) : QString())
            .toUtf8();
    }
};

// Whether a wall time names one instant only: not in the hours around its zone's change of
// the clocks, where a time is skipped or comes twice.
bool clearOfChange(const QDateTime &moment)
{
    const QTimeZone zone = moment.timeZone();
    const QDate day = moment.date();
    const bool changes = zone.offsetFromUtc(QDateTime(day, QTime(0, 0), zone)) !=
                         zone.offsetFromUtc(QDateTime(day.addDays(1), QTime(0, 0), zone));
    return !changes || moment.time() < QTime(1, 0) || moment.time() >= QTime(4, 0);
}

// Sessions of eight users over 2025 to mid-2027 on a machine in zone: a quarter of them start
// late on a month's last day and run into the next, and some are still running.
QVector<LoggedSession> loggedSessions(const QTimeZone &zone, quint32 seed, int count)
{
    QRandomGenerator random(seed);
    QVector<LoggedSession> sessions;
    const QDate first(2025, 1, 1);
    while (sessions.size() < count) {
        QDate day = first.addDays(random.bounded(911));
        QTime time(7 + random.bounded(15), random.bounded(60));
        if (random.bounded(4) == 0) {
            day = QDate(day.year(), day.month(), day.daysInMonth());
            time = QTime(22 + random.bounded(2), random.bounded(60));
        }
        LoggedSession session{QString("user%1").arg(random.bounded(8)), QDateTime(day, time, zone),
                              QDateTime()};
        if (random.bounded(15) != 0)
            session.end = session.start.addSecs(60 * (5 + random.bounded(300)));
        if (clearOfChange(session.start) && (!session.end.isValid() || clearOfChange(session.end)))
            sessions << session;
    }
    return sessions;
}

// The figures a summary gives for a month or a group, against the count by hand.
QString differences(const QJsonObject &given, const HandCount &count, const char *sessions,
                    const char *peak)
{
    QStringList wrong;
    const auto check = [&](const char *key, double expected) {
        if (given.value(key).toDouble() != expected)
            wrong << QString("%1 %2, by hand %3")
                         .arg(key)
                         .arg(given.value(key).toDouble())
                         .arg(expected);
    };
    check(sessions, count.closedSessions);
    check("users", count.users);
    check(peak, count.peak);
    check("licences99", count.licences99);
    return wrong.join("; ");
}

// Each month of the summary (sessions by the month they started in on their machine's clock)
// against the count by hand; empty when all agree.
QString monthDifferences(const QJsonArray &months, const QVector<LoggedSession> &sessions,
                         QVector<int> *licences)
{
    QStringList wrong;
    for (const QJsonValue &value : months) {
        const QJsonObject month = value.toObject();
        const QDate first = QDate::fromString(month.value("month").toString() + "-01", Qt::ISODate);
        UsageSessionList own;
        for (const LoggedSession &session : sessions) {
            const QDate day = session.start.date();
            if (day.year() == first.year() && day.month() == first.month())
                own << session.session();
        }
        const HandCount count = HandCount::of(own);
        QString found = differences(month, count, "sessions", "peak");
        const double hours = double((count.totalSeconds * 100 + 1800) / 3600) / 100.0;
        if (month.value("hours").toDouble() != hours)
            found +=
                QString(" hours %1, by hand %2").arg(month.value("hours").toDouble()).arg(hours);
        if (!found.isEmpty())
            wrong << month.value("month").toString() + ": " + found;
        *licences << count.licences99;
    }
    return wrong.join('\n');
}

QJsonObject summaryOf(const QString &file)
{
    return QJsonDocument::fromJson(TestSupport::readFile(file))
        .object()
        .value("productTypes")
        .toArray()
        .at(0)
        .toObject();
}

} // namespace

// Two machines, one in Berlin and one in New York (whose November 2026 starts on its change
// day), log two and a half years of sessions and are ingested each under its own zone. The
// summary from the archive, asked under a third zone, gives each month, each group and the
// trend what a count by hand and a direct least-squares fit give; so does one machine's log.
void TestUsageArchive::monthsAndGroupsMatchACountByHand()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QString log = m_public + "/T/DLV/x64/usage.csv";
    const QString groups = m_work.filePath("Groups-by-hand.ini");
    QVERIFY(TestSupport::writeFile(groups, "[Groups]\nuser1 = Odd\nuser3 = Odd\nuser? = Rest\n"));
    const QString out = m_work.filePath("by-hand-" + backend);
    QDir().mkpath(out);
    const QStringList period{"--from", "2025-01-01", "--to", "2027-06-30", "--groups", groups};
    const struct
    {
        const char *machine;
        const char *zone;
        quint32 seed;
    } machines[] = {{"north", "Europe/Berlin", 20261215}, {"west", "America/New_York", 7}};
    QVector<LoggedSession> all;
    for (const auto &machine : machines) {
        const QVector<LoggedSession> own =
            loggedSessions(QTimeZone(machine.zone), machine.seed, 160);
        QByteArray lines;
        for (const LoggedSession &session : own)
            lines += session.logLine();
        QVERIFY(TestSupport::writeFile(log, lines));
        const QStringList zone{QStringLiteral("TZ=") + machine.zone};
        const Outcome outcome =
            run({"--archive", archive, "--ingest-only", "--machine", machine.machine, "DLV"}, zone);
        QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
        // The machine's log read at once, in its own zone.
        const QString fromLog = out + "/" + machine.machine + ".json";
        const Outcome read =
            run(period + QStringList{"--summary-json", fromLog, "--no-report", "DLV", out}, zone);
        QVERIFY2(read.status == 0, qPrintable(read.err));
        QVector<int> ignored;
        const QString wrong =
            monthDifferences(summaryOf(fromLog).value("months").toArray(), own, &ignored);
        QVERIFY2(wrong.isEmpty(), qPrintable(machine.machine + QString(":\n") + wrong));
        all += own;
    }
    QVERIFY(QFile::remove(log));

    const QString fromArchive = out + "/archive.json";
    const Outcome report =
        run(period + QStringList{"--archive", archive, "--from-archive", "--summary-json",
                                 fromArchive, "--no-report", "DLV", out},
            {"TZ=Asia/Kolkata"});
    QVERIFY2(report.status == 0, qPrintable(report.err));
    const QJsonObject summary = summaryOf(fromArchive);
    const QJsonArray months = summary.value("months").toArray();
    QCOMPARE(months.size(), 30);
    QVector<int> licences;
    const QString wrong = monthDifferences(months, all, &licences);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    // The line through the last twelve whole months, fitted directly.
    const QJsonObject trend = summary.value("trend").toObject();
    QCOMPARE(trend.value("months").toInt(), 12);
    double meanX = 5.5;
    double meanY = 0;
    for (int at = 18; at < 30; ++at)
        meanY += licences.at(at) / 12.0;
    double across = 0;
    double spread = 0;
    for (int at = 18; at < 30; ++at) {
        across += (at - 18 - meanX) * (licences.at(at) - meanY);
        spread += (at - 18 - meanX) * (at - 18 - meanX);
    }
    QVERIFY2(qAbs(trend.value("perMonth").toDouble() - across / spread) < 1e-9,
             qPrintable(QString::number(trend.value("perMonth").toDouble())));

    QStringList names;
    for (const QJsonValue &value : summary.value("perGroup").toArray()) {
        const QJsonObject group = value.toObject();
        names << group.value("name").toString();
        UsageSessionList own;
        for (const LoggedSession &session : all) {
            const bool odd = session.user == "user1" || session.user == "user3";
            if (odd == (group.value("name").toString() == "Odd"))
                own << session.session();
        }
        const HandCount count = HandCount::of(own);
        const QString found = differences(group, count, "closedSessions", "peakConcurrent");
        QVERIFY2(found.isEmpty(), qPrintable(names.last() + ": " + found));
        QCOMPARE(group.value("totalSeconds").toDouble(), double(count.totalSeconds));
    }
    QCOMPARE(names, (QStringList{"Rest", "Odd"}));
}

void TestUsageArchive::versionOneIsMigrated()
{
    const QString archive = m_work.filePath("v1.sqlite");
    QVERIFY(QFile::copy(TestSupport::dataPath("archive/v1-rotated.sqlite"), archive));
    QVERIFY(QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    UsageArchive reader;
    QVERIFY2(reader.open(archive), qPrintable(reader.errorText()));
    QVector<UsageArchive::MachineShare> shares;
    QVERIFY(reader.listing(&shares));
    QCOMPARE(shares.size(), 2);
    QCOMPARE(shares.at(0).machine, QString("alpha"));
    QCOMPARE(shares.at(0).sessions, qint64(5));
    QCOMPARE(shares.at(1).machine, QString("beta"));
    QCOMPARE(shares.at(1).sessions, qint64(4));
    UsageSessions sessions;
    QVERIFY(reader.load("DLV", {}, {}, &sessions));
    QStringList seen;
    for (const UsageSession &session : sessions.sessions().value("Delivery Suite"))
        seen << session.userName() + " " + UsageSession::stateName(session.state());
    QCOMPARE(seen.count("omar closed"), 2);
    QCOMPARE(seen.count("omar undated"), 0);
}

void TestUsageArchive::damageGivesNoPartialAnswer_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("overwritten table page") << "table";
    QTest::newRow("overwritten index page") << "index";
    QTest::newRow("cut by 1,000 bytes") << "cut";
    QTest::newRow("overwritten log location") << "sources";
    QTest::newRow("end index cells pointing at one") << "sessions_end";
    QTest::newRow("start index cells pointing at one") << "sessions_start";
}

// A damaged file never answers: a report either gives the answer the sound file gave, or ends
// with exit 6 and writes nothing; an ingest leaves the file as it was.
void TestUsageArchive::damageGivesNoPartialAnswer()
{
    QFETCH(QString, damage);
    const QString archive = freshArchive(kSqlite);
    // Enough sessions for indexes of several leaf pages; the sanitizer build runs several times
    // slower, and every row runs the program five times.
#ifdef PLINTHRA_SANITIZED_BUILD
    writeCsvLog(5000);
#else
    writeCsvLog(20000);
#endif
    QCOMPARE(run({"--archive", archive, "--ingest-only", "--machine", "ws1", "DLV"}).status, 0);
    qint64 page = 0;
    qint64 pageSize = 0;
    const bool cells = damage.startsWith("sessions_");
    // A period reads through the indexes; a report that may be whole is not laid out, only its
    // sessions compared.
    const QStringList reading = cells ? QStringList{"--from", "2023-01-01", "--to", "2023-01-02"}
                                : damage == "index" ? QStringList{"--no-report"}
                                                    : QStringList();
    const QString sound = m_work.filePath("sound-" + damage + ".csv");
    QCOMPARE(run(QStringList{"--archive", archive, "--from-archive", "--no-report"} + reading +
                 QStringList{"--sessions", sound, "DLV", m_work.path()})
                 .status,
             0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
        db.setDatabaseName(archive);
        QVERIFY(db.open());
        QSqlQuery query(db);
        if (cells) {
            // A leaf page of the index, amid the others.
            if (!query.exec(QString("SELECT pageno FROM dbstat WHERE name = '%1' AND pagetype = "
                                    "'leaf' ORDER BY pageno LIMIT 1 OFFSET 3")
                                .arg(damage)))
                QSKIP("this SQLite has no dbstat table to find an index's pages with");
        } else {
            const QString table = damage == "index"     ? "sessions_start"
                                  : damage == "sources" ? "sources"
                                                        : "sessions";
            QVERIFY(query.exec(
                QString("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table)));
        }
        QVERIFY(query.next());
        page = query.value(0).toLongLong();
        QVERIFY(query.exec("PRAGMA page_size") && query.next());
        pageSize = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase("damage");
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (damage == "truncated") {
        QVERIFY(file.resize(file.size() / 2));
    } else if (damage == "cut") {
        QVERIFY(file.resize(file.size() - 1000));
    } else if (cells) {
        // The first eight cell pointers of the page made the ninth's: eight index entries
        // replaced by copies of another, in a page that still reads as sound.
        const qint64 pointers = (page - 1) * pageSize + 8;
        QVERIFY(file.seek(pointers + 16));
        const QByteArray ninth = file.read(2);
        QVERIFY(file.seek(pointers));
        QCOMPARE(file.write(ninth.repeated(8)), qint64(16));
    } else {
        // The page a table or an index begins at, overwritten at its end, where its first
        // cells lie.
        QVERIFY(file.seek(page * pageSize - 16));
        QCOMPARE(file.write(QByteArray(16, '\xa5')), qint64(16));
    }
    file.close();
    const QByteArray damaged = TestSupport::readFile(archive);
    const QString out = m_work.filePath("damaged-" + damage);
    QDir().mkpath(out);
    // A report that reads no damaged page (an index a whole reading passes by) is whole and
    // right; one that meets the damage writes nothing. Index entries that point at another's
    // row may still give the whole answer (a period's two indexes find each session twice over).
    // The period is read through the indexes whatever share of the sessions it holds (a wide
    // one is otherwise read by a scan of the sound table, compared in readingWaysAgree).
    const Outcome report = run(QStringList{"--archive", archive, "--from-archive"} + reading +
                                   QStringList{"--sessions", out + "/sessions.csv", "DLV", out},
                               {"PLINTHRA_ARCHIVE_INDEXED=1"});
    if (report.status == 0 && (damage == "index" || damage == "sessions_end")) {
        QCOMPARE(TestSupport::readFile(out + "/sessions.csv"), TestSupport::readFile(sound));
    } else {
        QVERIFY2(report.status == 6, qPrintable(report.err));
        QVERIFY(!QFileInfo::exists(out + "/sessions.csv"));
        QVERIFY(!QFileInfo::exists(out + "/DLV_UsageReport.pdf"));
    }
    // The listing of machines reads the same archive.
    if (damage == "cut" || damage == "sources") {
        const Outcome listing = run({"--list-products", "--archive", archive});
        QVERIFY2(listing.status == 6, qPrintable(listing.err));
    }
    // A second machine's sessions go into every part of the indexes.
    const Outcome ingest = run({"--archive", archive, "--ingest-only", "--machine", "ws2", "DLV"});
    QVERIFY2(ingest.status == 6, qPrintable(ingest.err));
    QCOMPARE(TestSupport::readFile(archive), damaged);
}

void TestUsageArchive::ingestOnlyStatuses_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("secondLog");
    QTest::addColumn<int>("status");
    QTest::newRow("missing") << "missing" << false << 4;
    QTest::newRow("a FIFO") << "fifo" << false << 4;
    QTest::newRow("a folder") << "folder" << false << 4;
    QTest::newRow("a FIFO beside a readable log") << "fifo" << true << 5;
}

// A nightly ingest that cannot read its logs says so, as an export does: 4 when nothing could
// be read (nothing ingested), 5 when some location could not (the rest ingested).
void TestUsageArchive::ingestOnlyStatuses()
{
    QFETCH(QString, log);
    QFETCH(bool, secondLog);
    QFETCH(int, status);
#ifdef Q_OS_WIN
    if (log == "fifo")
        QSKIP("FIFOs are POSIX");
#endif
    const QString archive = freshArchive(kSqlite);
    const QString path = m_public + "/T/DLV/x64/usage.csv";
    const QString second = m_public + "/T/DLV/x86/usage.csv";
    QFile::remove(path);
    QDir(path).removeRecursively();
    QDir().mkpath(QFileInfo(path).path());
    if (log == "fifo")
        QVERIFY(TestSupport::makeFifo(path));
    else if (log == "folder")
        QVERIFY(QDir().mkpath(path));
    if (secondLog)
        QVERIFY(TestSupport::writeFile(second, csvLog(4)));
    const Outcome outcome = run({"--archive", archive, "--ingest-only", "--machine", "ws1", "DLV"});
    QFile::remove(path);
    QFile::remove(second);
    QDir(path).removeRecursively();
    QVERIFY2(outcome.status == status, qPrintable(outcome.err));
    QCOMPARE(outcome.err.contains("Could not read " + path), secondLog);
    if (secondLog)
        QCOMPARE(sessionCount(archive, "DLV"), qint64(4));
    else
        QVERIFY(!QFileInfo::exists(archive));
}

void TestUsageArchive::serverUrls_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("sslmode=disable") << "sslmode=disable"
                                     << "";
    QTest::newRow("connect_timeout and application_name")
        << "connect_timeout=5&application_name=nightly"
        << "";
    QTest::newRow("sslmode=require on a plaintext server") << "sslmode=require"
                                                           << "SSL";
    QTest::newRow("sslmode of no meaning") << "sslmode=sometimes"
                                           << "not understood";
    QTest::newRow("password parameter") << "password=hunter2"
                                        << "carries a secret";
    QTest::newRow("sslpassword parameter") << "sslpassword=hunter2"
                                           << "carries a secret";
    QTest::newRow("unknown parameter") << "target_session_attrs=any"
                                       << "not understood";
    QTest::newRow("option smuggled in a value") << "application_name=a;sslmode=disable"
                                                << "cannot be passed on";
}

// The connection parameters a PostgreSQL user expects, with their meaning; anything else is
// refused, and no secret is ever shown.
void TestUsageArchive::serverUrls()
{
    QFETCH(QString, query);
    QFETCH(QString, refusal);
    QString archive = freshArchive(kPostgres);
    QVERIFY(!archive.isEmpty());
    archive += "?" + query;
    UsageArchive writer;
    const bool opened = writer.open(archive);
    QVERIFY(!writer.errorText().contains("hunter2"));
    if (refusal.isEmpty()) {
        QVERIFY2(opened, qPrintable(writer.errorText()));
    } else {
        QVERIFY(!opened);
        QVERIFY2(writer.errorText().contains(refusal), qPrintable(writer.errorText()));
    }
}

void TestUsageArchive::machineNames_data()
{
    QTest::addColumn<QString>("machine");
    QTest::newRow("newline") << "ws1\nArchive forged:";
    QTest::newRow("not UTF-8") << QString::fromLocal8Bit("a\xff\xfe"
                                                         "b");
    QTest::newRow("tab") << "a\tb";
}

// A machine name is one line of UTF-8 text: names of other bytes would collapse into one, and
// a newline would forge a line of the listing.
void TestUsageArchive::machineNames()
{
    QFETCH(QString, machine);
    const QString archive = freshArchive(kSqlite);
    writeCsvLog(3);
    const Outcome outcome =
        run({"--archive", archive, "--ingest-only", "--machine", machine, "DLV"});
    QCOMPARE(outcome.status, 64);
    QVERIFY2(outcome.err.contains("--machine takes a name"), qPrintable(outcome.err));
}

// Without --machine an ingest files under this machine's remembered name, kept by its unique
// ID: the host renamed (in a namespace of its own) files under the same name, adding nothing.
void TestUsageArchive::defaultMachineIsRemembered()
{
#ifdef Q_OS_WIN
    QSKIP("renaming the host takes unshare and root");
#else
    if (QStandardPaths::findExecutable("unshare").isEmpty() || ::geteuid() != 0)
        QSKIP("renaming the host takes unshare and root");
    const QString archive = freshArchive(kSqlite);
    writeCsvLog(5);
    QCOMPARE(run({"--archive", archive, "--ingest-only", "DLV"}).status, 0);
    QProcess renamed;
    renamed.start("unshare",
                  QStringList{"--uts", "sh", "-c", "hostname renamed-host && exec \"$@\"", "sh",
                              program(), "--config", m_config, "--public-documents", m_public,
                              "--archive", archive, "--ingest-only", "DLV"});
    QVERIFY(renamed.waitForFinished(60000));
    QVERIFY2(renamed.exitCode() == 0, renamed.readAllStandardError().constData());
    UsageArchive reader;
    QVector<UsageArchive::MachineShare> shares;
    QVERIFY(reader.open(archive, false) && reader.listing(&shares));
    QCOMPARE(shares.size(), 1);
    QCOMPARE(shares.at(0).machine, QSysInfo::machineHostName());
    QCOMPARE(shares.at(0).sessions, qint64(5));
#endif
}

// Machines in Berlin and New York using the product at once: the step function runs forward, on
// UTC, the same under any reporting zone. One machine's keeps the clock it logged with.
void TestUsageArchive::concurrencyOfTwoZonesRunsForward()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QString log = m_public + "/T/DLV/x64/usage.csv";
    const auto ingest = [&](const QByteArray &lines, const char *machine, const char *zone) {
        QVERIFY(TestSupport::writeFile(log, lines));
        const Outcome outcome =
            run({"--archive", archive, "--ingest-only", "--machine", machine, "DLV"},
                {QStringLiteral("TZ=") + zone});
        QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    };
    const auto steps = [&](const char *zone) {
        const QString file = m_work.filePath(QStringLiteral("steps%1.csv").arg(m_databases));
        const Outcome outcome = run({"--archive", archive, "--from-archive", "--no-report",
                                     "--concurrency", file, "DLV", m_work.path()},
                                    {QStringLiteral("TZ=") + zone});
        return outcome.status == 0 ? TestSupport::readFile(file) : outcome.err.toUtf8();
    };
    ingest(line("anna", "2024-03-04 09:00", "2024-03-04 12:00"), "berlin", "Europe/Berlin");
    QCOMPARE(steps("America/New_York"),
             QByteArray("\xEF\xBB\xBFProduct type,From,To,Running\n"
                        "Delivery Suite,2024-03-04 09:00:00,2024-03-04 12:00:00,1\n"));
    ingest(line("bo", "2024-03-04 02:00", "2024-03-04 06:00"), "newyork", "America/New_York");
    const QByteArray expected("\xEF\xBB\xBFProduct type,From,To,Running\n"
                              "Delivery Suite,2024-03-04 07:00:00+00:00,2024-03-04 "
                              "08:00:00+00:00,1\n"
                              "Delivery Suite,2024-03-04 08:00:00+00:00,2024-03-04 "
                              "11:00:00+00:00,2\n");
    for (const char *zone : {"Europe/Berlin", "America/New_York", "UTC"})
        QCOMPARE(steps(zone), expected);
}

// From an archive of two machines the summary JSON gives each machine's figures beside the
// site's, by machine name, and the site's peak is across the machines at one instant: each ran
// one session at a time, together they ran two.
void TestUsageArchive::perMachineFigures()
{
    QFETCH(QString, backend);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    const QString log = m_public + "/T/DLV/x64/usage.csv";
    QVERIFY(TestSupport::writeFile(log, "carl,D-3,Delivery Suite,2024-03-04 09:00,"
                                        "2024-03-04 10:30\n"));
    QCOMPARE(run({"--archive", archive, "--ingest-only", "--machine", "ws2", "DLV"}).status, 0);
    QVERIFY(TestSupport::writeFile(log, "anna,D-1,Delivery Suite,2024-03-04 08:00,"
                                        "2024-03-04 10:00\n"
                                        "bo,D-2,Delivery Suite,2024-03-04 10:00,"
                                        "2024-03-04 11:00\n"));
    QCOMPARE(run({"--archive", archive, "--ingest-only", "--machine", "ws1", "DLV"}).status, 0);
    const QString json = m_work.filePath(QStringLiteral("machines%1.json").arg(m_databases));
    const QString steps = m_work.filePath(QStringLiteral("machines%1.csv").arg(m_databases));
    const Outcome outcome =
        run({"--archive", archive, "--from-archive", "--no-report", "--summary-json", json,
             "--concurrency", steps, "DLV", m_work.path()});
    QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    // The step function of the site: the machines' sessions together.
    QCOMPARE(TestSupport::readFile(steps),
             QByteArray("\xEF\xBB\xBFProduct type,From,To,Running\n"
                        "Delivery Suite,2024-03-04 08:00:00,2024-03-04 09:00:00,1\n"
                        "Delivery Suite,2024-03-04 09:00:00,2024-03-04 10:30:00,2\n"
                        "Delivery Suite,2024-03-04 10:30:00,2024-03-04 11:00:00,1\n"));

    const QJsonArray types = QJsonDocument::fromJson(TestSupport::readFile(json))
                                 .object()
                                 .value("productTypes")
                                 .toArray();
    QCOMPARE(types.size(), 1);
    const QJsonObject site = types.at(0).toObject();
    QCOMPARE(site.value("closedSessions").toInt(), 3);
    QCOMPARE(site.value("peakConcurrent").toInt(), 2);
    QCOMPARE(site.value("peakStart").toString(), QStringLiteral("2024-03-04T09:00:00"));
    QCOMPARE(site.value("busySeconds").toDouble(), 3 * 3600.0);
    QCOMPARE(site.value("concurrency").toArray().size(), 2);
    QCOMPARE(site.value("concurrency").toArray().at(1).toObject().value("seconds").toDouble(),
             90 * 60.0);
    QVERIFY(site.contains("owned"));
    const QJsonArray machines = site.value("perMachine").toArray();
    QCOMPARE(machines.size(), 2);
    struct Expected
    {
        const char *name;
        int sessions;
        double busy;
        int dongles;
    };
    const Expected expected[] = {{"ws1", 2, 3 * 3600.0, 2}, {"ws2", 1, 90 * 60.0, 1}};
    for (int index = 0; index < 2; ++index) {
        const QJsonObject machine = machines.at(index).toObject();
        QCOMPARE(machine.value("name").toString(), QString(expected[index].name));
        QCOMPARE(machine.value("closedSessions").toInt(), expected[index].sessions);
        QCOMPARE(machine.value("peakConcurrent").toInt(), 1);
        QCOMPARE(machine.value("busySeconds").toDouble(), expected[index].busy);
        QCOMPARE(machine.value("concurrency").toArray().size(), 1);
        QCOMPARE(machine.value("perDongle").toArray().size(), expected[index].dongles);
        QCOMPARE(machine.value("week").toArray().size(), 7);
        const QJsonArray coverage = machine.value("coverage").toArray();
        QCOMPARE(coverage.size(), 3);
        QCOMPARE(coverage.at(2).toObject().value("licences").toInt(), 1);
        QVERIFY(!machine.contains("owned") && !machine.contains("secondsOverOwned"));
    }
    // Monday 09:00 to 10:00: one session on each machine, two on the site.
    QCOMPARE(site.value("week").toArray().at(0).toArray().at(9).toObject().value("peak").toInt(),
             2);
    QCOMPARE(machines.at(0)
                 .toObject()
                 .value("week")
                 .toArray()
                 .at(0)
                 .toArray()
                 .at(9)
                 .toObject()
                 .value("peak")
                 .toInt(),
             1);
}

namespace {

// Each product type's sessions as text, whole: machine and clock by name, moments with their
// offsets, so that two readings compare whatever numbers each gave.
QStringList describe(const UsageSessions &sessions)
{
    QStringList lines;
    const auto moment = [](const QDateTime &at) { return at.toString(Qt::ISODateWithMs); };
    for (auto entry = sessions.sessions().cbegin(); entry != sessions.sessions().cend(); ++entry) {
        for (const UsageSession &session : entry.value()) {
            lines << QStringList{entry.key(),
                                 session.userName(),
                                 session.dogNum(),
                                 moment(session.start()),
                                 moment(session.end()),
                                 QString::number(int(session.state())),
                                 sessions.machines().value(session.machine()),
                                 QString::fromLatin1(sessions.clocks().value(session.clock()).id())}
                         .join('|');
        }
    }
    return lines;
}

// Two years of sessions of one log location: all day long, some crossing midnight and the
// year's end, some with milliseconds, every fiftieth still open, one undated.
UsageSessions twoYears(int machine)
{
    UsageSessions sessions;
    const QDateTime first(QDate(2023, 1, 1), QTime(0, 0));
    for (int number = 0; number < 1500; ++number) {
        const QDateTime start = first.addSecs(qint64(number) * 42061 + machine * 3607)
                                    .addMSecs(number % 7 == 0 ? 250 : 0);
        const QString user = QStringLiteral("user%1").arg(number % 13);
        const QString dongle = QStringLiteral("D-%1").arg(number % 5);
        const QString type = number % 3 ? QStringLiteral("Standard") : QStringLiteral("Viewer");
        if (number % 50 == 49)
            sessions.addSession(type, UsageSession(user, dongle, start));
        else
            sessions.addSession(
                type, UsageSession(user, dongle, start, start.addSecs(600 + (number % 11) * 1800)));
    }
    const QDateTime newYear(QDate(2024, 1, 1), QTime(0, 0));
    sessions.addSession("Standard",
                        UsageSession("nye", "D-9", newYear.addSecs(-1800), newYear.addSecs(1800)));
    sessions.addSession("Standard", UsageSession("undated", "D-9", QDateTime()));
    return sessions;
}

} // namespace

void TestUsageArchive::readingWaysAgree_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("way");
    QTest::newRow("a year") << QDate(2024, 1, 1) << QDate(2024, 12, 31) << "the whole table";
    QTest::newRow("from a day on") << QDate(2024, 6, 1) << QDate() << "the whole table";
    QTest::newRow("a month") << QDate(2024, 6, 1) << QDate(2024, 6, 30) << "through the indexes";
    QTest::newRow("before them all") << QDate() << QDate(2022, 12, 31) << "through the indexes";
    QTest::newRow("everything") << QDate() << QDate() << "";
}

// A range that holds much of the archive is read by a scan of the whole table, the rest through
// the indexes; either way, and the way the switch forces, gives the same sessions, the same rows
// and the same count of rows.
void TestUsageArchive::readingWaysAgree()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, way);
    const QString archive = freshArchive(kSqlite);
    QVERIFY(!archive.isEmpty());
    {
        UsageArchive writer;
        QVERIFY2(writer.open(archive), qPrintable(writer.errorText()));
        QVERIFY2(writer.ingest("ws1", "PRX", {{"a.log", twoYears(1)}, {"b.log", twoYears(2)}}),
                 qPrintable(writer.errorText()));
        QVERIFY2(writer.ingest("ws2", "PRX", {{"a.log", twoYears(3)}}),
                 qPrintable(writer.errorText()));
        // Another product's sessions share the table and must stay out.
        QVERIFY2(writer.ingest("ws1", "DLV", {{"c.log", twoYears(4)}}),
                 qPrintable(writer.errorText()));
    }
    struct Reading
    {
        QStringList sessions;
        QStringList rows;
        QMap<QString, int> rowCounts;
        QStringList messages;
    };
    const auto read = [&](bool indexed, Reading *reading) {
        if (indexed)
            qputenv("PLINTHRA_ARCHIVE_INDEXED", "1");
        auto unset = qScopeGuard([] { qunsetenv("PLINTHRA_ARCHIVE_INDEXED"); });
        LoggedMessages logged("plinthra.archive.read");
        UsageArchive reader;
        QVERIFY2(reader.open(archive, false), qPrintable(reader.errorText()));
        UsageSessions sessions;
        UsageTable rows;
        QVERIFY2(reader.load("PRX", from, to, &sessions, &rows), qPrintable(reader.errorText()));
        reading->sessions = describe(sessions);
        for (auto entry = rows.cbegin(); entry != rows.cend(); ++entry) {
            for (const UsageRecord &row : entry.value())
                reading->rows << entry.key() + '|' + row.userName() + '|' + row.dogNum() + '|' +
                                     row.dateTime().toString(Qt::ISODateWithMs) + '|' +
                                     row.logAction();
        }
        UsageSessions again;
        QVERIFY2(reader.load("PRX", from, to, &again, nullptr, &reading->rowCounts),
                 qPrintable(reader.errorText()));
        QCOMPARE(describe(again), reading->sessions);
        reading->messages = logged.messages();
    };
    Reading chosen;
    Reading indexed;
    read(false, &chosen);
    read(true, &indexed);
    if (QTest::currentTestFailed())
        return;
    if (!way.isEmpty()) {
        QVERIFY2(chosen.messages.filter("reading " + way).size() == 2,
                 qPrintable(chosen.messages.join('\n')));
    }
    QVERIFY(indexed.messages.filter("reading the whole table").isEmpty());
    QCOMPARE(chosen.sessions, indexed.sessions);
    QCOMPARE(chosen.rows, indexed.rows);
    QCOMPARE(chosen.rowCounts, indexed.rowCounts);
    // The count is of the rows the export keeps: those dated in the range.
    QMap<QString, int> kept;
    for (const QString &row : qAsConst(chosen.rows)) {
        const QStringList fields = row.split('|');
        const QDate date = QDateTime::fromString(fields.at(3), Qt::ISODateWithMs).date();
        const bool ranged = !from.isNull() || !to.isNull();
        kept[fields.at(0)] += 0;
        if (!ranged ||
            (date.isValid() && (from.isNull() || date >= from) && (to.isNull() || date <= to)))
            ++kept[fields.at(0)];
    }
    QCOMPARE(chosen.rowCounts, kept);
    QCOMPARE(chosen.sessions.isEmpty(), to == QDate(2022, 12, 31));
}

void TestUsageArchive::momentTextsAreRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("seconds") << "2024-03-05 07:08:09" << true;
    QTest::newRow("milliseconds") << "2024-03-05 07:08:09.010" << true;
    QTest::newRow("leap day") << "2024-02-29 23:59:59" << true;
    QTest::newRow("last moment") << "9999-12-31 23:59:59.999" << true;
    QTest::newRow("no leap day") << "2023-02-29 12:00:00" << false;
    QTest::newRow("month 13") << "2024-13-01 12:00:00" << false;
    QTest::newRow("hour 24") << "2024-03-05 24:00:00" << false;
    QTest::newRow("letters") << "2024-03-05 0a:08:09" << false;
    QTest::newRow("signs") << "2024-+3-05 07:08:09" << false;
    QTest::newRow("blanks") << "2024-03-05  7:08:09" << false;
    QTest::newRow("other separators") << "2024/03/05 07:08:09" << false;
    QTest::newRow("a T") << "2024-03-05T07:08:09" << false;
    QTest::newRow("short") << "2024-03-05 07:08" << false;
    QTest::newRow("two milliseconds") << "2024-03-05 07:08:09.01" << false;
    QTest::newRow("other digits") << QString("2024-03-05 07:08:0") + QChar(0x0669) << false;
    QTest::newRow("empty") << "" << false;
}

// Moments are read back by a parse of their own, for speed: it reads exactly what the toolkit
// reads in the form they are written, and nothing else.
void TestUsageArchive::momentTextsAreRead()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const QString format = text.size() > 19 ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QDateTime local = ArchiveText::moment(text, QVariant());
    const QDateTime offset = ArchiveText::moment(text, 3600);
    QCOMPARE(local.isValid(), valid);
    QCOMPARE(offset.isValid(), valid);
    if (!valid)
        return;
    QDateTime qt = QDateTime::fromString(text, format);
    QVERIFY(qt.isValid());
    QCOMPARE(local, qt);
    qt.setOffsetFromUtc(3600);
    QCOMPARE(offset, qt);
    QCOMPARE(offset.offsetFromUtc(), 3600);
}

// A stored moment read from its instant and offset is the moment its text gives, whatever the
// zone: across both clock changes of the year here, in the repeated hour too, and before 1970.
void TestUsageArchive::storedMomentsReadFromNumbers()
{
    QVector<QDateTime> moments;
    for (const QDate &day : {QDate(2024, 3, 31), QDate(2024, 10, 27), QDate(2024, 3, 10),
                             QDate(2024, 11, 3), QDate(1969, 12, 31)}) {
        for (int minutes = 0; minutes < 24 * 60; minutes += 17)
            moments << QDateTime(day, QTime(0, 0).addSecs(minutes * 60 + minutes % 60));
    }
    moments << QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::OffsetFromUTC, -12600)
            << QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC);
    for (const QDateTime &moment : qAsConst(moments)) {
        // The skipped hour of a spring change holds no moment.
        if (!moment.isValid())
            continue;
        const ArchiveText::Stored stored = ArchiveText::stored(moment);
        const QDateTime fromText = ArchiveText::moment(stored.text, stored.offset);
        const QDateTime fromNumbers = ArchiveText::moment(QVariant(), stored.epoch, stored.offset);
        QVERIFY(fromText.isValid());
        QCOMPARE(fromNumbers, fromText);
        QCOMPARE(fromNumbers.toString(Qt::ISODate), fromText.toString(Qt::ISODate));
        QCOMPARE(fromNumbers.offsetFromUtc(), fromText.offsetFromUtc());
    }
    // A moment with milliseconds keeps them: its text is read.
    const ArchiveText::Stored precise =
        ArchiveText::stored(QDateTime(QDate(2024, 3, 5), QTime(8, 0, 0, 250)));
    QCOMPARE(ArchiveText::moment(precise.text, precise.epoch, precise.offset).time().msec(), 250);
}

void TestUsageArchive::productCodesAreValuesNotStatements_data()
{
    QTest::addColumn<QString>("backend");
    // A server may still read a backslash in a string as an escape.
    QTest::addColumn<bool>("backslashEscapes");
    QTest::newRow("sqlite") << kSqlite << false;
    QTest::newRow("postgresql") << kPostgres << false;
    QTest::newRow("postgresql, backslash escapes") << kPostgres << true;
}

// The server's reading writes the product code into its statement, so that the rows come as
// they are found. Codes that would end the string or escape its quote read their own sessions,
// and no others.
void TestUsageArchive::productCodesAreValuesNotStatements()
{
    QFETCH(QString, backend);
    QFETCH(bool, backslashEscapes);
    const QString archive = freshArchive(backend);
    QVERIFY(!archive.isEmpty());
    if (backslashEscapes) {
        QSqlDatabase admin = serverConnection(archive, "escapes");
        QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
        QSqlQuery query(admin);
        for (const char *setting :
             {"standard_conforming_strings = off", "escape_string_warning = off"})
            QVERIFY2(
                query.exec("ALTER DATABASE " + QUrl(archive).path().mid(1) + " SET " + setting),
                qPrintable(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase("escapes");
    const QStringList codes = {"PRX", "O'Brien\\", "x' OR 'x'='x", "a\\' OR true --", "b?c"};
    const QDateTime start(QDate(2024, 3, 4), QTime(8, 0));
    {
        UsageArchive writer;
        QVERIFY2(writer.open(archive), qPrintable(writer.errorText()));
        for (int code = 0; code < codes.size(); ++code) {
            UsageSessions sessions;
            for (int session = 0; session <= code; ++session) {
                const QDateTime at = start.addSecs(3600 * session);
                sessions.addSession("Standard",
                                    UsageSession(codes.at(code), "D-1", at, at.addSecs(600)));
            }
            QVERIFY2(writer.ingest("ws1", codes.at(code), {{"log", sessions}}),
                     qPrintable(writer.errorText()));
        }
    }
    for (int code = 0; code < codes.size(); ++code) {
        for (const bool ranged : {false, true}) {
            LoggedMessages logged("plinthra.archive.read");
            UsageArchive reader;
            QVERIFY2(reader.open(archive, false), qPrintable(reader.errorText()));
            UsageSessions sessions;
            const QDate day = ranged ? start.date() : QDate();
            QVERIFY2(reader.load(codes.at(code), day, day, &sessions),
                     qPrintable(reader.errorText()));
            QSet<QString> users;
            for (const UsageSession &session : sessions.sessions().value("Standard"))
                users << session.userName();
            QCOMPARE(sessions.sessionCount(), code + 1);
            QCOMPARE(users, QSet<QString>{codes.at(code)});
            QCOMPARE(logged.count("values written into the statement"),
                     backend == kPostgres ? 1 : 0);
        }
    }
}

QTEST_GUILESS_MAIN(TestUsageArchive)
#include "tst_usagearchive.moc"
