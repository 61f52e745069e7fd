#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include "datetimecodec.h"
#include "localtimezone.h"
#include "usagetable.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Small helpers shared by the test executables.
class TestSupport
{
public:
    // A byte literal that may hold NUL bytes.
    template <int N> static QByteArray bytes(const char (&literal)[N])
    {
        return QByteArray(literal, N - 1);
    }
    // Deterministic binary junk: the same bytes for the same seed on every run.
    static QByteArray junk(int size, quint32 seed);
    // One text per row, so a whole table compares in one go and a failure shows every row.
    static QStringList describe(const UsageTable &table);

    // The folder of the checked-in fixtures.
    static QString dataPath(const QString &name = QString());
    // Writes bytes to a file, creating missing folders; false on failure.
    static bool writeFile(const QString &path, const QByteArray &bytes);
    static QByteArray readFile(const QString &path);
    // The name a program of the Linux side knows the file by: under Wine its Unix path,
    // elsewhere path itself.
    static QString hostPath(const QString &path);
    // Makes a FIFO private to this account; always false on Windows, which has none.
    static bool makeFifo(const QString &path);
    // The date-time codec's parse of a whole text.
    static QDateTime parsed(const DateTimeCodec &codec, const QString &text)
    {
        return codec.parse(text.constData(), text.size());
    }
    // The zone a run of the date-time tests was started in: PLINTHRA_TEST_ZONE, else TZ, which
    // the Windows programs drop at start.
    static QByteArray askedZone();
    // Starts program with arguments and waits until it runs. Under Wine a start now and then
    // fails inside Wine itself ("Process failed to start: Internal error.") with nothing wrong
    // with the program; such a start is tried again a few times. A program whose start failed
    // never ran, so nothing it does is done twice.
    static bool startProcess(QProcess *process, const QString &program,
                             const QStringList &arguments);
};

// A test of local times runs as the programs do, with the zone settled before the application
// exists (QTEST_GUILESS_MAIN otherwise).
#define PLINTHRA_ZONED_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        LocalTimeZone::pin();                                                                      \
        QCoreApplication app(argc, argv);                                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

#endif // TESTSUPPORT_H
