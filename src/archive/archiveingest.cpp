/*
 * Writes one reading of usage sessions into the archive within a single transaction. run checks
 * that the archive is writable, begins, checks that an SQLite file is whole, settles the machine's
 * name and notes the highest session id. Then, for each location, it finds or adds a sources row,
 * notices any offset change, picks a zone id, and queues every session into an ArchiveBatch whose
 * conflict clause completes earlier readings. After the final flush, countSessions splits the
 * changed rows into added, completed and unchanged. Each failure ends with finish(false), after
 * the reason has been recorded on the connection. Rows of sources, zones and machine_ids are added
 * with ON CONFLICT DO NOTHING and then selected, so that ingests running at the same moment agree
 * on one row.
 */
#include "archiveingest.h"

#include "archivebatch.h"
#include "archiveconnection.h"
#include "archiveschema.h"
#include "archivetext.h"

#include <QHash>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>

#include <cstring>

namespace {

// The order here must match the order of the values in the Row that send builds.
const QStringList &sessionColumns()
{
    static const QStringList columns = {
        QStringLiteral("identity"),     QStringLiteral("source_id"),
        QStringLiteral("product_type"), QStringLiteral("ordinal"),
        QStringLiteral("user_name"),    QStringLiteral("dongle"),
        QStringLiteral("start_text"),   QStringLiteral("start_epoch"),
        QStringLiteral("start_offset"), QStringLiteral("end_text"),
        QStringLiteral("end_epoch"),    QStringLiteral("end_offset"),
        QStringLiteral("state"),        QStringLiteral("completeness"),
        QStringLiteral("zone_id")};
    return columns;
}

// A later, more complete reading of a session wins, whatever order two ingests commit in. Its
// start stays as first archived; a reading under another offset (the machine's zone changed)
// gives its end on the start's first offset, so that the session's length is its own. Its zone
// stays as first archived too, as the offsets it goes with.
const QString kCompleteSession = QStringLiteral(
    "ON CONFLICT (identity) DO UPDATE SET end_text = excluded.end_text, "
    "end_epoch = excluded.end_epoch + COALESCE(excluded.start_offset - sessions.start_offset, 0), "
    "end_offset = excluded.end_offset - COALESCE(excluded.start_offset - sessions.start_offset, "
    "0), "
    "state = excluded.state, completeness = excluded.completeness "
    "WHERE excluded.completeness > sessions.completeness");

} // namespace

// Only a reference is kept: the connection must outlive this object and stay open while run is
// called.
ArchiveIngest::ArchiveIngest(ArchiveConnection &archive) : m_archive(archive) {}

