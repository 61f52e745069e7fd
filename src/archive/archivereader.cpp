#include "archivereader.h"

#include "archiveclocks.h"
#include "archiveconnection.h"
#include "archivetext.h"
#include "textpool.h"

#include <QPair>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace {

const QString kOpen = QStringLiteral("open");
const QString kIn = QStringLiteral("In");
const QString kOut = QStringLiteral("Out");
const QString kReadFailed = QStringLiteral("Could not read the archive");

// The epoch seconds to search between for moments dated in [from, to] on their own clocks. A
// date runs from 14 hours before its UTC midnight (UTC+14) to 12 hours after the next (UTC-12):
// a day of slack on each side of the UTC days covers every zone, whatever the zone of the
// machine that reports. The dates themselves are decided on the moments read, as they are for
// the logs.
QPair<qint64, qint64> epochBounds(const QDate &from, const QDate &to)
{
    const auto utcMidnight = [](const QDate &date) {
        return QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    };
    return qMakePair(
        from.isNull() ? std::numeric_limits<qint64>::min() / 2 : utcMidnight(from.addDays(-1)),
        to.isNull() ? std::numeric_limits<qint64>::max() / 2 : utcMidnight(to.addDays(2)));
}

} // namespace

ArchiveReader::ArchiveReader(ArchiveConnection &archive) : m_archive(archive) {}

bool ArchiveReader::load(const QString &productCode, const QDate &from, const QDate &to,
                         UsageSessions *sessions, UsageTable *rows)
{
    UsageSessions all;
    // One statement: one snapshot of the archive, whatever ingests commit meanwhile.
    if (!checkSources() || !readSessions(productCode, from, to, &all))
        return false;
    if (rows)
        rebuildRows(all, rows);
    *sessions = all.inDateRange(from, to);
    sessions->orderByStart();
    return true;
}

// Where a session was read from: its log location, its place in that reading, its row.
struct ArchiveReader::Placed
{
    qint64 source;
    qint64 ordinal;
    qint64 id;
    int index;

    bool operator<(const Placed &other) const
    {
        return std::tie(source, ordinal, id) < std::tie(other.source, other.ordinal, other.id);
    }
};

// One product type's sessions in the order read, and where each came from.
struct ArchiveReader::TypeSessions
{
    UsageSessionList sessions;
    std::vector<Placed> places;
};

bool ArchiveReader::readSessions(const QString &productCode, const QDate &from, const QDate &to,
                                 UsageSessions *all)
{
    // Zones are only ever added: those read before the sessions name all but the newest.
    ArchiveClocks clocks(m_archive.database());
    QString error;
    if (!clocks.load(&error))
        return m_archive.fail(
            ArchiveConnection::Failure::Unavailable,
            QStringLiteral("%1 (%2): %3").arg(kReadFailed, m_archive.target(), error));
    QSqlQuery query(m_archive.database());
    query.setForwardOnly(true);
    if (!prepareSessionQuery(query, productCode, from, to, QString()) ||
        !m_archive.exec(query, ArchiveConnection::Failure::Unavailable, kReadFailed))
        return false;
    // A damaged index can hand a row over twice, in place of others: its id tells.
    std::vector<qint64> ids;
    // A year of a site's sessions names a few hundred users and dongles a million times: one
    // shared copy of each instead of one apiece.
    TextPool texts;
    const auto text = [&](int column) {
        const QString value = query.value(column).toString();
        return texts.text(QStringRef(&value));
    };
    QMap<QString, TypeSessions> read;
    QMap<qint64, QString> sourceMachines;
    TypeSessions *last = nullptr;
    QString lastType;
    while (query.next()) {
        const qint64 source = query.value(11).toLongLong();
        if (!sourceMachines.contains(source))
            sourceMachines.insert(source, query.value(8).toString());
        const qint64 id = query.value(9).toLongLong();
        ids.push_back(id);
        const QString type = text(0);
        if (!last || type.constData() != lastType.constData()) {
            last = &read[type];
            lastType = type;
        }
        const QString user = text(1);
        const QString dongle = text(2);
        const QDateTime start = ArchiveText::moment(query.value(3), query.value(6));
        UsageSession session =
            query.value(5).toString() == kOpen
                ? UsageSession(user, dongle, start)
                : UsageSession(user, dongle, start,
                               ArchiveText::moment(query.value(4), query.value(7)));
        session.setClock(clocks.clockOf(query.value(10), query.value(6), all));
        last->places.push_back({source, query.value(12).toLongLong(), id, last->sessions.size()});
        last->sessions.append(session);
    }
    // A damaged page ends the reading early: no partial answer.
    if (query.lastError().isValid())
        return m_archive.failed(query, ArchiveConnection::Failure::Unavailable, kReadFailed);
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.cbegin(), ids.cend()) != ids.cend())
        return damaged(QStringLiteral("a session was read twice"));
    putInLogOrder(sourceMachines, &read, all);
    return true;
}

