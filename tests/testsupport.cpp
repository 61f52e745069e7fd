/*
 * Shared helpers for the test programs: fixture paths, file writing and reading, mapping a path to
 * its Unix name under Wine, FIFO creation, a row-by-row text dump of a usage table, seeded junk
 * bytes, the time zone asked for a run, and a program start that is retried when it fails to
 * start. Each function stands alone, and none keeps state between calls.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

QString TestSupport::dataPath(const QString &name)
{
    const QString base = QStringLiteral(PLINTHRA_TEST_DATA);
    // An empty name gives the fixture folder itself, with no trailing slash.
    return name.isEmpty() ? base : base + QLatin1Char('/') + name;
}

bool TestSupport::writeFile(const QString &path, const QByteArray &bytes)
{
    // The folders are made first so that a file deep in a fresh temporary tree can be opened; if
    // they cannot be made, the open fails and false is returned.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write or a failed flush also counts as failure.
    return file.write(bytes) == bytes.size() && file.flush();
}

QByteArray TestSupport::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString TestSupport::hostPath(const QString &path)
{
#ifdef Q_OS_WIN
    // Wine's own call; on Windows itself there is no Linux side, and the path stays.
    using ToUnix = char *(CDECL *)(const wchar_t *);
    // Only Wine's kernel32 exports this call, so on real Windows the lookup gives null and the
    // path comes back unchanged.
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix)
        return path;
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    char *unixPath = toUnix(reinterpret_cast<const wchar_t *>(native.utf16()));
    if (!unixPath)
        return path;
    const QString result = QString::fromLocal8Bit(unixPath);
    // The buffer Wine returns lives on the process heap and is freed here, once it has been copied
    // into result.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
#else
    return path;
#endif
}

bool TestSupport::makeFifo(const QString &path)
{
#ifdef Q_OS_UNIX
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
#else
    Q_UNUSED(path)
    return false;
#endif
}

QStringList TestSupport::describe(const UsageTable &table)
{
    QStringList lines;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // A key with no rows still gets a line, so an empty group shows up in a comparison.
        if (it.value().isEmpty())
            lines << it.key() + QStringLiteral(": no rows");
        for (const UsageRecord &row : it.value()) {
            lines << QStringLiteral("%1: %2|%3|%4|%5|%6")
                         .arg(it.key(), row.userName(), row.dogNum(), row.dateText(),
                              row.timeText(), row.logAction());
        }
    }
    return lines;
}

QByteArray TestSupport::junk(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes) {
        // Linear congruential step; only the top byte is kept because the low bits repeat quickly.
        // From seed 0 the state becomes 1013904223 (0x3C6EF35F), so the first byte is 0x3C.
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return bytes;
}

QByteArray TestSupport::askedZone()
{
    const QByteArray asked = qgetenv("PLINTHRA_TEST_ZONE");
    // An empty PLINTHRA_TEST_ZONE counts as unset, and TZ is used instead.
    return asked.isEmpty() ? qgetenv("TZ") : asked;
}

bool TestSupport::startProcess(QProcess *process, const QString &program,
                               const QStringList &arguments)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        process->start(program, arguments);
        if (process->waitForStarted(60000))
            return true;
        // Only FailedToStart is retried, up to five times and 200 ms apart; a timeout or any other
        // error ends the attempts at once.
        if (process->error() != QProcess::FailedToStart)
            return false;
        qWarning("%s did not start (%s); starting it again", qPrintable(program),
                 qPrintable(process->errorString()));
        QThread::msleep(200);
    }
    return false;
}
