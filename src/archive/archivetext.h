#ifndef ARCHIVETEXT_H
#define ARCHIVETEXT_H

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// How texts and moments are kept in the archive, the same on every engine.
class ArchiveText
{
public:
    // A text as it is stored: a NUL, which a server cannot hold, and a lone surrogate, which no
    // engine keeps as it is, each become U+FFFD; everything else is kept as read.
    static QString storable(const QString &text);

    // A moment as it is stored: text, instant and offset; all null for an invalid moment. Quick:
    // no time-zone lookup beyond the one the instant takes.
    struct Stored
    {
        QVariant text;
        QVariant epoch;
        QVariant offset;
    };
    static Stored stored(const QDateTime &moment);

    // The wall-clock text of a moment as the log wrote it, milliseconds only where it has them;
    // null for an invalid moment.
    static QVariant momentText(const QDateTime &moment);
    // The UTC instant and the offset from UTC that the ingesting machine gave the moment; null
    // for an invalid moment.
    static QVariant momentEpoch(const QDateTime &moment);
    static QVariant momentOffset(const QDateTime &moment);
    // The moment a stored text and offset stand for: the wall clock as logged, at the offset it
    // had there, so that its seconds do not depend on the zone of the machine that reports.
    // Without an offset the text is taken as local time.
    static QDateTime moment(const QVariant &text, const QVariant &offset);
    // The same moment from its stored instant and offset, whose sum is its wall clock to the
    // second, when text is null; from text and offset otherwise (a moment with milliseconds,
    // or without an offset). A year's report reads a million of them: numbers cost less to
    // read and nothing to parse.
    static QDateTime moment(const QVariant &text, const QVariant &epoch, const QVariant &offset);
    // The offset a moment had, from its stored text and instant.
    static qint64 offsetOf(const QString &text, qint64 epoch);

    // The fields, each length-prefixed, as one key: no two lists of texts share one.
    static QByteArray key(const QStringList &fields);
    // What a session is filed by: its moment's instant (eight bytes that
    // sort as the instants do, so that a log's sessions go into the index side by side) and a
    // digest of its key and its rank among identical ones.
    static QByteArray identity(const QVariant &epoch, const QByteArray &key, int rank);
    // What identifies a moment in a digest: its instant when valid, else its text. (Version 2.)
    static QString momentKey(const QVariant &text, const QVariant &epoch);

    // What a session is filed by since version 3: its wall clock as logged (the seconds of its
    // start's text read as UTC, and the text itself in the digest), so that the same session is
    // one whatever zone the machine that ingested it had; and its log location, so that equal
    // sessions of two installations stay two.
    static QByteArray sessionKey(const QString &machine, const QString &productCode,
                                 const QString &location, const QString &productType,
                                 const QString &user, const QString &dongle,
                                 const QVariant &startText);
    // The wall clock of a stored moment in seconds, its text read as UTC; null without one.
    static QVariant wallSeconds(const QVariant &epoch, const QVariant &offset);
    // What a log location is filed by: a digest of its machine, product code and location, of
    // a fixed size whatever their length (an index entry has a limit on a server).
    static QByteArray sourceDigest(const QString &machine, const QString &productCode,
                                   const QString &location);
};

#endif // ARCHIVETEXT_H
