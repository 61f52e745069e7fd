#include "archiveconnection.h"

#include "archivefile.h"
#include "archiveschema.h"
#include "archiveurl.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString kFormatName = QStringLiteral("PlinthraUsageArchive");
// An arbitrary number that every copy of this program takes as its schema lock on a server.
constexpr qint64 kSchemaLockKey = 0x506c696e74687261;

QAtomicInt connectionCounter;

// Damage to the file is the archive being unusable, whatever statement met it.
bool isDamage(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("11") || code == QLatin1String("26") ||
           error.text().contains(QLatin1String("malformed"), Qt::CaseInsensitive);
}

} // namespace

ArchiveConnection::ArchiveConnection()
    : m_connection(
          QStringLiteral("plinthra-archive-%1").arg(connectionCounter.fetchAndAddOrdered(1)))
{
}

ArchiveConnection::~ArchiveConnection()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool ArchiveConnection::isServerUrl(const QString &target)
{
    return target.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString ArchiveConnection::errorWords(const QSqlError &error)
{
    const QString engine = error.databaseText().simplified();
    return engine.isEmpty() ? error.text().simplified() : engine;
}

bool ArchiveConnection::open(const QString &target, bool create)
{
    m_failure = Failure::None;
    m_errorText.clear();
    m_notices.clear();
    m_server = isServerUrl(target);
    if (!(m_server ? openServer(target) : openFile(target, create)))
        return false;
    return prepareSchema(create);
}

QSqlDatabase ArchiveConnection::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool ArchiveConnection::isOpen() const
{
    return QSqlDatabase::contains(m_connection) &&
           QSqlDatabase::database(m_connection, false).isOpen();
}

bool ArchiveConnection::openFile(const QString &path, bool create)
{
    m_target = path;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(Failure::Unavailable,
                    QStringLiteral("SQLite support (the Qt SQL driver QSQLITE) is not installed."));
    m_file = std::make_unique<ArchiveFile>();
    if (!m_file->open(path, create))
        return fail(Failure::Unavailable, m_file->error());
    m_readOnly = m_file->isReadOnly();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_file->sqliteName());
    // Another machine's ingest holds the file for seconds at most; wait rather than fail.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=120000;QSQLITE_OPEN_URI");
    if (m_readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open())
        return fail(Failure::Unavailable, QStringLiteral("Could not open the archive %1: %2")
                                              .arg(path, errorWords(db.lastError())));
    // A folder on the way renamed between our open and SQLite's would have led it elsewhere.
    if (!m_file->isOpenedElsewhere()) {
        db.close();
        return fail(Failure::Unavailable,
                    QStringLiteral("The archive %1 was moved while it was being opened; it was "
                                   "left as it is.")
                        .arg(path));
    }
    if (!fileIsWhole(db)) {
        db.close();
        return fail(Failure::Unavailable,
                    QStringLiteral("The archive %1 is damaged (the file is shorter than the "
                                   "archive it holds); it was left as it is.")
                        .arg(path));
    }
    // An ingest touches the indexes of a million sessions; SQLite's default 2 MB of cache
    // would read their pages again and again.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -32768"));
    return true;
}

// A file cut short reads as holding less: its pages as SQLite recorded them must be there. Both
// are looked at under one read lock, since another machine's commit grows the file between two
// looks; what cannot be told is left to SQLite's own reads.
bool ArchiveConnection::fileIsWhole(const QSqlDatabase &db) const
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN")))
        return true;
    qint64 pages = -1;
    qint64 pageSize = -1;
    if (query.exec(QStringLiteral("PRAGMA page_count")) && query.next())
        pages = query.value(0).toLongLong();
    if (query.exec(QStringLiteral("PRAGMA page_size")) && query.next())
        pageSize = query.value(0).toLongLong();
    const qint64 fileSize = m_file->size();
    query.finish();
    query.exec(QStringLiteral("COMMIT"));
    return pages < 0 || pageSize < 0 || fileSize < 0 || pages * pageSize <= fileSize;
}

