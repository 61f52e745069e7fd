/*
 * Turns texts and moments into the forms the archive stores and back, and builds the keys and
 * digests that sessions and log locations are filed by. A moment is stored as wall-clock text, UTC
 * instant and offset: stored() builds all three in one pass, and the two moment() overloads
 * rebuild a QDateTime from them, reading the numbers when the text is null. key() length-prefixes
 * fields, and identity() puts eight big-endian bytes of a biased instant before a digest of such a
 * key, so identities compare as their instants do. parseWallClock accepts only the exact shapes
 * that stored() and momentText() write.
 */
#include "archivetext.h"

#include "localepoch.h"

#include <QCryptographicHash>

#include <cstdio>

namespace {

// Julian day number of the Unix epoch: a date's Julian day less this gives its days since 1970.
constexpr qint64 kUnixEpochJulianDay = 2440588;

// The parse of momentText's output, "yyyy-MM-dd HH:mm:ss" with ".zzz" where the moment has
// milliseconds, and nothing else; QDateTime::fromString is several times slower, and a year's
// report parses two moments for each of a million sessions.
bool parseWallClock(const QString &text, QDate *date, QTime *time)
{
    // 19 characters is the shape without milliseconds and 23 the one with ".zzz". Any other length
    // is refused before any character is indexed.
    const int size = text.size();
    if (size != 19 && size != 23)
        return false;
    const QChar *chars = text.constData();
    bool digits = true;
    // A non-digit still adds to value but clears digits, so a bad field is refused at the end
    // rather than at once. For example, "12" gives 12.
    const auto number = [&](int at, int length) {
        int value = 0;
        for (int i = at; i < at + length; ++i) {
            const ushort c = chars[i].unicode();
            digits = digits && c >= '0' && c <= '9';
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const auto is = [&](int at, char c) { return chars[at].unicode() == ushort(c); };
    if (!is(4, '-') || !is(7, '-') || !is(10, ' ') || !is(13, ':') || !is(16, ':') ||
        (size == 23 && !is(19, '.')))
        return false;
    *date = QDate(number(0, 4), number(5, 2), number(8, 2));
    *time = QTime(number(11, 2), number(14, 2), number(17, 2), size == 23 ? number(20, 3) : 0);
    // Digits alone can still form a month 13 or an hour 24; QDate and QTime validity refuse those.
    return digits && date->isValid() && time->isValid();
}

} // namespace

// result stays null until the first NUL or lone surrogate. It then takes the prefix already
// scanned and grows from there, so a text with nothing to replace is returned as it came. For
// example, "a", NUL, "b" gives "a", U+FFFD, "b".
QString ArchiveText::storable(const QString &text)
{
    QString result;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        const bool pairStart =
            c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate();
        if (pairStart) {
            // While result is null, the pair is covered by the text.left(i) copy made at the first
            // bad character.
            if (!result.isNull()) {
                result += c;
                result += text.at(i + 1);
            }
            ++i;
            continue;
        }
        // A surrogate that reaches this line is lone: a high one with no low one after it, or a
        // low one with no high one before it.
        const bool bad = c.isNull() || c.isSurrogate();
        if (bad && result.isNull())
            result = text.left(i);
        if (bad)
            result += QChar(QChar::ReplacementCharacter);
        else if (!result.isNull())
            result += c;
    }
    return result.isNull() ? text : result;
}

ArchiveText::Stored ArchiveText::stored(const QDateTime &moment)
{
    if (!moment.isValid())
        return {QVariant(QVariant::String), QVariant(QVariant::LongLong), QVariant(QVariant::Int)};
    const QDate date = moment.date();
    const QTime time = moment.time();
    char text[32];
    const int length =
        time.msec()
            ? std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(),
                            date.month(), date.day(), time.hour(), time.minute(), time.second(),
                            time.msec())
            : std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(),
                            date.month(), date.day(), time.hour(), time.minute(), time.second());
    const qint64 epoch = LocalEpoch::seconds(moment);
    // The wall clock read as if it were UTC, less the instant: the offset there and then.
    const qint64 wallClock = (date.toJulianDay() - kUnixEpochJulianDay) * 86400 +
                             time.hour() * 3600 + time.minute() * 60 + time.second();
    // The offset is the wall clock read as UTC less the instant. A wall clock of 10:00 is 36000
    // seconds into its day; with an instant 32400 seconds into that day, the offset is 3600, one
    // hour east of UTC.
    return {QString::fromLatin1(text, length), epoch, int(wallClock - epoch)};
}

