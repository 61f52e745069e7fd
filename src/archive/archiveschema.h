#ifndef ARCHIVESCHEMA_H
#define ARCHIVESCHEMA_H

#include <QSqlDatabase>
#include <QString>

// The archive's tables, version by version, and the steps from each version to the next, run
// inside the caller's transaction.
//
// A session is filed by its content: a digest of its machine, product code, log location,
// product type, user, dongle and start as the log wrote it (its wall clock), with its rank among
// sessions identical in all of that within one reading of one log location (version 3; version
// 2 took the start's UTC instant, which the ingesting machine's zone decides, and no location).
// Its end and state are attributes a later reading may complete. Each moment is kept as the log
// wrote it (wall-clock text) with the UTC instant and the offset the ingesting machine gave it.
// A log location is filed by a digest of its machine, product code and location, and no unpaired
// ends are kept: the readers pair every end with its start (version 3). Each session names the
// time zone the ingesting machine logged it with, where that zone was known and agreed with the
// session's offsets, so that its hours are counted on that clock wherever the archive is read
// (version 4).
class ArchiveSchema
{
public:
    static constexpr int Version = 4;

    // The numbers a session's state is ranked by: a later reading replaces an end only with a
    // more complete one.
    static int completeness(const QString &state);

    // Creates the tables of the newest version (from version 0: an empty database), or brings
    // those of fromVersion to it; false,
    // with *error telling why, when a step failed.
    static bool migrate(const QSqlDatabase &db, bool server, int fromVersion, QString *error);

private:
    static bool run(const QSqlDatabase &db, const QString &statement, QString *error);
    static bool createBase(const QSqlDatabase &db, bool server, QString *error);
    // The sessions' tables; version 2 also kept unpaired ends.
    static bool createVersion2(const QSqlDatabase &db, bool server, bool withEnds, QString *error);
    static bool toVersion2(const QSqlDatabase &db, bool server, QString *error);
    static bool carryVersion1Over(const QSqlDatabase &db, bool server, QString *error);
    static bool carryEndsOver(const QSqlDatabase &db, int limit, QString *error);
    static bool toVersion3(const QSqlDatabase &db, bool server, QString *error);
    static bool dropEnds(const QSqlDatabase &db, QString *error);
    static bool digestSources(const QSqlDatabase &db, bool server, QString *error);
    static bool reidentifySessions(const QSqlDatabase &db, bool server, QString *error);
    static bool toVersion4(const QSqlDatabase &db, bool server, QString *error);
};

#endif // ARCHIVESCHEMA_H
