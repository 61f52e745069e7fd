#ifndef ARCHIVEINGEST_H
#define ARCHIVEINGEST_H

#include "usagesessions.h"

#include <QPair>
#include <QString>
#include <QTimeZone>
#include <QVariant>
#include <QVector>

class ArchiveBatch;
class ArchiveConnection;

// Adds one product's log readings to an open archive in one transaction, each session filed by
// its identity (see ArchiveSchema): a reading met again adds nothing, and a session whose end
// became known is completed in place.
class ArchiveIngest
{
public:
    // Each log location of one product, as logLocation names it, with its sessions in the
    // order its log holds them.
    using LocationSessions = QVector<QPair<QString, UsageSessions>>;

    explicit ArchiveIngest(ArchiveConnection &archive);

    // An empty machine is this machine's default name (see defaultMachine).
    bool run(const QString &machine, const QString &productCode, const LocationSessions &locations);
    // The machine name the last run filed under.
    QString machine() const { return m_machine; }

    // What the last run did with the sessions it was given.
    struct Counts
    {
        qint64 read = 0;
        // Sessions the archive did not hold.
        qint64 added = 0;
        // Sessions it held less complete (still open, say) and now holds as read.
        qint64 completed = 0;
        // Sessions it held already as read.
        qint64 unchanged = 0;
    };
    Counts counts() const { return m_counts; }

private:
    // The host name at this machine's first ingest, remembered by the machine's unique ID.
    QString defaultMachine();
    qint64 sourceId(const QString &machine, const QString &productCode, const QString &location);
    // Sends one location's sessions, each filed by its identity.
    bool send(qint64 sourceId, const QString &productCode, const QString &location,
              const QVariant &zoneId, const UsageSessions &sessions, ArchiveBatch *sessionRows,
              QString *error);
    // What files a session of the location on this machine (before its wall clock and its
    // rank among equal ones), from storable texts.
    QByteArray sessionKey(const QString &productCode, const QString &location, const QString &type,
                          const QString &user, const QString &dongle,
                          const QVariant &startText) const;
    // The zone the readers placed the location's moments in, as the archive numbers it; null
    // where the toolkit knows this process's zone by no name, or gives a sampled moment
    // another offset than the reading did: those sessions are counted on their own offsets.
    bool zoneOf(const UsageSessions &sessions, QVariant *zoneId);
    bool zoneRow(QVariant *zoneId);
    bool writeFailed(const QString &error);
    bool countSessions(qint64 lastId, const QVector<qint64> &sources, qint64 changed);
    bool checkFile();
    // Says so when sessions of the location were archived under another UTC offset than this
    // reading gives them (the machine's zone changed, or an ingest ran with another TZ): each
    // is still kept once. Looks at a few sessions spread over the reading, not all.
    void noticeOffsetChange(const QString &productCode, const QString &location,
                            const UsageSessions &sessions);

    ArchiveConnection &m_archive;
    QString m_machine;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    // The archive's number for m_zone, once asked for.
    QVariant m_zoneId;
    Counts m_counts;
};

#endif // ARCHIVEINGEST_H
