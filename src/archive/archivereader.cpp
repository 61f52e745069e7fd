#include "archivereader.h"

#include "archiveclocks.h"
#include "archiveconnection.h"
#include "archivetext.h"
#include "textpool.h"

#include <QLoggingCategory>
#include <QPair>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

// Off by default: says how each reading went, for the tests and for a slow answer.
Q_LOGGING_CATEGORY(lcArchiveRead, "plinthra.archive.read", QtWarningMsg)

namespace {

const QString kIn = QStringLiteral("In");
const QString kOut = QStringLiteral("Out");
const QString kReadFailed = QStringLiteral("Could not read the archive");
// From this share of the starts' span on, the whole table is read instead of the indexes.
constexpr double kScanShare = 0.25;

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

// A moment's stored text only where its instant and offset do not tell it whole (see
// ArchiveText::moment): most moments then cost two numbers, not a text to convert and parse.
QString neededText(const QString &moment)
{
    return QStringLiteral("CASE WHEN s.%1_epoch IS NULL OR s.%1_offset IS NULL OR "
                          "length(s.%1_text) <> 19 THEN s.%1_text END")
        .arg(moment);
}

// The earlier and the later of two dates, a null date counting as none.
QDate earliest(const QDate &one, const QDate &other)
{
    return one.isNull() || (!other.isNull() && other < one) ? other : one;
}

QDate latest(const QDate &one, const QDate &other)
{
    return one.isNull() || (!other.isNull() && other > one) ? other : one;
}

} // namespace

ArchiveReader::ArchiveReader(ArchiveConnection &archive) : m_archive(archive) {}

bool ArchiveReader::load(const QString &productCode, const QDate &from, const QDate &to,
                         UsageSessions *sessions, UsageTable *rows, QMap<QString, int> *rowCounts)
{
    UsageSessions all;
    // One statement: one snapshot of the archive, whatever ingests commit meanwhile.
    if (!checkSources() || !readSessions(productCode, from, to, &all))
        return false;
    if (rows)
        rebuildRows(all, rows);
    if (rowCounts)
        *rowCounts = countRows(all, from, to);
    qCDebug(lcArchiveRead, "%d sessions read; rows %s", all.sessionCount(),
            rows        ? "rebuilt"
            : rowCounts ? "counted, not rebuilt"
                        : "not asked for");
    *sessions = all.inDateRange(from, to);
    // What was read is let go first: the sessions it shares with those kept are then ordered
    // where they lie, not copied.
    all = UsageSessions();
    sessions->orderByStart();
    return true;
}

// Where a session was read from: its product type, its log location, its place in that
// reading, its row; and where it lies in what was read.
struct ArchiveReader::Placed
{
    int type;
    qint64 source;
    qint64 ordinal;
    qint64 id;
    int index;

    bool operator<(const Placed &other) const
    {
        return std::tie(type, source, ordinal, id) <
               std::tie(other.type, other.source, other.ordinal, other.id);
    }
};

// Everything one reading gave, in the order read. Sessions are kept in blocks of a fixed size
// rather than in one list: a list of a million grows by copying itself a dozen times into
// memory the system must hand over page by page.
struct ArchiveReader::Read
{
    static constexpr int kBlockBits = 16;

    std::vector<UsageSessionList> blocks;
    int count = 0;
    std::vector<Placed> places;
    QStringList types;
    QSet<qint64> sources;

