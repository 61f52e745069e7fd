#ifndef ARCHIVEINGEST_H
#define ARCHIVEINGEST_H

#include "usagesessions.h"

#include <QPair>
#include <QString>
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

private:
    // The host name at this machine's first ingest, remembered by the machine's unique ID.
    QString defaultMachine();
    qint64 sourceId(const QString &machine, const QString &productCode, const QString &location);
    // Sends one location's sessions, each filed by its identity.
    bool send(qint64 sourceId, const QString &productCode, const QString &location,
              const UsageSessions &sessions, ArchiveBatch *sessionRows, QString *error);
    bool writeFailed(const QString &error);
    bool checkFile();
    // Says so when sessions of the location were archived under another UTC offset than this
    // reading gives them (the machine's zone changed, or an ingest ran with another TZ): each
    // is still kept once. Looks at a few sessions spread over the reading, not all.
    void noticeOffsetChange(const QString &productCode, const QString &location,
                            const UsageSessions &sessions);

    ArchiveConnection &m_archive;
    QString m_machine;
};

#endif // ARCHIVEINGEST_H
