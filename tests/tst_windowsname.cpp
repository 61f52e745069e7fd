/*
 * Checks, as plain string work with no Windows call, which paths WindowsName::problem refuses and
 * how WindowsName::withoutLongPathPrefix strips the long-path prefix. Each data function lists
 * paths with the expected answer, and its test slot fetches one row and checks it. problem must
 * return empty for an allowed path, or a sentence beginning "Windows does not allow" that quotes
 * the refused component. withoutLongPathPrefix must return exactly the expected path.
 */
#include "windowsname.h"

#include <QtTest>

// The names Windows refuses or reads otherwise, as plain text: the same rule on every platform.
class TestWindowsName : public QObject
{
    Q_OBJECT

private slots:
    void problem_data();
    void problem();
    void withoutLongPathPrefix_data();
    void withoutLongPathPrefix();
};

void TestWindowsName::problem_data()
{
    QTest::addColumn<QString>("path");
    // The component named in the answer; empty when the path is allowed.
    QTest::addColumn<QString>("refused");

    QTest::newRow("plain") << "C:\\Reports\\DLV_UsageReport.pdf"
                           << "";
    QTest::newRow("forward slashes") << "C:/Reports/usage.csv"
                                     << "";
    QTest::newRow("relative with dots") << "..\\out\\.\\usage.csv"
                                        << "";
    QTest::newRow("trailing separator") << "D:\\Reports\\"
                                        << "";
    // The "?" of the long-path prefix, and further down the "$" of a share name, are not taken as
    // refused characters.
    QTest::newRow("long-path prefix") << "\\\\?\\C:\\Reports\\usage.csv"
                                      << "";
    QTest::newRow("share") << "\\\\server\\team$\\usage.csv"
                           << "";
    QTest::newRow("long-path share") << "\\\\?\\UNC\\server\\team\\usage.csv"
                                     << "";
    QTest::newRow("console") << "C:\\Reports\\CON"
                             << "CON";
    QTest::newRow("device with extension") << "C:\\Reports\\nul.csv"
                                           << "nul.csv";
    // Device names are refused as folder components too, not only as the last part.
    QTest::newRow("port as folder") << "C:\\COM1\\usage.csv"
                                    << "COM1";
    // With no drive or folder the whole path is the component; neither lower case nor a blank
    // before the extension keeps it from being refused as a device name.
    QTest::newRow("printer with blank") << "lpt9 .txt"
                                        << "lpt9 .txt";
    // Neither COM0 nor COM10 is refused, so this path is allowed.
    QTest::newRow("not a port") << "C:\\COM0\\COM10.csv"
                                << "";
    QTest::newRow("device name inside a name") << "C:\\CONSOLE\\auxiliary.csv"
                                               << "";
    // A trailing dot on a folder name is refused, and the quoted component keeps the dot.
    QTest::newRow("trailing dot") << "C:\\Acme, Inc.\\usage.csv"
                                  << "Acme, Inc.";
    QTest::newRow("trailing blank") << "C:\\Reports \\usage.csv"
                                    << "Reports ";
    // A colon after the first component names a stream, so the whole last component is quoted.
    QTest::newRow("stream") << "C:\\Reports\\usage.csv:hidden"
                            << "usage.csv:hidden";
    // A drive letter with its colon is allowed only as the first component.
    QTest::newRow("drive letter not first") << "C:\\out\\D:\\usage.csv"
                                            << "D:";
    QTest::newRow("wildcard") << "C:\\Reports\\usage*.csv"
                              << "usage*.csv";
    // The tab is the refused character here, and the quoted component keeps it raw.
    QTest::newRow("control character") << QString("C:\\Reports\\a\tb.csv") << "a\tb.csv";
    // The device prefix does not make a device name allowed.
    QTest::newRow("device through the device prefix") << "\\\\.\\COM1"
                                                      << "COM1";
}

void TestWindowsName::problem()
{
    QFETCH(QString, path);
    QFETCH(QString, refused);
    const QString why = WindowsName::problem(path);
    if (refused.isEmpty()) {
        QVERIFY2(why.isEmpty(), qPrintable(why));
    } else {
        // The component must appear inside double quotes, not merely somewhere in the text.
        QVERIFY2(why.contains(QStringLiteral("\"%1\"").arg(refused)), qPrintable(why));
        QVERIFY2(why.startsWith(QLatin1String("Windows does not allow")), qPrintable(why));
    }
}

void TestWindowsName::withoutLongPathPrefix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("plain");
    QTest::newRow("drive") << "\\\\?\\C:\\Reports\\usage.csv"
                           << "C:\\Reports\\usage.csv";
    // The prefix may be spelt with forward slashes; the rest keeps its slashes and its lower-case
    // drive.
    QTest::newRow("drive, forward slashes") << "//?/c:/Reports"
                                            << "c:/Reports";
    // The UNC form turns back into the usual share form with two leading backslashes.
    QTest::newRow("share") << "\\\\?\\UNC\\server\\team\\usage.csv"
                           << "\\\\server\\team\\usage.csv";
    QTest::newRow("share, lower case") << "\\\\?\\unc\\server\\team"
                                       << "\\\\server\\team";
    QTest::newRow("no prefix") << "C:\\Reports"
                               << "C:\\Reports";
    QTest::newRow("plain share") << "\\\\server\\team"
                                 << "\\\\server\\team";
    // Only a prefix before a drive or UNC is removed: device paths and volume names stay as given.
    QTest::newRow("device prefix kept") << "\\\\.\\COM1"
                                        << "\\\\.\\COM1";
    QTest::newRow("volume name kept") << "\\\\?\\Volume{1234}\\x"
                                      << "\\\\?\\Volume{1234}\\x";
    // The prefix with nothing after it comes back unchanged rather than emptied.
    QTest::newRow("prefix alone") << "\\\\?\\"
                                  << "\\\\?\\";
    QTest::newRow("empty") << ""
                           << "";
}

void TestWindowsName::withoutLongPathPrefix()
{
    QFETCH(QString, path);
    QFETCH(QString, plain);
    QCOMPARE(WindowsName::withoutLongPathPrefix(path), plain);
}

QTEST_APPLESS_MAIN(TestWindowsName)
#include "tst_windowsname.moc"