QString ArchiveConnection::serverUnavailable()
{
#ifdef Q_OS_WIN
    // Built without a PostgreSQL client library: say what does work rather than what is missing.
    return QStringLiteral("This Windows build keeps archives in SQLite files only: PostgreSQL "
                          "archives need the Linux build. Give --archive a file name instead.");
#else
    return QStringLiteral("PostgreSQL support (the Qt SQL driver QPSQL) is not installed.");
#endif
}

bool ArchiveConnection::openServer(const QString &text)
{
    const ArchiveUrl url(text);
    if (!url.isValid())
        return fail(Failure::Unavailable, url.error());
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return fail(Failure::Unavailable, serverUnavailable());
    m_target = url.display();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    db.setHostName(url.host());
    db.setPort(url.port());
    db.setUserName(url.user());
    db.setDatabaseName(url.database());
    // Without a password here, libpq takes PGPASSWORD or the password file itself.
    db.setConnectOptions(url.options());
    if (!db.open())
        return fail(Failure::Unavailable, QStringLiteral("Could not connect to the archive %1: %2")
                                              .arg(m_target, errorWords(db.lastError())));
    // The server's warnings (one as it shuts down under an ingest) would reach standard error
    // through the client library, beside the one line that says what happened.
    QSqlQuery(db).exec(QStringLiteral("SET client_min_messages TO error"));
    return true;
}

int ArchiveConnection::storedVersion(bool *isArchive)
{
    *isArchive = false;
    QSqlQuery tables(QSqlDatabase::database(m_connection, false));
    tables.setForwardOnly(true);
    if (!tables.exec(m_server ? QStringLiteral("SELECT table_name FROM information_schema.tables "
                                               "WHERE table_schema = current_schema()")
                              : QStringLiteral("SELECT name FROM sqlite_master"))) {
        fail(Failure::Unavailable, QStringLiteral("%1 is not a usage archive, or it is damaged: %2")
                                       .arg(m_target, errorWords(tables.lastError())));
        return -1;
    }
    QStringList names;
    while (tables.next())
        names << tables.value(0).toString();
    if (tables.lastError().isValid()) {
        fail(Failure::Unavailable,
             QStringLiteral("%1 is damaged: %2").arg(m_target, errorWords(tables.lastError())));
        return -1;
    }
    if (names.isEmpty()) {
        *isArchive = true;
        return 0;
    }
    QSqlQuery info(QSqlDatabase::database(m_connection, false));
    QString format;
    int version = -1;
    if (!names.contains(QLatin1String("archive_info")))
        return version;
    // An archive whose own table cannot be read (damage, a server's refusal) is an archive
    // that cannot be used, not something other than an archive.
    if (!info.exec(QStringLiteral("SELECT name, value FROM archive_info"))) {
        fail(Failure::Unavailable, QStringLiteral("Could not read the archive %1: %2")
                                       .arg(m_target, errorWords(info.lastError())));
        return -1;
    }
    while (info.next()) {
        if (info.value(0).toString() == QLatin1String("format"))
            format = info.value(1).toString();
        else if (info.value(0).toString() == QLatin1String("schema_version"))
            version = info.value(1).toString().toInt();
    }
    if (info.lastError().isValid()) {
        fail(Failure::Unavailable,
             QStringLiteral("%1 is damaged: %2").arg(m_target, errorWords(info.lastError())));
        return -1;
    }
    *isArchive = format == kFormatName && version > 0;
    return version;
}