// Sources in the order they first came, each location's sessions in log order: the order the
// logs of one machine give before sessions are ordered by start. Sorted here rather than by
// the engine, which sorted a year's million rows, every column of each, in three times the
// time it took to read them.
void ArchiveReader::putInLogOrder(const QMap<qint64, QString> &sourceMachines,
                                  QMap<QString, TypeSessions> *read, UsageSessions *all)
{
    QHash<qint64, int> machineOf;
    for (auto source = sourceMachines.cbegin(); source != sourceMachines.cend(); ++source)
        machineOf.insert(source.key(), all->machineNumber(source.value()));
    for (auto entry = read->begin(); entry != read->end(); ++entry) {
        TypeSessions &type = entry.value();
        std::sort(type.places.begin(), type.places.end());
        UsageSessionList ordered;
        ordered.reserve(type.sessions.size());
        for (const Placed &place : type.places) {
            ordered.append(type.sessions.at(place.index));
            ordered.last().setMachine(machineOf.value(place.source));
        }
        type = TypeSessions();
        all->addSessions(entry.key(), ordered);
    }
}

bool ArchiveReader::damaged(const QString &what)
{
    return m_archive.fail(ArchiveConnection::Failure::Unavailable,
                          QStringLiteral("The archive %1 is damaged (%2); nothing was read from "
                                         "it.")
                              .arg(m_archive.target(), what));
}

bool ArchiveReader::checkSources()
{
    QSqlQuery query(m_archive.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT machine, product_code, location, digest FROM sources"));
    if (!m_archive.exec(query, ArchiveConnection::Failure::Unavailable, kReadFailed))
        return false;
    while (query.next()) {
        if (query.value(3).toByteArray() != ArchiveText::sourceDigest(query.value(0).toString(),
                                                                      query.value(1).toString(),
                                                                      query.value(2).toString()))
            return damaged(QStringLiteral("a log location's record does not match its digest"));
    }
    if (query.lastError().isValid())
        return m_archive.failed(query, ArchiveConnection::Failure::Unavailable, kReadFailed);
    return true;
}

// Each session's "In" and "Out" rows, as the logs' rows come.
void ArchiveReader::rebuildRows(const UsageSessions &all, UsageTable *rows)
{
    rows->clear();
    for (auto entry = all.sessions().cbegin(); entry != all.sessions().cend(); ++entry) {
        UsageRecordList &list = (*rows)[entry.key()];
        for (const UsageSession &session : entry.value()) {
            list.append(UsageRecord(session.userName(), session.dogNum(), session.start(), kIn));
            if (session.state() != UsageSession::Open)
                list.append(UsageRecord(session.userName(), session.dogNum(), session.end(), kOut));
        }
    }
}

bool ArchiveReader::prepareSessionQuery(QSqlQuery &query, const QString &productCode,
                                        const QDate &from, const QDate &to, const QString &prefix)
{
    const bool ranged = !from.isNull() || !to.isNull();
    const QPair<qint64, qint64> epochs = epochBounds(from, to);
    QString where = QStringLiteral("so.product_code = ?");
    if (ranged)
        where += QStringLiteral(" AND ((s.start_epoch >= ? AND s.start_epoch < ?) OR "
                                "(s.end_epoch >= ? AND s.end_epoch < ?))");
    if (!query.prepare(prefix +
                       QStringLiteral("SELECT s.product_type, s.user_name, s.dongle, "
                                      "s.start_text, s.end_text, s.state, s.start_offset, "
                                      "s.end_offset, so.machine, s.id, s.zone_id, s.source_id, "
                                      "s.ordinal FROM sessions s JOIN sources so ON "
                                      "so.id = s.source_id WHERE %1")
                           .arg(where)))
        return m_archive.fail(
            ArchiveConnection::Failure::Unavailable,
            QStringLiteral("Could not read the archive %1: %2")
                .arg(m_archive.target(), ArchiveConnection::errorWords(query.lastError())));
    const QVariantList bounds = {productCode, epochs.first, epochs.second, epochs.first,
                                 epochs.second};
    for (int index = 0; index < (ranged ? 5 : 1); ++index)
        query.bindValue(index, bounds.at(index));
    return true;
}

QStringList ArchiveReader::queryPlan(const QString &productCode, const QDate &from, const QDate &to)
{
    QSqlQuery query(m_archive.database());
    QStringList plan;
    if (m_archive.isServer())
        return plan;
    if (!prepareSessionQuery(query, productCode, from, to, QStringLiteral("EXPLAIN QUERY PLAN ")) ||
        !m_archive.exec(query, ArchiveConnection::Failure::Unavailable, kReadFailed))
        return plan;
    while (query.next())
        plan << query.value(query.record().count() - 1).toString();
    return plan;
}

bool ArchiveReader::listing(QVector<MachineShare> *shares)
{
    if (!checkSources())
        return false;
    QSqlQuery query(m_archive.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT so.product_code, so.machine, COUNT(s.source_id), "
                                 "MIN(s.start_text), MAX(s.start_text) FROM sources so "
                                 "LEFT JOIN sessions s ON s.source_id = so.id "
                                 "GROUP BY so.product_code, so.machine "
                                 "ORDER BY so.product_code, so.machine"));
    if (!m_archive.exec(query, ArchiveConnection::Failure::Unavailable, kReadFailed))
        return false;
    shares->clear();
    while (query.next()) {
        MachineShare share;
        share.productCode = query.value(0).toString();
        share.machine = query.value(1).toString();
        share.sessions = query.value(2).toLongLong();
        share.firstDate = ArchiveText::moment(query.value(3), QVariant(0)).date();
        share.lastDate = ArchiveText::moment(query.value(4), QVariant(0)).date();
        shares->append(share);
    }
    if (query.lastError().isValid())
        return m_archive.failed(query, ArchiveConnection::Failure::Unavailable, kReadFailed);
    return true;
}
