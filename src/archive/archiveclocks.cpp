#include "archiveclocks.h"

#include "archiveconnection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Offsets lie within a day of UTC; their keys lie below every zone's id.
constexpr qint64 kOffsetKeys = -1000000;

} // namespace

ArchiveClocks::ArchiveClocks(const QSqlDatabase &db) : m_db(db) {}

bool ArchiveClocks::load(QString *error)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, name FROM zones"))) {
        *error = ArchiveConnection::errorWords(query.lastError());
        return false;
    }
    while (query.next()) {
        const QTimeZone zone(query.value(1).toString().toUtf8());
        if (zone.isValid())
            m_zones.insert(query.value(0).toLongLong(), zone);
    }
    if (query.lastError().isValid()) {
        *error = ArchiveConnection::errorWords(query.lastError());
        return false;
    }
    return true;
}

int ArchiveClocks::clockOf(const QVariant &zoneId, const QVariant &startOffset,
                           UsageSessions *sessions)
{
    if (startOffset.isNull())
        return -1;
    qint64 key = zoneId.isNull() ? kOffsetKeys + startOffset.toLongLong() : zoneId.toLongLong();
    // Sessions come a location at a time: most are on the clock of the one before. A key kept
    // there is known, since a zone's key is kept only once it is found.
    if (key == m_lastKey && m_lastNumber >= 0)
        return m_lastNumber;
    if (key > 0 && !m_zones.contains(key)) {
        // A zone added since they were read, by an ingest that committed meanwhile.
        if (!m_reloaded) {
            m_reloaded = true;
            QString unused;
            load(&unused);
        }
        if (!m_zones.contains(key))
            key = kOffsetKeys + startOffset.toLongLong();
    }
    auto known = m_numbers.constFind(key);
    if (known == m_numbers.constEnd())
        known = m_numbers.insert(key, sessions->clockNumber(clockFor(key)));
    m_lastKey = key;
    m_lastNumber = known.value();
    return m_lastNumber;
}

WallClock ArchiveClocks::clockFor(qint64 key)
{
    return WallClock(key > 0 ? m_zones.value(key) : QTimeZone(int(key - kOffsetKeys)));
}