    void add(UsageSession &&session, const Placed &place)
    {
        if ((count & ((1 << kBlockBits) - 1)) == 0) {
            blocks.emplace_back();
            blocks.back().reserve(1 << kBlockBits);
        }
        blocks.back().append(std::move(session));
        places.push_back(place);
        places.back().index = count++;
    }
    UsageSession &at(int index)
    {
        return blocks[size_t(index >> kBlockBits)][index & ((1 << kBlockBits) - 1)];
    }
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
    ReadPlan plan;
    if (!runSessionQuery(query, productCode, from, to, QString(), &plan))
        return false;
    Read read;
    read.places.reserve(size_t(plan.expected));
    readRows(query, clocks, &read, all);
    // A damaged page ends the reading early: no partial answer.
    if (query.lastError().isValid())
        return m_archive.failed(query, ArchiveConnection::Failure::Unavailable, kReadFailed);
    QHash<qint64, QString> machines;
    if (!readMachines(productCode, read.sources, &machines))
        return false;
    if (!putInLogOrder(machines, &read, all))
        return damaged(QStringLiteral("a session was read twice"));
    return true;
}

void ArchiveReader::readRows(QSqlQuery &query, ArchiveClocks &clocks, Read *read,
                             UsageSessions *all)
{
    // A year of a site's sessions names a few hundred users and dongles a million times: one
    // shared copy of each instead of one apiece.
    TextPool texts;
    const auto text = [&](int column) {
        const QString value = query.value(column).toString();
        return texts.text(QStringRef(&value));
    };
    int type = -1;
    QString lastType;
    qint64 lastSource = -1;
    while (query.next()) {
        const QString typeName = text(0);
        if (type < 0 || typeName.constData() != lastType.constData()) {
            lastType = typeName;
            type = read->types.indexOf(typeName);
            if (type < 0) {
                type = read->types.size();
                read->types.append(typeName);
            }
        }
        const qint64 source = query.value(10).toLongLong();
        if (source != lastSource)
            read->sources.insert(source);
        lastSource = source;
        const QString user = text(1);
        const QString dongle = text(2);
        const QDateTime start =
            ArchiveText::moment(query.value(3), query.value(12), query.value(6));
        UsageSession session =
            query.value(5).toBool()
                ? UsageSession(user, dongle, start)
                : UsageSession(
                      user, dongle, start,
                      ArchiveText::moment(query.value(4), query.value(13), query.value(7)));
        session.setClock(clocks.clockOf(query.value(9), query.value(6), all));
        read->add(std::move(session),
                  {type, source, query.value(11).toLongLong(), query.value(8).toLongLong(), 0});
    }
}

