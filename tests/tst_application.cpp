/*
 * Starts a copy of the built program in its own temporary folder, optionally with a
 * ProductConfig.ini beside it, under the offscreen platform. It checks that the program keeps
 * running, stops it with SIGTERM and expects a normal exit with code 0. It then checks that no new
 * file appeared and that the configuration bytes were left untouched. Each data row supplies one
 * configuration content.
 */
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Runs the built program itself, from a folder of its own, the way a user starts it.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void startsAndClosesCleanly_data();
    void startsAndClosesCleanly();
};

void TestApplication::startsAndClosesCleanly_data()
{
    QTest::addColumn<QByteArray>("ini");
    // A null array means that no configuration file is written at all, which is not the same as an
    // empty file.
    QTest::newRow("no configuration") << QByteArray();
    QTest::newRow("all products") << QByteArray("[PRODUCT]\nproducts=PRX|DLV|HWN|HWNK|ZQF|NEW\n");
    QTest::newRow("no known code") << QByteArray("[PRODUCT]\nproducts=prx|NEW\n");
    // The length is given because the literal holds a NUL byte, which would otherwise end it.
    QTest::newRow("binary junk") << QByteArray("\0\xff[PRODUCT\n\x01=\n", 15);
}

void TestApplication::startsAndClosesCleanly()
{
#ifdef _WIN32
    QSKIP("closing the window from outside needs a desktop session");
#else
    QFETCH(QByteArray, ini);
    const QString built = QStringLiteral(PLINTHRA_BINARY_DIR "/src/PlinthraUsageTool");
    QVERIFY2(QFileInfo::exists(built), qPrintable(built));
    QTemporaryDir dir;
    // The program runs from a copy, so anything it writes beside itself lands in this folder and
    // is caught by the check below.
    const QString program = dir.filePath("PlinthraUsageTool");
    QVERIFY(QFile::copy(built, program));
    if (!ini.isNull())
        QVERIFY(TestSupport::writeFile(dir.filePath("ProductConfig.ini"), ini));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Offscreen needs no display; the theme variable is removed so that the host's setting does
    // not load a platform theme.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("QT_QPA_PLATFORMTHEME");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.path());
    QVERIFY(TestSupport::startProcess(&process, program, QStringList()));
    // Still running after a moment: the window is up and waiting for the user.
    QVERIFY(!process.waitForFinished(1500));
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    // A process killed by the signal would count as a crash, so a normal exit shows that the
    // program caught SIGTERM and closed itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The program writes nothing beside itself.
    QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    entries.removeAll("PlinthraUsageTool");
    entries.removeAll("ProductConfig.ini");
    QCOMPARE(entries, QStringList());
    // Equal bytes show that the program read its configuration without rewriting it, junk
    // included.
    if (!ini.isNull())
        QCOMPARE(TestSupport::readFile(dir.filePath("ProductConfig.ini")), ini);
#endif
}

QTEST_GUILESS_MAIN(TestApplication)
#include "tst_application.moc"
