/*
 * Checks how the PRX, CSV and ZQF readers treat the location given to readLocation. A regular
 * file, or a folder for ZQF, is read, and a missing path or dangling link is Missing. FIFOs,
 * devices, /proc and /sys files, a folder given as a file and a file given as a folder are
 * Unreadable, with an empty table. makeLocation builds each kind in a fresh folder under m_dir,
 * and readerNamed picks the reader. Each small log must give the two rows of kExpectedRows. In a
 * ZQF folder, files that are not regular are listed in unreadableFiles while the regular one is
 * read.
 */
#include "filereaderbycsv.h"
#include "prxfilereader.h"
#include "testsupport.h"
#include "zqffilereader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Declared so that Status can be a QTest data column and read with QFETCH.
Q_DECLARE_METATYPE(LocationRead::Status)

namespace {

// One use: a start line, a set User line naming the user, unit and product type, and an end line
// an hour later.
const QByteArray kPrxLog =
    "2024-03-05 08:00:00 1.1[I][U][1][F] PRXUIPluginFacade::onStartup enter\n"
    "2024-03-05 08:00:01 1.1[I][U][1][F] set User "
    "{\"email\":\"anna\",\"dognum\":\"D1\",\"productType\":\"Pro\"}\n"
    "2024-03-05 09:00:00 1.1[I][U][1][F] PRXUIPluginFacade::~PRXUIPluginFacade enter\n";
const QByteArray kCsvLog = "anna,D1,Pro,2024-03-05 08:00,2024-03-05 09:00\n";
const QByteArray kZqfLog = "2024-03-05 08:00:00.000 userName=anna,productType=Pro\n"
                           "2024-03-05 08:00:01.000 dogNum isD1\n"
                           "2024-03-05 09:00:00.000 Application run end\n";

// Any name other than PRX or CSV gives the ZQF reader.
std::unique_ptr<IFileReader> readerNamed(const QString &name)
{
    if (name == QLatin1String("PRX"))
        return std::make_unique<PrxFileReader>();
    if (name == QLatin1String("CSV"))
        return std::make_unique<FileReaderByCSV>();
    return std::make_unique<ZqfFileReader>();
}

// What every reader gives for its small log above.
const QStringList kExpectedRows{QStringLiteral("Pro: anna|D1|2024-03-05|08:00:00|In"),
                                QStringLiteral("Pro: anna|D1|2024-03-05|09:00:00|Out")};

#ifdef Q_OS_WIN
// FIFOs, devices, the kernel's made-up files and symbolic links, which Windows has not.
bool isPosixOnly(const QString &kind)
{
    // Only the regular file, missing and folder kinds can be made on Windows; every other kind
    // returns true and is skipped there.
    return kind != QLatin1String("regular file") && kind != QLatin1String("missing") &&
           kind != QLatin1String("folder");
}
#endif

} // namespace

class TestLocationRead : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so every case folder sits under one temporary folder.
    QTemporaryDir m_dir;
    // Numbers the case folders so that each call gets a new, empty one.
    int m_counter = 0;

    // A new folder holding what the case names under the name "log".
    QString makeLocation(const QString &kind, const QByteArray &content)
    {
        const QString folder = m_dir.filePath(QStringLiteral("case%1").arg(++m_counter));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/log");
        // "missing" matches no branch, so the path is returned with nothing made there.
        if (kind == QLatin1String("regular file"))
            TestSupport::writeFile(path, content);
        else if (kind == QLatin1String("FIFO"))
            TestSupport::makeFifo(path);
        else if (kind == QLatin1String("link to a FIFO")) {
            TestSupport::makeFifo(folder + QStringLiteral("/fifo"));
            QFile::link(folder + QStringLiteral("/fifo"), path);
        } else if (kind.startsWith(QLatin1String("link to /")))
            QFile::link(kind.mid(8), path);
        else if (kind == QLatin1String("folder"))
            QDir().mkpath(path);
        else if (kind == QLatin1String("dangling link"))
            QFile::link(folder + QStringLiteral("/gone"), path);
        return path;
    }

private slots:
    void fileLocations_data();
    void fileLocations();
    void folderLocations_data();
    void folderLocations();
    void folderFilesThatAreNotRegularAreSkipped();
};

void TestLocationRead::fileLocations_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<LocationRead::Status>("status");
    using S = LocationRead::Status;
    // Every kind is tried with both file readers; all kinds after the first three expect
    // Unreadable.
    for (const QString &reader : {QStringLiteral("PRX"), QStringLiteral("CSV")}) {
        const QByteArray name = reader.toUtf8();
        QTest::addRow("%s, regular file", name.constData()) << reader << "regular file" << S::Read;
        QTest::addRow("%s, missing", name.constData()) << reader << "missing" << S::Missing;
        QTest::addRow("%s, dangling link", name.constData())
            << reader << "dangling link" << S::Missing;
        for (const char *kind :
             {"FIFO", "link to a FIFO", "link to /dev/zero", "link to /dev/urandom",
              "link to /dev/null", "folder", "link to /proc/self/status",
              "link to /sys/kernel/mm/transparent_hugepage/enabled"}) {
            QTest::addRow("%s, %s", name.constData(), kind) << reader << kind << S::Unreadable;
        }
    }
}