// Read after the sessions: a log location's record is never changed or taken away, so every
// location those name is there still.
bool ArchiveReader::readMachines(const QString &productCode, const QSet<qint64> &sources,
                                 QHash<qint64, QString> *machines)
{
    QSqlQuery query(m_archive.database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, machine FROM sources WHERE product_code = ?"));
    query.bindValue(0, productCode);
    if (!m_archive.exec(query, ArchiveConnection::Failure::Unavailable, kReadFailed))
        return false;
    while (query.next())
        machines->insert(query.value(0).toLongLong(), query.value(1).toString());
    if (query.lastError().isValid())
        return m_archive.failed(query, ArchiveConnection::Failure::Unavailable, kReadFailed);
    for (const qint64 source : sources) {
        if (!machines->contains(source))
            return damaged(QStringLiteral("a session names a log location that is not there"));
    }
    return true;
}

// Each product type's sessions, sources in the order of their records, each location's
// sessions in log order: the order the logs of one machine give before sessions are ordered by
// start. Sorted here rather than by the engine, which sorted a year's million rows, every
// column of each, in three times the time it took to read them. False when a row came twice,
// as a damaged index can hand a row over in place of others: its copies, of one id, sort side
// by side.
bool ArchiveReader::putInLogOrder(const QHash<qint64, QString> &machines, Read *read,
                                  UsageSessions *all)
{
    QList<qint64> sources = machines.keys();
    std::sort(sources.begin(), sources.end());
    QHash<qint64, int> machineOf;
    for (const qint64 source : qAsConst(sources)) {
        if (read->sources.contains(source))
            machineOf.insert(source, all->machineNumber(machines.value(source)));
    }
    std::vector<Placed> &places = read->places;
    std::sort(places.begin(), places.end());
    const auto sameRow = [](const Placed &one, const Placed &other) { return one.id == other.id; };
    if (std::adjacent_find(places.cbegin(), places.cend(), sameRow) != places.cend())
        return false;
    for (auto first = places.cbegin(); first != places.cend();) {
        const int type = first->type;
        const auto end = std::find_if(first, places.cend(),
                                      [type](const Placed &place) { return place.type != type; });
        UsageSessionList ordered;
        ordered.reserve(int(end - first));
        for (auto place = first; place != end; ++place) {
            ordered.append(std::move(read->at(place->index)));
            ordered.last().setMachine(machineOf.value(place->source));
        }
        all->addSessions(read->types.at(type), ordered);
        first = end;
    }
    return true;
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

QMap<QString, int> ArchiveReader::countRows(const UsageSessions &all, const QDate &from,
                                            const QDate &to)
{
    // As the export limits rows: all of them without bounds, else those dated in the range.
    const bool ranged = !from.isNull() || !to.isNull();
    const auto kept = [&](const QDateTime &moment) {
        if (!ranged)
            return true;
        if (!moment.isValid())
            return false;
        const QDate date = moment.date();
        return (from.isNull() || date >= from) && (to.isNull() || date <= to);
    };
    QMap<QString, int> counts;
    for (auto entry = all.sessions().cbegin(); entry != all.sessions().cend(); ++entry) {
        int count = 0;
        for (const UsageSession &session : entry.value()) {
            count += kept(session.start()) ? 1 : 0;
            if (session.state() != UsageSession::Open)
                count += kept(session.end()) ? 1 : 0;
        }
        counts.insert(entry.key(), count);
    }
    return counts;
}

bool ArchiveReader::runSessionQuery(QSqlQuery &query, const QString &productCode, const QDate &from,
                                    const QDate &to, const QString &prefix, ReadPlan *plan)
{
    const bool ranged = !from.isNull() || !to.isNull();
    const QPair<qint64, qint64> epochs = epochBounds(from, to);
    *plan = planRead(ranged, epochs);
    QString where = QStringLiteral("so.product_code = ?");
    // A unary plus keeps SQLite from using an index for the term.
    const QString column = plan->scan ? QStringLiteral("+s.") : QStringLiteral("s.");
    if (ranged)
        where += QStringLiteral(" AND ((%1start_epoch >= ? AND %1start_epoch < ?) OR "
                                "(%1end_epoch >= ? AND %1end_epoch < ?))")
                     .arg(column);
    const QString statement =
        prefix +
        QStringLiteral("SELECT s.product_type, s.user_name, s.dongle, %2, %3, "
                       "s.state = 'open', s.start_offset, s.end_offset, s.id, "
                       "s.zone_id, s.source_id, s.ordinal, s.start_epoch, "
                       "s.end_epoch FROM sessions s JOIN sources so ON "
                       "so.id = s.source_id WHERE %1")
            .arg(where, neededText(QStringLiteral("start")), neededText(QStringLiteral("end")));
    const QVariantList bounds = {productCode, epochs.first, epochs.second, epochs.first,
                                 epochs.second};
    const int values = ranged ? 5 : 1;
    if (m_archive.isServer())
        return runOnServer(query, statement, bounds.mid(0, values));
    if (!query.prepare(statement))
        return m_archive.fail(
            ArchiveConnection::Failure::Unavailable,
            QStringLiteral("Could not read the archive %1: %2")
                .arg(m_archive.target(), ArchiveConnection::errorWords(query.lastError())));
    for (int index = 0; index < values; ++index)
        query.bindValue(index, bounds.at(index));
    return m_archive.exec(query, ArchiveConnection::Failure::Unavailable, kReadFailed);
}

// The server runs a prepared statement (EXECUTE) to its end and keeps every row before it
// sends the first, on disk past a few megabytes: a year of sessions waited a second for its
// first row, and the reading could not begin until then. A plain statement sends its rows as
// they are found. The values go in as the driver writes bound values, escaped for this server.
bool ArchiveReader::runOnServer(QSqlQuery &query, QString statement, const QVariantList &values)
{
    const QSqlDriver *driver = m_archive.database().driver();
    int at = 0;
    for (const QVariant &value : values) {
        QSqlField field(QString(), value.type());
        field.setValue(value);
        const QString literal = driver->formatValue(field);
        at = statement.indexOf(QLatin1Char('?'), at);
        statement.replace(at, 1, literal);
        at += literal.size();
    }
    qCDebug(lcArchiveRead, "reading with the values written into the statement");
    if (query.exec(statement))
        return true;
    return m_archive.failed(query, ArchiveConnection::Failure::Unavailable, kReadFailed);
}

// How many sessions the range may hold, and whether to read the whole table rather than the
// range's sessions through the indexes. Found through an index, each session costs a look-up in
// the table; read in the table's order, most of a year's cost less than that year's look-ups
// would. The scan is SQLite's only: the server's planner weighs this itself, from the
// statistics it keeps. The starts are taken to be spread evenly between the first and the last.
ArchiveReader::ReadPlan ArchiveReader::planRead(bool ranged, const QPair<qint64, qint64> &epochs)
{
    ReadPlan plan;
    QSqlQuery query(m_archive.database());
    query.setForwardOnly(true);
    // Each its own statement, so that each is one step down an index.
    if (!query.exec(QStringLiteral("SELECT (SELECT MIN(start_epoch) FROM sessions), "
                                   "(SELECT MAX(start_epoch) FROM sessions), "
                                   "(SELECT MAX(id) FROM sessions)")) ||
        !query.next() || query.value(0).isNull()) {
        qCDebug(lcArchiveRead, "reading through the indexes: no start to weigh the range by");
        return plan;
    }
    const qint64 first = query.value(0).toLongLong();
    const qint64 last = query.value(1).toLongLong() + 1;
    const qint64 covered = qMin(epochs.second, last) - qMax(epochs.first, first);
    const double share = ranged ? double(qMax<qint64>(covered, 0)) / double(last - first) : 1.0;
    // Room for the places of that many sessions, not more than a few million (another
    // product's sessions count in the table too).
    plan.expected = int(qBound(0.0, share * query.value(2).toDouble() * 1.125, 4.0e6));
    if (!ranged || m_archive.isServer())
        return plan;
    if (qEnvironmentVariableIntValue("PLINTHRA_ARCHIVE_INDEXED") == 1) {
        qCDebug(lcArchiveRead, "reading through the indexes, as PLINTHRA_ARCHIVE_INDEXED asks");
        return plan;
    }
    plan.scan = share >= kScanShare;
    qCDebug(lcArchiveRead, "reading %s: the range spans %.0f%% of the starts' span",
            plan.scan ? "the whole table" : "through the indexes", share * 100);
    return plan;
}

QStringList ArchiveReader::queryPlan(const QString &productCode, const QDate &from, const QDate &to)
{
    QSqlQuery query(m_archive.database());
    QStringList plan;
    if (m_archive.isServer())
        return plan;
    ReadPlan read;
    if (!runSessionQuery(query, productCode, from, to, QStringLiteral("EXPLAIN QUERY PLAN "),
                         &read))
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
                                 "MIN(s.start_text), MAX(s.start_text), MIN(s.end_text), "
                                 "MAX(s.end_text) FROM sources so "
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
        // Rows are rebuilt from starts and ends alike: an unpaired end is a row of its own.
        share.firstRowDate =
            earliest(share.firstDate, ArchiveText::moment(query.value(5), QVariant(0)).date());
        share.lastRowDate =
            latest(share.lastDate, ArchiveText::moment(query.value(6), QVariant(0)).date());
        shares->append(share);
    }
    if (query.lastError().isValid())
        return m_archive.failed(query, ArchiveConnection::Failure::Unavailable, kReadFailed);
    return true;
}