bool ArchiveIngest::run(const QString &machine, const QString &productCode,
                        const LocationSessions &locations)
{
    // Checked before begin, so that no transaction is opened on a file that cannot be written.
    if (m_archive.isReadOnly())
        return m_archive.fail(
            ArchiveConnection::Failure::WriteFailed,
            QStringLiteral("The archive file %1 is read-only; nothing was added to it.")
                .arg(m_archive.target()));
    if (!m_archive.begin())
        return false;
    // Runs inside the transaction just begun; a damaged file is rolled back untouched.
    if (!checkFile())
        return m_archive.finish(false);
    m_counts = Counts();
    // An empty result means no machine could be named (defaultMachine has recorded why), and the
    // transaction is rolled back.
    m_machine = machine.isEmpty() ? defaultMachine() : ArchiveText::storable(machine);
    if (m_machine.isEmpty())
        return m_archive.finish(false);
    // Sessions added take ids above every id there was (SQLite's next row id, a server's
    // sequence).
    QSqlQuery last(m_archive.database());
    // COALESCE gives 0 for an empty table, so every id that is added is greater than lastId.
    last.prepare(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM sessions"));
    if (!m_archive.exec(last, ArchiveConnection::Failure::WriteFailed,
                        QStringLiteral("Could not read the archive")) ||
        !last.next())
        return m_archive.finish(false);
    const qint64 lastId = last.value(0).toLongLong();
    QVector<qint64> sources;
    const QString code = ArchiveText::storable(productCode);
    const QSqlDatabase db = m_archive.database();
    // The engine's limit on bound values per statement; the batch splits its multi-row inserts so
    // that each one stays under it.
    const int limit = ArchiveBatch::maxBoundValues(db);
    ArchiveBatch sessions(db, QStringLiteral("sessions"), sessionColumns(), kCompleteSession,
                          limit);
    QString error;
    for (const auto &location : locations) {
        const QString place = ArchiveText::storable(location.first);
        const qint64 id = sourceId(m_machine, code, place);
        // sourceId returns -1 only after recording the failure on the connection.
        if (id < 0)
            return m_archive.finish(false);
        sources.append(id);
        // read counts every session of the reading, whether or not it is already archived.
        m_counts.read += location.second.sessionCount();
        noticeOffsetChange(code, place, location.second);
        QVariant zone;
        if (!zoneOf(location.second, &zone))
            return m_archive.finish(false);
        // send's error text is the engine's own, which writeFailed sorts into damage or a plain
        // write failure.
        if (!send(id, code, place, zone, location.second, &sessions, &error))
            return m_archive.finish(writeFailed(error));
    }
    // Sends the rows still queued; changed() then holds every row the batch inserted or updated.
    if (!sessions.flush(&error))
        return m_archive.finish(writeFailed(error));
    if (!countSessions(lastId, sources, sessions.changed()))
        return m_archive.finish(false);
    // The only commit: everything above is kept together or not at all.
    return m_archive.finish(true);
}

// Of the sessions changed, those with new ids were added and the rest completed. A server's
// ingest of the same location at the same moment may add some of these itself; each then
// counts them as its own.
bool ArchiveIngest::countSessions(qint64 lastId, const QVector<qint64> &sources, qint64 changed)
{
    // With no locations, nothing was read, and the counts stay zero.
    if (sources.isEmpty())
        return true;
    QStringList ids;
    for (const qint64 source : sources)
        ids << QString::number(source);
    QSqlQuery added(m_archive.database());
    // The source ids are integers read from the archive, so they are written straight into the IN
    // list; only lastId is bound.
    added.prepare(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE id > ? AND source_id IN (%1)")
                      .arg(ids.join(QLatin1Char(','))));
    added.bindValue(0, lastId);
    if (!m_archive.exec(added, ArchiveConnection::Failure::WriteFailed,
                        QStringLiteral("Could not count the sessions added")) ||
        !added.next())
        return false;
    m_counts.added = added.value(0).toLongLong();
    // For example, read 10, changed 7 and added 4 give completed 3 and unchanged 3; qMax keeps
    // either at 0 when another ingest's rows make added exceed changed.
    m_counts.completed = qMax<qint64>(changed - m_counts.added, 0);
    m_counts.unchanged = qMax<qint64>(m_counts.read - m_counts.added - m_counts.completed, 0);
    return true;
}

// An SQLite file is checked whole before anything is added to it, inside the ingest's
// transaction: a damaged one is left as it is rather than written into and made worse. About a
// second for a million sessions, once a night; a server checks its own pages.
bool ArchiveIngest::checkFile()
{
    // A server is not checked from here.
    if (m_archive.isServer())
        return true;
    QSqlQuery check(m_archive.database());
    check.prepare(QStringLiteral("PRAGMA quick_check"));
    // A check that cannot run counts as an archive that cannot be used, not as a write failure.
    if (!m_archive.exec(check, ArchiveConnection::Failure::Unavailable,
                        QStringLiteral("Could not check the archive")))
        return false;
    QStringList problems;
    while (check.next())
        problems << check.value(0).toString();
    // An error met while stepping through the results ends the check as a failure, whatever rows
    // were already read.
    if (check.lastError().isValid())
        return m_archive.failed(check, ArchiveConnection::Failure::Unavailable,
                                QStringLiteral("Could not check the archive"));
    // A whole file yields exactly one row, "ok"; otherwise the first problem reported goes into
    // the message.
    if (problems == QStringList{QStringLiteral("ok")})
        return true;
    return m_archive.fail(ArchiveConnection::Failure::Unavailable,
                          QStringLiteral("The archive %1 is damaged (%2); nothing was added to "
                                         "it.")
                              .arg(m_archive.target(), problems.value(0).simplified()));
}

bool ArchiveIngest::writeFailed(const QString &error)
{
    // SQLite reports a damaged file as "database disk image is malformed", so such text marks the
    // archive Unavailable rather than WriteFailed.
    return m_archive.fail(
        error.contains(QLatin1String("malformed"), Qt::CaseInsensitive)
            ? ArchiveConnection::Failure::Unavailable
            : ArchiveConnection::Failure::WriteFailed,
        QStringLiteral("Could not add to the archive, so nothing of this ingest was "
                       "kept: %1")
            .arg(error));
}

namespace {

QString offsetText(int seconds)
{
    // Seconds beyond whole minutes are dropped: -16200 gives 270 minutes and "-04:30", and 3600
    // gives "+01:00".
    const int minutes = qAbs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace {

// Calls visit with a few sessions spread over each type's list, with the type, until it returns
// false: enough to tell a reading's offsets without looking at each session.
template <typename Visit> void visitSample(const UsageSessions &sessions, Visit visit)
{
    constexpr int kSamples = 32;
    for (auto entry = sessions.sessions().cbegin(); entry != sessions.sessions().cend(); ++entry) {
        const UsageSessionList &list = entry.value();
        // A list of 100 gives step 3 and visits ordinals 0, 3, … 99, that is 34 sessions; lists
        // under 64 give step 1, which visits them all.
        const int step = qMax(1, int(list.size() / kSamples));
        for (int ordinal = 0; ordinal < list.size(); ordinal += step) {
            if (!visit(entry.key(), list.at(ordinal)))
                return;
        }
    }
}

} // namespace

QByteArray ArchiveIngest::sessionKey(const QString &productCode, const QString &location,
                                     const QString &type, const QString &user,
                                     const QString &dongle, const QVariant &startText) const
{
    // Uses m_machine, so run must have set it before any key is made.
    return ArchiveText::sessionKey(m_machine, productCode, location, type, user, dongle, startText);
}

void ArchiveIngest::noticeOffsetChange(const QString &productCode, const QString &location,
                                       const UsageSessions &sessions)
{
    QSqlQuery stored(m_archive.database());
    // Prepared once, then rebound and run for each sampled session.
    stored.prepare(QStringLiteral("SELECT start_offset FROM sessions WHERE identity = ?"));
    visitSample(sessions, [&](const QString &type, const UsageSession &session) {
        const ArchiveText::Stored start = ArchiveText::stored(session.start());
        // A start with no epoch has no offset to compare.
        if (start.epoch.isNull())
            return true;
        // Rank 0 stands for the first of any identical sessions, which is enough to find how the
        // earlier reading stored its offset.
        stored.bindValue(0, ArchiveText::identity(
                                ArchiveText::wallSeconds(start.epoch, start.offset),
                                sessionKey(productCode, location, ArchiveText::storable(type),
                                           ArchiveText::storable(session.userName()),
                                           ArchiveText::storable(session.dogNum()), start.text),
                                0));
        // A failed look is no reason to fail the ingest: the sessions go in either way.
        if (!stored.exec() || !stored.next() || stored.value(0).isNull() ||
            stored.value(0).toInt() == start.offset.toInt())
            return true;
        // Only the first mismatch found is noticed; returning false stops sampling, so each
        // location gives at most one notice.
        m_archive.notice(QStringLiteral("sessions of %1 were archived before at UTC offset %2, "
                                        "and are read now at %3: each was kept once, as first "
                                        "archived")
                             .arg(location, offsetText(stored.value(0).toInt()),
                                  offsetText(start.offset.toInt())));
        return false;
    });
}

bool ArchiveIngest::zoneOf(const UsageSessions &sessions, QVariant *zoneId)
{
    *zoneId = QVariant(QVariant::LongLong);
    // With no valid zone, fits is false from the start and the sampling stops after the first
    // session.
    bool fits = m_zone.isValid();
    visitSample(sessions, [&](const QString &, const UsageSession &session) {
        for (const QDateTime &moment : {session.start(), session.end()}) {
            const ArchiveText::Stored stored = ArchiveText::stored(moment);
            if (!stored.epoch.isNull())
                fits = fits && m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(
                                   stored.epoch.toLongLong(), Qt::UTC)) == stored.offset.toInt();
        }
        return fits;
    });
    if (!fits)
        return true;
    // The zone row is looked up once and the id is reused for every later location and run of this
    // object.
    if (m_zoneId.isNull() && !zoneRow(&m_zoneId))
        return false;
    *zoneId = m_zoneId;
    return true;
}

bool ArchiveIngest::zoneRow(QVariant *zoneId)
{
    const QSqlDatabase db = m_archive.database();
    const QString name = QString::fromUtf8(m_zone.id());
    QSqlQuery insert(db);
    // DO NOTHING leaves an existing row in place, so the select that follows finds that row,
    // whether it is old or was just added by another ingest.
    insert.prepare(QStringLiteral("INSERT INTO zones (name) VALUES (?) ON CONFLICT DO NOTHING"));
    insert.bindValue(0, name);
    QSqlQuery select(db);
    select.prepare(QStringLiteral("SELECT id FROM zones WHERE name = ?"));
    select.bindValue(0, name);
    const QString failedText = QStringLiteral("Could not add to the archive");
    if (!m_archive.exec(insert, ArchiveConnection::Failure::WriteFailed, failedText) ||
        !m_archive.exec(select, ArchiveConnection::Failure::WriteFailed, failedText))
        return false;
    // A row that is still missing after the insert is recorded as a write failure.
    if (!select.next())
        return m_archive.failed(select, ArchiveConnection::Failure::WriteFailed, failedText);
    *zoneId = select.value(0).toLongLong();
    return true;
}

QString ArchiveIngest::defaultMachine()
{
    // A new host name later must not make this machine's sessions new ones.
    const QString id = QString::fromLatin1(QSysInfo::machineUniqueId());
    const QString host = ArchiveText::storable(QSysInfo::machineHostName());
    // Without a unique id, the current host name is all there is to go by.
    if (id.isEmpty())
        return host;
    const QSqlDatabase db = m_archive.database();
    QSqlQuery insert(db);
    // The first host name stored for this id is kept, and later host names are ignored; the select
    // returns the stored one. On failure an empty name is returned, with the reason recorded.
    insert.prepare(QStringLiteral("INSERT INTO machine_ids (machine_id, machine) VALUES (?, ?) "
                                  "ON CONFLICT DO NOTHING"));
    insert.addBindValue(id);
    insert.addBindValue(host);
    QSqlQuery select(db);
    select.prepare(QStringLiteral("SELECT machine FROM machine_ids WHERE machine_id = ?"));
    select.addBindValue(id);
    const QString failedText = QStringLiteral("Could not add to the archive");
    if (!m_archive.exec(insert, ArchiveConnection::Failure::WriteFailed, failedText) ||
        !m_archive.exec(select, ArchiveConnection::Failure::WriteFailed, failedText))
        return QString();
    if (!select.next()) {
        m_archive.failed(select, ArchiveConnection::Failure::WriteFailed, failedText);
        return QString();
    }
    return select.value(0).toString();
}

qint64 ArchiveIngest::sourceId(const QString &machine, const QString &productCode,
                               const QString &location)
{
    const QSqlDatabase db = m_archive.database();
    // Sources are found by a digest of the machine, product code and location rather than by
    // comparing the three strings.
    const QByteArray digest = ArchiveText::sourceDigest(machine, productCode, location);
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO sources (machine, product_code, location, digest) "
                                  "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"));
    insert.bindValue(0, machine);
    insert.bindValue(1, productCode);
    insert.bindValue(2, location);
    insert.bindValue(3, digest);
    QSqlQuery select(db);
    select.prepare(QStringLiteral("SELECT id FROM sources WHERE digest = ?"));
    select.bindValue(0, digest);
    // The insert must run before the select, so that the select finds either the row just added or
    // the one already there.
    for (QSqlQuery *query : {&insert, &select}) {
        if (!m_archive.exec(*query, ArchiveConnection::Failure::WriteFailed,
                            QStringLiteral("Could not add to the archive")))
            return -1;
    }
    if (!select.next()) {
        m_archive.failed(select, ArchiveConnection::Failure::WriteFailed,
                         QStringLiteral("Could not add to the archive"));
        return -1;
    }
    return select.value(0).toLongLong();
}