// A FIFO or an endless device used to hang the export; each is now refused as unreadable
// before a byte is read, and told apart from a location that is not there.
void TestLocationRead::fileLocations()
{
    QFETCH(QString, reader);
    QFETCH(QString, kind);
    QFETCH(LocationRead::Status, status);
#ifdef Q_OS_WIN
    if (isPosixOnly(kind))
        QSKIP("FIFOs, devices, /proc and symbolic links are POSIX");
#endif
    const QString path = makeLocation(kind, reader == QLatin1String("PRX") ? kPrxLog : kCsvLog);
    const LocationRead result = readerNamed(reader)->readLocation(path);
    QCOMPARE(result.status, status);
    // For a single file, unreadableFiles stays empty even when the file is refused; the refusal
    // shows in the status alone.
    QVERIFY(result.unreadableFiles.isEmpty());
    if (status == LocationRead::Status::Read)
        QCOMPARE(TestSupport::describe(result.table), kExpectedRows);
    else
        QVERIFY(result.table.isEmpty());
    // read on the same path, through a fresh reader, must give the same table as readLocation,
    // empty when the location was refused.
    QCOMPARE(TestSupport::describe(readerNamed(reader)->read(path)),
             TestSupport::describe(result.table));
}

void TestLocationRead::folderLocations_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<LocationRead::Status>("status");
    using S = LocationRead::Status;
    QTest::newRow("missing") << "missing" << S::Missing;
    QTest::newRow("dangling link") << "dangling link" << S::Missing;
    // An empty folder counts as read with no rows, while a regular file where a folder is expected
    // is Unreadable.
    QTest::newRow("empty folder") << "folder" << S::Read;
    QTest::newRow("a file, not a folder") << "regular file" << S::Unreadable;
    QTest::newRow("FIFO") << "FIFO" << S::Unreadable;
    QTest::newRow("link to /dev/zero") << "link to /dev/zero" << S::Unreadable;
}

void TestLocationRead::folderLocations()
{
    QFETCH(QString, kind);
    QFETCH(LocationRead::Status, status);
#ifdef Q_OS_WIN
    if (isPosixOnly(kind))
        QSKIP("FIFOs, devices, /proc and symbolic links are POSIX");
#endif
    const QString path = makeLocation(kind, kZqfLog);
    const LocationRead result = ZqfFileReader().readLocation(path);
    QCOMPARE(result.status, status);
    // None of these folder cases holds a log file the reader takes, so every status comes with an
    // empty table.
    QVERIFY(result.table.isEmpty());
}

void TestLocationRead::folderFilesThatAreNotRegularAreSkipped()
{
#ifdef Q_OS_WIN
    QSKIP("FIFOs, devices, /proc and symbolic links are POSIX");
#endif
    // makeLocation makes an empty folder named "log", and the files below are put inside it.
    const QString folder = makeLocation(QStringLiteral("folder"), QByteArray());
    QVERIFY(TestSupport::writeFile(folder + QStringLiteral("/Log1.log"), kZqfLog));
    QVERIFY(TestSupport::makeFifo(folder + QStringLiteral("/Log2.log")));
    QVERIFY(TestSupport::makeFifo(folder + QStringLiteral("/fifo")));
    QVERIFY(QFile::link(folder + QStringLiteral("/fifo"), folder + QStringLiteral("/Log3.log")));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/Log4.log")));
    QVERIFY(QFile::link(QStringLiteral("/dev/urandom"), folder + QStringLiteral("/Log5.log")));
    QVERIFY(QFile::link(folder + QStringLiteral("/gone"), folder + QStringLiteral("/Log6.log")));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/status"), folder + QStringLiteral("/Log7.log")));

    // Log1.log is the only regular file, so both expected rows come from it alone.
    const LocationRead result = ZqfFileReader().readLocation(folder);
    // The folder as a whole is Read even though five of its files were refused.
    QCOMPARE(result.status, LocationRead::Status::Read);
    QCOMPARE(TestSupport::describe(result.table), kExpectedRows);
    // The dangling link names nothing, so it is not reported.
    QCOMPARE(
        result.unreadableFiles,
        (QStringList{folder + QStringLiteral("/Log2.log"), folder + QStringLiteral("/Log3.log"),
                     folder + QStringLiteral("/Log4.log"), folder + QStringLiteral("/Log5.log"),
                     folder + QStringLiteral("/Log7.log")}));
}

QTEST_GUILESS_MAIN(TestLocationRead)
#include "tst_locationread.moc"
