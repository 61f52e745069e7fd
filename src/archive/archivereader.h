#ifndef ARCHIVEREADER_H
#define ARCHIVEREADER_H

#include "usagesessions.h"
#include "usagetable.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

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
    };

    explicit ArchiveReader(ArchiveConnection &archive);

    // See UsageArchive::load.
    bool load(const QString &productCode, const QDate &from, const QDate &to,
              UsageSessions *sessions, UsageTable *rows);
    QStringList queryPlan(const QString &productCode, const QDate &from, const QDate &to);
    bool listing(QVector<MachineShare> *shares);
    // Cheap signs of damage, looked for at every reading and ingest (a full check of the file
    // costs seconds): each log location's record against its digest; a reading also checks
    // that no session came twice.
    bool checkSources();

private:
    struct Placed;
    struct TypeSessions;

    bool prepareSessionQuery(QSqlQuery &query, const QString &productCode, const QDate &from,
                             const QDate &to, const QString &prefix);
    bool readSessions(const QString &productCode, const QDate &from, const QDate &to,
                      UsageSessions *all);
    // Adds each type's sessions to all in the order of their log locations and places there,
    // each named after its location's machine.
    static void putInLogOrder(const QMap<qint64, QString> &sourceMachines,
                              QMap<QString, TypeSessions> *read, UsageSessions *all);
    static void rebuildRows(const UsageSessions &all, UsageTable *rows);
    bool damaged(const QString &what);

    ArchiveConnection &m_archive;
};

#endif // ARCHIVEREADER_H
