#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Rows of users named "lost" come from the inputs made to fail, rows of users named "kept"
// from the others; no output may ever show a lost one.
const int kBigCount = 30000;

QByteArray csvLog(const char *user, int count)
{
    QByteArray log;
    for (int i = 0; i < count; ++i)
        log += QByteArray(user) + QByteArray::number(i) + ",D" + QByteArray::number(i % 50) +
               ",Delivery Suite,2024-03-04 08:00,2024-03-04 09:30\n";
    return log;
}

QByteArray prxLog(const char *user, int count)
{
    QByteArray log = "PRX log started, build 7.2.1\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray minute = QByteArray::number(10 + i % 40);
        log += "2024-03-04 08:" + minute +
               ":00 971.154[INFO][UI][0x1a2b][PRXUIPluginFacade.cpp:33] "
               "PRXUIPluginFacade::onStartup enter\n"
               "2024-03-04 08:" +
               minute +
               ":18 597.059[INFO][License][0x1a2b][UserManager.cpp:210] set User {\n"
               "  \"email\": \"" +
               user + QByteArray::number(i) +
               "@example.com\",\n  \"dognum\": \"D-1\",\n  \"productType\": \"Standard\"\n}\n"
               "2024-03-04 09:" +
               minute +
               ":18 600.406[INFO][UI][0x1a2b][PRXUIPluginFacade.cpp:48] "
               "PRXUIPluginFacade::~PRXUIPluginFacade enter\n";
    }
    return log;
}

QByteArray zqfLog(const char *user, int count)
{
    QByteArray log;
    for (int i = 0; i < count; ++i)
        log += "2024-03-04 08:58:00.452 [main] Session opened userName=" + QByteArray(user) +
               QByteArray::number(i) +
               ",productType=Survey\n"
               "2024-03-04 08:58:02.687 [licence] Dongle found,dogNum is 41541\n"
               "2024-03-04 09:50:02.990 [main] Application run end\n";
    return log;
}

// Comment lines that push what follows them far into the file.
QByteArray padding()
{
    QByteArray lines;
    for (int i = 0; i < 20000; ++i)
        lines +=
            "; nothing but a comment, to make the file long enough " + QByteArray::number(i) + "\n";
    return lines;
}

struct Run
{
    // -1: no normal end within the time allowed.
    int status = -1;
    QString err;
};

} // namespace

class TestReadFailures : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString publicDocuments() const { return path("public"); }
    QString location(const QString &product, const QString &name) const
    {
        return publicDocuments() + "/P/" + product + "/x64/" + name;
    }
    QString config() const { return path("ProductConfig.ini"); }
    QString licences() const { return path("Licences.ini"); }
    // A configuration like config() whose first DLV log is the given path.
    QString configWithFirstLog(const QString &log) const;

    static QByteArray configText(const QString &firstDlvLog, const QByteArray &middle);
    // The command-line tool in a process of its own, with the failing reads of file from
    // offset on when file is given.
    static Run run(const QStringList &arguments, const QString &file = QString(),
                   qint64 offset = 0);

private slots:
    void initTestCase();
    void readFailingPartWayIsUnreadable_data();
    void readFailingPartWayIsUnreadable();
    void ingestLeavesOutALogWhoseReadFailed();
    void pseudoFileSystemInputsAreRefused_data();
    void pseudoFileSystemInputsAreRefused();
};

QByteArray TestReadFailures::configText(const QString &firstDlvLog, const QByteArray &middle)
{
    return "[PRODUCT]\nproducts=DLV|PRX|ZQF\n[DLV]\nconfigs=D1|D2\n[PRX]\nconfigs=P1|P2\n"
           "[ZQF]\nconfigs=Z\n"
           "[D1]\nCompany=P\nproduct=DLV\nPlatform_Code=x64\nlog_name=" +
           firstDlvLog.toUtf8() + "\n" + middle +
           "[D2]\nCompany=P\nproduct=DLV\nPlatform_Code=x64\nlog_name=kept.csv\n"
           "[P1]\nCompany=P\nproduct=PRX\nPlatform_Code=x64\nlog_name=lost.log\n"
           "[P2]\nCompany=P\nproduct=PRX\nPlatform_Code=x64\nlog_name=kept.log\n"
           "[Z]\nCompany=P\nproduct=ZQF\nPlatform_Code=x64\nlog_name=Logs\n";
}

