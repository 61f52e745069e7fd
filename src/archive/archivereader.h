#ifndef ARCHIVEREADER_H
#define ARCHIVEREADER_H

#include "usagesessions.h"
#include "usagetable.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class ArchiveClocks;
class ArchiveConnection;
class QSqlQuery;

// Reads sessions, the rows rebuilt from them, and the listing of machines out of an open
// archive. Every reading checks for errors to its end: a damaged page gives no partial answer.
class ArchiveReader
{
public:
    // One line of the listing: a machine's share of one product code.
    struct MachineShare
    {
        QString productCode;
        QString machine;
        qint64 sessions = 0;
        // The dates of the first and the last dated session start; null when none is dated.
        QDate firstDate;
        QDate lastDate;
        // The dates of the first and the last dated row, start or end; null when none is dated.
        QDate firstRowDate;
        QDate lastRowDate;
    };

    explicit ArchiveReader(ArchiveConnection &archive);

    // See UsageArchive::load.
    bool load(const QString &productCode, const QDate &from, const QDate &to,
              UsageSessions *sessions, UsageTable *rows, QMap<QString, int> *rowCounts);
    QStringList queryPlan(const QString &productCode, const QDate &from, const QDate &to);
    bool listing(QVector<MachineShare> *shares);
    // Cheap signs of damage, looked for at every reading and ingest (a full check of the file
    // costs seconds): each log location's record against its digest; a reading also checks
    // that no session came twice.
    bool checkSources();

private:
    struct Placed;
    struct Read;
    struct ReadPlan
    {
        bool scan = false;
        int expected = 0;
    };

    ReadPlan planRead(bool ranged, const QPair<qint64, qint64> &epochs);
    // Runs the reading of productCode's sessions in [from, to] (prefix before it).
    bool runSessionQuery(QSqlQuery &query, const QString &productCode, const QDate &from,
                         const QDate &to, const QString &prefix, ReadPlan *plan);
    bool runOnServer(QSqlQuery &query, QString statement, const QVariantList &values);
    bool readSessions(const QString &productCode, const QDate &from, const QDate &to,
                      UsageSessions *all);
    static void readRows(QSqlQuery &query, ArchiveClocks &clocks, Read *read, UsageSessions *all);
    bool readMachines(const QString &productCode, const QSet<qint64> &sources,
                      QHash<qint64, QString> *machines);
    // Adds each product type's sessions to all in the order of their log locations and places
    // there, each named after its location's machine; false when a row came twice.
    static bool putInLogOrder(const QHash<qint64, QString> &machines, Read *read,
                              UsageSessions *all);
    static void rebuildRows(const UsageSessions &all, UsageTable *rows);
    // How many of the rows rebuildRows gives the export keeps for [from, to].
    static QMap<QString, int> countRows(const UsageSessions &all, const QDate &from,
                                        const QDate &to);
    bool damaged(const QString &what);

    ArchiveConnection &m_archive;
};

#endif // ARCHIVEREADER_H
