#include "archiveconnection.h"
#include "exportsite.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <windows.h>

// What only Windows does to the files an export writes: programs that hold a file open, paths
// spelt with backslashes and drives, and names it refuses or reads
// otherwise. Built and run on Windows only (under Wine here).
class TestWindowsFiles : public QObject
{
    Q_OBJECT

private slots:
    void reportHeldOpenIsInUse();
    void pathSpellings_data();
    void pathSpellings();
    void refusedNames_data();
    void refusedNames();
    void trailingDotInTheConfiguration();
    void serverArchiveSaysFilesOnly();
};

namespace {

const QByteArray kOld = "the report of last month";

// Opened as a viewer opens a PDF: others may read it, none may delete or replace it.
HANDLE holdOpen(const QString &path)
{
    return CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                       GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

} // namespace

void TestWindowsFiles::reportHeldOpenIsInUse()
{
    const ExportSite site;
    QVERIFY(TestSupport::writeFile(site.report(), kOld));
    const HANDLE held = holdOpen(site.report());
    QVERIFY(held != INVALID_HANDLE_VALUE);
    ExportRequest request;
    const ExportOutcome outcome = site.run(request);
    CloseHandle(held);
    QCOMPARE(outcome.status, ExportOutcome::WriteFailed);
    QVERIFY2(outcome.sentence().contains(QLatin1String("in use by another program")),
             qPrintable(outcome.sentence()));
    QCOMPARE(TestSupport::readFile(site.report()), kOld);
    QCOMPARE(site.strays(site.out(), {"DLV_UsageReport.pdf"}), QStringList());

    // Let go, the same export replaces it.
    const ExportOutcome again = site.run(request);
    QVERIFY2(again.succeeded(), qPrintable(again.sentence()));
    QVERIFY(TestSupport::readFile(site.report()).startsWith("%PDF"));
}

void TestWindowsFiles::pathSpellings_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::newRow("backslashes") << "native";
    QTest::newRow("lower-case drive") << "lower drive";
    QTest::newRow("mixed separators") << "mixed";
    QTest::newRow("trailing backslash") << "trailing";
    QTest::newRow("extended-length prefix") << "extended";
}

void TestWindowsFiles::pathSpellings()
{
    QFETCH(QString, spelling);
    const ExportSite site;
    const QString native = QDir::toNativeSeparators(site.out());
    QVERIFY(native.size() > 2 && native.at(1) == QLatin1Char(':'));
    QString folder = native;
    if (spelling == QLatin1String("lower drive"))
        folder[0] = folder.at(0).toLower();
    else if (spelling == QLatin1String("mixed"))
        folder = native.left(3) + site.out().mid(3);
    else if (spelling == QLatin1String("trailing"))
        folder = native + QLatin1Char('\\');
    else if (spelling == QLatin1String("extended"))
        folder = QStringLiteral("\\\\?\\") + native;
    ExportRequest request;
    request.folder = folder;
    request.csvPath = folder + QStringLiteral("\\usage.csv");
    const ExportOutcome outcome = site.run(request);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.sentence()));
    QVERIFY(TestSupport::readFile(site.report()).startsWith("%PDF"));
    const QByteArray csv = TestSupport::readFile(site.out() + "/usage.csv");
    QVERIFY2(csv.contains("Product type,Username,"), csv.left(200).constData());
    // Said as Windows says paths, whatever the spelling given.
    QVERIFY2(!outcome.sentence().contains(QLatin1Char('/')), qPrintable(outcome.sentence()));
    QCOMPARE(site.strays(site.out(), {"DLV_UsageReport.pdf", "usage.csv"}), QStringList());
}

void TestWindowsFiles::refusedNames_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("csv");
    QTest::newRow("console as the CSV") << ""
                                        << "CON";
    QTest::newRow("device with an extension") << ""
                                              << "nul.csv";
    QTest::newRow("a stream of another file") << ""
                                              << "usage.csv:hidden";
    QTest::newRow("trailing dot") << ""
                                  << "usage.csv.";
    QTest::newRow("trailing blank") << ""
                                    << "usage.csv ";
    QTest::newRow("export folder with a trailing dot") << "out."
                                                       << "";
    QTest::newRow("export folder with a trailing blank") << "out "
                                                         << "";
}

// A refused name is said so, and nothing at all is written: no device, no hidden stream, no
// file under the name Windows would have made of it.
void TestWindowsFiles::refusedNames()
{
    QFETCH(QString, folder);
    QFETCH(QString, csv);
    const ExportSite site;
    QVERIFY(TestSupport::writeFile(site.out() + "/usage.csv", kOld));
    ExportRequest request;
    if (!folder.isEmpty())
        request.folder = site.path(folder);
    if (!csv.isEmpty())
        request.csvPath = site.out() + "/" + csv;
    const ExportOutcome outcome = site.run(request);
    QCOMPARE(outcome.status, ExportOutcome::WriteFailed);
    QVERIFY2(outcome.sentence().contains(QLatin1String("Windows does not allow the name")),
             qPrintable(outcome.sentence()));
    QCOMPARE(site.strays(site.out(), {"usage.csv"}), QStringList());
    QCOMPARE(TestSupport::readFile(site.out() + "/usage.csv"), kOld);
    QVERIFY(!QFileInfo::exists(site.report()));
}

// Windows drops a trailing dot of a folder name, so the folder of "Acme, Inc." is "Acme, Inc":
// the configuration's name finds it, and the answers are those of the same log elsewhere.
void TestWindowsFiles::trailingDotInTheConfiguration()
{
    const ExportSite site;
    ExportRequest request;
    request.report = false;
    request.csvPath = site.path("plain.csv");
    const ExportOutcome plain = site.run(request);
    QVERIFY2(plain.succeeded(), qPrintable(plain.sentence()));

    QByteArray config = TestSupport::readFile(site.config());
    config.replace("[D]\nCompany=P\n", "[D]\nCompany=Acme, Inc.\n");
    QVERIFY(TestSupport::writeFile(site.config(), config));
    QVERIFY(TestSupport::writeFile(site.path("public/Acme, Inc/DLV/x64/usage.csv"),
                                   TestSupport::readFile(site.dlvLogPath())));
    QVERIFY(QFile::remove(site.dlvLogPath()));
    request.csvPath = site.path("dotted.csv");
    const ExportOutcome dotted = site.run(request);
    QVERIFY2(dotted.succeeded(), qPrintable(dotted.sentence()));
    QVERIFY2(dotted.missingLocations.isEmpty(), qPrintable(dotted.sentence()));
    QCOMPARE(TestSupport::readFile(site.path("dotted.csv")),
             TestSupport::readFile(site.path("plain.csv")));
}

// Built without a PostgreSQL client: the message says what does work.
void TestWindowsFiles::serverArchiveSaysFilesOnly()
{
    ArchiveConnection connection;
    QVERIFY(!connection.open(QStringLiteral("postgresql://localhost/usage"), false));
    QCOMPARE(connection.failure(), ArchiveConnection::Failure::Unavailable);
    QVERIFY2(connection.errorText().contains(QLatin1String("SQLite files only")),
             qPrintable(connection.errorText()));
}

QTEST_MAIN(TestWindowsFiles)
#include "tst_windowsfiles.moc"