QString TestReadFailures::configWithFirstLog(const QString &log) const
{
    const QString file = path("config-" + QString::number(qHash(log)) + ".ini");
    TestSupport::writeFile(file, configText(log, QByteArray()));
    return file;
}

Run TestReadFailures::run(const QStringList &arguments, const QString &file, qint64 offset)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The sanitizer runtime insists on coming first; here the shim must.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") +
                                           ":detect_leaks=0:verify_asan_link_order=0");
    if (!file.isEmpty()) {
#ifdef PLINTHRA_FAILING_READ_SHIM
        environment.insert("LD_PRELOAD", PLINTHRA_FAILING_READ_SHIM);
#endif
        environment.insert("PLINTHRA_FAILING_FILE", QFileInfo(file).canonicalFilePath());
        environment.insert("PLINTHRA_FAILING_OFFSET", QString::number(offset));
    }
    process.setProcessEnvironment(environment);
    Run result;
    if (!TestSupport::startProcess(
            &process, QStringLiteral(PLINTHRA_BINARY_DIR "/src/PlinthraUsageExport"), arguments))
        return result;
    // Only a guard against a hang: a refused input ends the export at once.
    // Minutes, not seconds: under the sanitizers, on a busy machine, a big log takes a while.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestReadFailures::initTestCase()
{
#ifndef PLINTHRA_FAILING_READ_SHIM
    QSKIP("Failing reads are made by a preloaded library, which needs Linux");
#endif
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::writeFile(config(), configText("lost.csv", padding())));
    QVERIFY(TestSupport::writeFile(location("DLV", "lost.csv"), csvLog("lost", kBigCount)));
    QVERIFY(TestSupport::writeFile(location("DLV", "kept.csv"), csvLog("kept", 3)));
    QVERIFY(TestSupport::writeFile(location("PRX", "lost.log"), prxLog("lost", kBigCount / 4)));
    QVERIFY(TestSupport::writeFile(location("PRX", "kept.log"), prxLog("kept", 3)));
    QVERIFY(TestSupport::writeFile(location("ZQF", "Logs/Log1.log"), zqfLog("lost", kBigCount)));
    QVERIFY(TestSupport::writeFile(location("ZQF", "Logs/Log2.log"), zqfLog("kept", 3)));
    QVERIFY(TestSupport::writeFile(licences(), padding() + "[DLV]\nDelivery Suite=7\n"));
    QVERIFY(QDir().mkpath(path("out")));
}

void TestReadFailures::readFailingPartWayIsUnreadable_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");

    QTest::newRow("CSV log") << "DLV" << location("DLV", "lost.csv") << QStringList() << 5
                             << "could not read " + location("DLV", "lost.csv");
    QTest::newRow("PRX log") << "PRX" << location("PRX", "lost.log") << QStringList() << 5
                             << "could not read " + location("PRX", "lost.log");
    QTest::newRow("file of a ZQF folder")
        << "ZQF" << location("ZQF", "Logs/Log1.log") << QStringList() << 5
        << "could not read " + location("ZQF", "Logs/Log1.log");
    QTest::newRow("configuration") << "DLV" << config() << QStringList() << 66
                                   << "Cannot read the product configuration " + config();
    QTest::newRow("licences") << "DLV" << licences()
                              << QStringList{"--licences", licences(), "--summary-json",
                                             path("out/summary.json"), "--no-report"}
                              << 0 << licences() + " could not be read";
}