namespace {

// Sessions identical in everything the identity holds are told apart by their rank within
// one reading of one location; ranks counts them by 64 bits of the first one's digest, which
// keeps a million sessions' counts small.
QByteArray rankedIdentity(const QVariant &epoch, const QByteArray &key, QHash<quint64, int> *ranks)
{
    // Bytes 8 to 15 of the rank-0 identity key the counter; the counters are reset for each
    // location, because send makes a new hash.
    const QByteArray first = ArchiveText::identity(epoch, key, 0);
    quint64 digest = 0;
    std::memcpy(&digest, first.constData() + 8, sizeof digest);
    int &seen = (*ranks)[digest];
    // The first call with a key returns the rank-0 identity and leaves seen at 1; the second
    // returns rank 1 and the third rank 2, in the order the sessions come.
    return seen++ == 0 ? first : ArchiveText::identity(epoch, key, seen - 1);
}

} // namespace

bool ArchiveIngest::send(qint64 sourceId, const QString &productCode, const QString &location,
                         const QVariant &zoneId, const UsageSessions &sessions,
                         ArchiveBatch *sessionRows, QString *error)
{
    // Ranks count within this location's reading only; each call starts afresh.
    QHash<quint64, int> ranks;
    for (auto entry = sessions.sessions().cbegin(); entry != sessions.sessions().cend(); ++entry) {
        const QString type = ArchiveText::storable(entry.key());
        const UsageSessionList &list = entry.value();
        for (int ordinal = 0; ordinal < list.size(); ++ordinal) {
            const UsageSession &session = list.at(ordinal);
            // An open session is stored with an empty end, whatever end() holds, so that a later
            // closed reading completes it.
            const bool isOpen = session.state() == UsageSession::Open;
            const QString user = ArchiveText::storable(session.userName());
            const QString dongle = ArchiveText::storable(session.dogNum());
            const ArchiveText::Stored start = ArchiveText::stored(session.start());
            const ArchiveText::Stored end =
                ArchiveText::stored(isOpen ? QDateTime() : session.end());
            const QByteArray key =
                sessionKey(productCode, location, type, user, dongle, start.text);
            // Identical sessions take ranks in list order, so that each gets its own identity and
            // none overwrites another.
            const QByteArray identity =
                rankedIdentity(ArchiveText::wallSeconds(start.epoch, start.offset), key, &ranks);
            const QString state = UsageSession::stateName(session.state());
            // Decides through kCompleteSession's WHERE whether this row replaces an earlier
            // reading of the same session.
            const int completeness = ArchiveSchema::completeness(state);
            const ArchiveBatch::Row row = {identity,     sourceId,     type,       ordinal,
                                           user,         dongle,       start.text, start.epoch,
                                           start.offset, end.text,     end.epoch,  end.offset,
                                           state,        completeness, zoneId};
            // add may send a full batch to the engine; its failure leaves the engine's words in
            // error.
            if (!sessionRows->add(row, error))
                return false;
        }
    }
    // The readers pair every end with its start; an end that closed no session is no session
    // to keep, but is not let go unsaid.
    int ends = 0;
    // Ends counted over every type's list make up a single notice, such as "3 ends of X closed no
    // session and was not archived".
    for (const UsageRecordList &list : sessions.unpairedEnds())
        ends += list.size();
    if (ends > 0)
        m_archive.notice(
            QStringLiteral("%1 of %2 closed no session and was not archived")
                .arg(ends == 1 ? QStringLiteral("1 end") : QStringLiteral("%1 ends").arg(ends),
                     location));
    return true;
}
