#ifndef ARCHIVECLOCKS_H
#define ARCHIVECLOCKS_H

#include "usagesessions.h"

#include <QHash>
#include <QSqlDatabase>
#include <QTimeZone>
#include <QVariant>

// The clock each archived session is counted on, as a number into the clocks of the sessions
// being read: the zone its ingest recorded, or, where none was (sessions archived before zones
// were kept, or a zone the toolkit could not name), the fixed UTC offset of its start.
class ArchiveClocks
{
public:
    explicit ArchiveClocks(const QSqlDatabase &db);

    // Reads the archive's zones; false, with *error telling why, when that failed.
    bool load(QString *error);
    // The clock number in sessions of a session with this zone_id and start_offset; -1 (local
    // time) for an undated one. One ArchiveClocks numbers the clocks of one UsageSessions.
    int clockOf(const QVariant &zoneId, const QVariant &startOffset, UsageSessions *sessions);

private:
    WallClock clockFor(qint64 key);

    QSqlDatabase m_db;
    QHash<qint64, QTimeZone> m_zones;
    // Clock numbers by zone id, or by a fixed offset's key below every id.
    QHash<qint64, int> m_numbers;
    qint64 m_lastKey = 0;
    int m_lastNumber = -1;
    bool m_reloaded = false;
};

#endif // ARCHIVECLOCKS_H