QVariant ArchiveText::momentText(const QDateTime &moment)
{
    if (!moment.isValid())
        return QVariant(QVariant::String);
    // These are the same two shapes stored() writes, so parseWallClock reads either back.
    return moment.toString(moment.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant ArchiveText::momentEpoch(const QDateTime &moment)
{
    return moment.isValid() ? QVariant(moment.toSecsSinceEpoch()) : QVariant(QVariant::LongLong);
}

QVariant ArchiveText::momentOffset(const QDateTime &moment)
{
    return moment.isValid() ? QVariant(moment.offsetFromUtc()) : QVariant(QVariant::Int);
}

QDateTime ArchiveText::moment(const QVariant &text, const QVariant &offset)
{
    QDate date;
    QTime time;
    // A null text or any other shape gives an invalid QDateTime.
    if (text.isNull() || !parseWallClock(text.toString(), &date, &time))
        return QDateTime();
    if (offset.isNull())
        return QDateTime(date, time);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset.toInt());
}

QDateTime ArchiveText::moment(const QVariant &text, const QVariant &epoch, const QVariant &offset)
{
    // The numbers are used only when the text is null and both epoch and offset are present. Epoch
    // 0 with offset 3600 gives 01:00 at UTC+01:00.
    if (!text.isNull() || epoch.isNull() || offset.isNull())
        return moment(text, offset);
    return QDateTime::fromSecsSinceEpoch(epoch.toLongLong(), Qt::OffsetFromUTC, offset.toInt());
}

qint64 ArchiveText::offsetOf(const QString &text, qint64 epoch)
{
    QDate date;
    QTime time;
    if (!parseWallClock(text, &date, &time))
        return 0;
    // Milliseconds are dropped, as in stored()'s offset. A text of 01:00:00 on the epoch's day
    // with epoch 0 gives 3600; a text that does not parse gives 0.
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second()), Qt::UTC)
               .toSecsSinceEpoch() -
           epoch;
}

QByteArray ArchiveText::key(const QStringList &fields)
{
    QByteArray key;
    key.reserve(256);
    for (const QString &field : fields) {
        const QByteArray bytes = field.toUtf8();
        // Each field becomes its UTF-8 byte count, a colon and the bytes. ["ab","c"] gives
        // "2:ab1:c" and ["a","bc"] gives "1:a2:bc", so splitting the same text differently never
        // gives the same key.
        key += QByteArray::number(bytes.size());
        key += ':';
        key += bytes;
    }
    return key;
}

QByteArray ArchiveText::identity(const QVariant &epoch, const QByteArray &key, int rank)
{
    // Biased so that moments before 1970 sort before later ones; 0 for no moment.
    const quint64 instant = epoch.isNull() ? 0 : quint64(epoch.toLongLong()) + (quint64(1) << 62);
    // The bytes are written most significant first, so comparing identities byte by byte orders
    // them by biased instant. Epoch -1 becomes 2^62-1, which sorts just below epoch 0 at 2^62.
    QByteArray identity(8, '\0');
    for (int i = 0; i < 8; ++i)
        identity[i] = char((instant >> (56 - 8 * i)) & 0xff);
    // The first of identical ones is the key's digest; each later one the digest of the one
    // before it and its rank, so one digest serves the common case.
    QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(16);
    // Rank 0 keeps the key's digest. Rank 2 hashes the digest with "1", then that result with "2".
    // The identity is 8 + 16 = 24 bytes.
    for (int step = 1; step <= rank; ++step)
        digest =
            QCryptographicHash::hash(digest + QByteArray::number(step), QCryptographicHash::Sha256)
                .left(16);
    return identity + digest;
}

QByteArray ArchiveText::sessionKey(const QString &machine, const QString &productCode,
                                   const QString &location, const QString &productType,
                                   const QString &user, const QString &dongle,
                                   const QVariant &startText)
{
    // The 'w' prefix keeps a start that is present apart from a null one, which becomes an empty
    // field. "s3" marks the version 3 key.
    return key({QStringLiteral("s3"), machine, productCode, location, productType, user, dongle,
                startText.isNull() ? QString() : QLatin1Char('w') + startText.toString()});
}

QVariant ArchiveText::wallSeconds(const QVariant &epoch, const QVariant &offset)
{
    if (epoch.isNull() || offset.isNull())
        return QVariant(QVariant::LongLong);
    // The sum is the wall clock read as UTC: the same seconds that stored() adds to the instant as
    // the offset.
    return epoch.toLongLong() + offset.toLongLong();
}

QByteArray ArchiveText::sourceDigest(const QString &machine, const QString &productCode,
                                     const QString &location)
{
    // The full 32-byte SHA-256, so the length does not grow with the machine, code or location.
    return QCryptographicHash::hash(key({machine, productCode, location}),
                                    QCryptographicHash::Sha256);
}

QString ArchiveText::momentKey(const QVariant &text, const QVariant &epoch)
{
    // The 'e' and 't' prefixes keep an instant and a text from ever giving the same key.
    if (!epoch.isNull())
        return QLatin1Char('e') + QString::number(epoch.toLongLong());
    return QLatin1Char('t') + text.toString();
}