// A disk that fails part-way through a file used to end the file there: the export wrote the
// rows before the failure as if they were all, and a half-read configuration passed for whole.
void TestReadFailures::readFailingPartWayIsUnreadable()
{
    QFETCH(QString, product);
    QFETCH(QString, failing);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, says);
    const QString csv = path("out/" + product + ".csv");
    QFile::remove(csv);
    // Well past the first block a reader asks for, well before the end.
    const qint64 offset = QFileInfo(failing).size() * 3 / 5;
    QVERIFY(offset > 1 << 20 || failing == config() || failing == licences());
    const Run result = run(QStringList{"--config", config(), "--public-documents",
                                       publicDocuments(), "--csv", csv, product, path("out")} +
                               options,
                           failing, offset);
    QVERIFY2(result.status == status, qPrintable(result.err));
    QVERIFY2(result.err.contains(says), qPrintable(result.err));
    // The other inputs fail on their own; the logs are read whole.
    if (status != 5)
        return;
    const QByteArray rows = TestSupport::readFile(csv);
    QVERIFY2(rows.contains("kept"), rows.left(300).constData());
    QVERIFY2(!rows.contains("lost"), rows.left(300).constData());
}

// The archive must never hold the start of a log as if it were the whole: a location whose
// reading failed is not ingested at all, not even by name.
void TestReadFailures::ingestLeavesOutALogWhoseReadFailed()
{
    const QString archive = path("archive.sqlite");
    const QString failing = location("DLV", "lost.csv");
    const Run result = run({"--config", config(), "--public-documents", publicDocuments(),
                            "--archive", archive, "--ingest-only", "DLV"},
                           failing, QFileInfo(failing).size() * 3 / 5);
    QVERIFY2(result.status == 5, qPrintable(result.err));
    QVERIFY2(result.err.contains("Could not read " + failing), qPrintable(result.err));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "ingested");
        db.setDatabaseName(archive);
        QVERIFY(db.open());
        QSqlQuery locations("SELECT location FROM sources ORDER BY location", db);
        QStringList names;
        while (locations.next())
            names << locations.value(0).toString();
        QCOMPARE(names, QStringList{"P/DLV/x64/kept.csv"});
        QSqlQuery users("SELECT user_name FROM sessions ORDER BY user_name", db);
        QStringList ingested;
        while (users.next())
            ingested << users.value(0).toString();
        QCOMPARE(ingested, (QStringList{"kept0", "kept1", "kept2"}));
    }
    QSqlDatabase::removeDatabase("ingested");
}

void TestReadFailures::pseudoFileSystemInputsAreRefused_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("target");
    for (const char *target :
         {"/proc/self/status", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        if (!QFileInfo::exists(target))
            continue;
        for (const char *input : {"log", "licences"})
            QTest::addRow("%s is a link to %s", input, target) << input << target;
    }
    // A configuration the kernel made up lists no products and is refused either way, but
    // /proc/kmsg would wait for kernel messages, and take them away from the system's log.
    // Refused before it is opened, it is never read; should that break, the wait ends at the
    // guard's time.
    if (QFileInfo::exists("/proc/kmsg"))
        QTest::newRow("configuration is a link to /proc/kmsg") << "configuration"
                                                               << "/proc/kmsg";
}

// Files of /proc and /sys are regular files of size 0 that the kernel makes up as they are
// read; some never end, some wait, and none is a log or a configuration.
void TestReadFailures::pseudoFileSystemInputsAreRefused()
{
    QFETCH(QString, input);
    QFETCH(QString, target);
    const QString name = QString(QTest::currentDataTag()).replace('/', '_');
    const QString link = location("DLV", name);
    QFile::remove(link);
    QVERIFY(QFile::link(target, link));
    QString configuration = config();
    QStringList options;
    if (input == "log")
        configuration = configWithFirstLog(name);
    else if (input == "configuration")
        configuration = link;
    else
        options << "--licences" << link << "--summary-json" << path("out/summary.json")
                << "--no-report";
    const Run result = run(QStringList{"--config", configuration, "--public-documents",
                                       publicDocuments(), "DLV", path("out")} +
                           options);
    if (input == "log") {
        QVERIFY2(result.status == 5, qPrintable(result.err));
        QVERIFY2(result.err.contains("could not read " + link), qPrintable(result.err));
    } else if (input == "configuration") {
        QVERIFY2(result.status == 66, qPrintable(result.err));
    } else {
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY2(result.err.contains(link + " could not be read"), qPrintable(result.err));
    }
}

QTEST_GUILESS_MAIN(TestReadFailures)
#include "tst_readfailures.moc"