bool ArchiveConnection::prepareSchema(bool create)
{
    bool isArchive = false;
    int version = storedVersion(&isArchive);
    if (version < 0 && m_failure != Failure::None)
        return false;
    if (!isArchive)
        return fail(Failure::Unavailable,
                    QStringLiteral("%1 holds something other than a usage archive; it was left "
                                   "as it is.")
                        .arg(m_target));
    if (version > ArchiveSchema::Version)
        return fail(Failure::Unavailable,
                    QStringLiteral("The archive %1 was written by a newer version of this program "
                                   "(archive version %2, this program knows up to %3); it was "
                                   "left as it is. Update this program to use it.")
                        .arg(m_target)
                        .arg(version)
                        .arg(ArchiveSchema::Version));
    if (version == ArchiveSchema::Version)
        return true;
    if (version == 0 && !create)
        return fail(Failure::Unavailable, QStringLiteral("%1 holds no archive yet.").arg(m_target));
    if (m_readOnly)
        return fail(Failure::Unavailable,
                    QStringLiteral("The archive %1 is read-only and needs to be brought up to "
                                   "version %2 first.")
                        .arg(m_target)
                        .arg(ArchiveSchema::Version));
    // Two machines may meet an empty archive at once: the lock lets one create it, and the
    // other then finds it made.
    if (!begin())
        return false;
    QSqlQuery lock(QSqlDatabase::database(m_connection, false));
    if (m_server) {
        lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        lock.addBindValue(kSchemaLockKey);
        if (!exec(lock, Failure::Unavailable, QStringLiteral("Could not lock the archive")))
            return finish(false);
    }
    version = storedVersion(&isArchive);
    if (!isArchive || version > ArchiveSchema::Version) {
        finish(false);
        return prepareSchema(create);
    }
    if (finish(createOrMigrate(version))) {
        // A file truncated to nothing looks like one made for a new archive: say which it was.
        if (version == 0 && m_file && m_file->wasEmpty())
            m_notices << QStringLiteral("the archive file was empty; a new archive was started");
        return true;
    }
    m_failure = Failure::Unavailable;
    return false;
}

bool ArchiveConnection::createOrMigrate(int fromVersion)
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QString error;
    if (!ArchiveSchema::migrate(db, m_server, fromVersion, &error))
        return fail(Failure::Unavailable, QStringLiteral("Could not bring the archive %1 to "
                                                         "version %2: %3")
                                              .arg(m_target)
                                              .arg(ArchiveSchema::Version)
                                              .arg(error));
    QSqlQuery set(db);
    set.prepare(QStringLiteral("INSERT INTO archive_info (name, value) VALUES (?, ?) "
                               "ON CONFLICT (name) DO UPDATE SET value = excluded.value"));
    for (const auto &entry :
         {qMakePair(QStringLiteral("format"), kFormatName),
          qMakePair(QStringLiteral("schema_version"), QString::number(ArchiveSchema::Version))}) {
        set.bindValue(0, entry.first);
        set.bindValue(1, entry.second);
        if (!exec(set, Failure::Unavailable, QStringLiteral("Could not set the archive version")))
            return false;
    }
    return true;
}

bool ArchiveConnection::begin()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (m_server) {
        if (db.transaction())
            return true;
        return fail(Failure::WriteFailed, QStringLiteral("Could not start a transaction in %1: %2")
                                              .arg(m_target, errorWords(db.lastError())));
    }
    // IMMEDIATE takes the write lock now: two deferred writers would each read, then find the
    // other in the way with no wait possible.
    QSqlQuery query(db);
    query.prepare(QStringLiteral("BEGIN IMMEDIATE"));
    return exec(query, Failure::WriteFailed, QStringLiteral("Could not start a transaction"));
}

bool ArchiveConnection::finish(bool ok)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (ok && db.commit())
        return true;
    if (ok)
        fail(Failure::WriteFailed,
             QStringLiteral("Could not complete the change to %1, so nothing of it was kept: %2")
                 .arg(m_target, errorWords(db.lastError())));
    db.rollback();
    return false;
}

bool ArchiveConnection::exec(QSqlQuery &query, Failure failure, const QString &what)
{
    if (query.exec())
        return true;
    return failed(query, failure, what);
}

bool ArchiveConnection::failed(const QSqlQuery &query, Failure failure, const QString &what)
{
    const QSqlError error = query.lastError();
    return fail(isDamage(error) ? Failure::Unavailable : failure,
                QStringLiteral("%1 (%2): %3").arg(what, m_target, errorWords(error)));
}

bool ArchiveConnection::fail(Failure failure, const QString &text)
{
    m_failure = failure;
    m_errorText = text;
    return false;
}
