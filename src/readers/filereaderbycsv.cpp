#include "filereaderbycsv.h"

#include "datetimecodec.h"
#include "growthestimate.h"
#include "hugepages.h"
#include "linereader.h"
#include "regularfile.h"
#include "textpool.h"

#include <QByteArray>
#include <QFile>
#include <QtAlgorithms>

#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define PLINTHRA_CSV_SSE2 1
#include <emmintrin.h>
#endif

namespace {

const QString kInAction = QStringLiteral("In");
const QString kOutAction = QStringLiteral("Out");
const QString kMomentTemplate = QStringLiteral("yyyy%1MM%1dd HH:mm");
// Tried in this order; a moment holding both ends up parsed with the last one.
const QString kDateSeparators[] = {QStringLiteral("-"), QStringLiteral("/")};
const char kDateSeparatorBytes[] = {'-', '/'};
static_assert(sizeof(kDateSeparatorBytes) == sizeof(kDateSeparators) / sizeof(QString),
              "one byte per date separator");
constexpr char kFieldSeparatorByte = ',';
constexpr char kDroppedMarkByte = ';';
const QChar kDroppedMark = QLatin1Char(kDroppedMarkByte);
const QChar kLineEnd = QLatin1Char('\n');
constexpr int kFieldCount = 5;

QString textOf(const QStringRef &text)
{
    return text.toString();
}

QString textOf(QLatin1String text)
{
    return QString(text);
}

// The rows still go under the first type; the log's other types are kept to be said, a few
// of them: a log of a million types must not cost a million comparisons a line.
template <typename Text> void noteOtherType(const Text &type, LocationRead *read)
{
    for (const QString &known : qAsConst(read->otherProductTypes)) {
        if (type == known)
            return;
    }
    if (read->otherProductTypes.size() < LocationRead::kMostOtherTypes)
        read->otherProductTypes.append(textOf(type));
    else
        read->moreProductTypes = true;
}

// A line of ASCII without NUL bytes and without marks is its own text, byte for byte.
bool plainByte(char c)
{
    // NUL wraps round to 0xFF; 0x80 and above stay at 0x7F and above.
    return uchar(uchar(c) - 1) < 0x7F && c != kDroppedMarkByte;
}

enum class PlainLine
{
    No,
    FiveFields,
    OtherFields
};

// Whether the line is plain and, if it is, where its commas stand as findCommas says, in one
// pass over the bytes: sixteen at a time where SSE2 is available.
PlainLine scanPlainLine(const char *data, int size, int *cuts)
{
    cuts[0] = -1;
    int commas = 0;
    const auto comma = [&](int at) {
        if (++commas < kFieldCount)
            cuts[commas] = at;
    };
    int at = 0;
#ifdef PLINTHRA_CSV_SSE2
    const __m128i one = _mm_set1_epi8(1);
    const __m128i mark = _mm_set1_epi8(kDroppedMarkByte);
    const __m128i separator = _mm_set1_epi8(kFieldSeparatorByte);
    for (; at + 16 <= size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        // Signed, NUL and every byte from 0x80 up are below 1.
        const __m128i other = _mm_or_si128(_mm_cmpgt_epi8(one, block), _mm_cmpeq_epi8(block, mark));
        if (_mm_movemask_epi8(other) != 0)
            return PlainLine::No;
        for (unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, separator)));
             found != 0; found &= found - 1)
            comma(at + qCountTrailingZeroBits(found));
    }
#endif
    for (; at < size; ++at) {
        if (!plainByte(data[at]))
            return PlainLine::No;
        if (data[at] == kFieldSeparatorByte)
            comma(at);
    }
    if (commas != kFieldCount - 1)
        return PlainLine::OtherFields;
    cuts[kFieldCount] = size;
    return PlainLine::FiveFields;
}

// Where the four commas of a line of five fields stand, in cuts[1] to cuts[4], with cuts[0] -1
// and cuts[5] the length. The commas are found once; a line of many thousand commas is given
// up at the sixth.
bool findCommas(const QChar *chars, int length, int *cuts)
{
    cuts[0] = -1;
    int commas = 0;
    for (int i = 0; i < length && commas < kFieldCount; ++i) {
        if (chars[i] == QLatin1Char(kFieldSeparatorByte))
            cuts[++commas] = i;
    }
    if (commas != kFieldCount - 1)
        return false;
    cuts[kFieldCount] = length;
    return true;
}

// Grows rows, when two more would not fit, by an estimate from how much of the file was read.
void makeRoomForTwo(UsageRecordList *rows, qint64 consumed, qint64 fileSize)
{
    if (rows->size() + 2 <= rows->capacity())
        return;
    rows->reserve(grownCapacity(rows->size() + 2, consumed, fileSize, sizeof(UsageRecord)));
    HugePages::advise(rows->constData(), size_t(rows->capacity()) * sizeof(UsageRecord));
}

// Turns the fields of a log's lines into rows: what a read keeps from line to line, the
// date-time codecs, the pools of names and the product type of the table. A line's fields come
// as Latin-1 bytes or as decoded text, alike.
class CsvUses
{
public:
    explicit CsvUses(LocationRead *read) : m_read(read)
    {
        for (const QString &separator : kDateSeparators)
            m_codecs.append(DateTimeCodec(kMomentTemplate.arg(separator)));
    }

    // The use of a line of five fields, field(i) the i-th: its "In" and its "Out" row.
    template <typename Field> void add(const Field &field, UsageRecordList *rows)
    {
        noteProductType(field(2));
        const QDateTime start = moment(field(3));
        const QDateTime end = moment(field(4));
        QString userName = m_userNames.text(field(0));
        QString dogNum = m_dogNums.text(field(1));
        rows->append(UsageRecord(userName, dogNum, start, kInAction));
        rows->append(UsageRecord(std::move(userName), std::move(dogNum), end, kOutAction));
    }

    // The first product type the log named; the rows are all filed under it.
    const QString &tableKey() const { return m_tableKey; }

private:
    template <typename Text> void noteProductType(const Text &type)
    {
        if (type.isEmpty())
            return;
        if (m_tableKey.isEmpty())
            m_tableKey = textOf(type);
        else if (type != m_tableKey)
            noteOtherType(type, m_read);
    }

    // A moment holding both date separators ends up parsed with the last one.
    QDateTime moment(QLatin1String text) const
    {
        QDateTime parsed;
        for (int i = 0; i < m_codecs.size(); ++i) {
            if (std::memchr(text.data(), kDateSeparatorBytes[i], size_t(text.size())))
                parsed = m_codecs.at(i).parseLatin1(text.data(), text.size());
        }
        return parsed;
    }

    QDateTime moment(const QStringRef &text) const
    {
        QDateTime parsed;
        for (int i = 0; i < m_codecs.size(); ++i) {
            if (text.contains(kDateSeparators[i]))
                parsed = m_codecs.at(i).parse(text.unicode(), text.size());
        }
        return parsed;
    }

    LocationRead *m_read;
    QVector<DateTimeCodec> m_codecs;
    // One pool each: a log of distinct users may still repeat its dongles.
    TextPool m_userNames;
    TextPool m_dogNums;
    QString m_tableKey;
};

} // namespace

LocationRead FileReaderByCSV::readLocation(const QString &path)
{
    LocationRead result;
    QFile file;
    // LineReader delivers a CR LF line end as LF.
    const RegularFile::Outcome outcome = RegularFile::open(path, &file);
    result.status = RegularFile::locationStatus(outcome);
    if (outcome != RegularFile::Outcome::Opened)
        return result;

    CsvUses uses(&result);
    UsageRecordList rows;
    const qint64 fileSize = file.size();
    LineReader lines(&file);
    LineReader::View view;
    QString line;
    int cuts[kFieldCount + 1];
    while (lines.next(&view)) {
        const PlainLine plain = scanPlainLine(view.data, view.size, cuts);
        if (plain == PlainLine::FiveFields) {
            // ASCII without marks: the bytes are the text, and are read as they stand.
            makeRoomForTwo(&rows, lines.consumed(), fileSize);
            uses.add(
                [&](int index) {
                    return QLatin1String(view.data + cuts[index] + 1,
                                         cuts[index + 1] - cuts[index] - 1);
                },
                &rows);
        } else if (plain == PlainLine::No) {
            // What is done with any line: decode, then drop every mark and line end.
            line = LineReader::decode(view);
            line.remove(kDroppedMark);
            line.remove(kLineEnd);
            if (!findCommas(line.constData(), line.size(), cuts))
                continue;
            makeRoomForTwo(&rows, lines.consumed(), fileSize);
            uses.add(
                [&](int index) {
                    return line.midRef(cuts[index] + 1, cuts[index + 1] - cuts[index] - 1);
                },
                &rows);
        }
    }

    // Rows of a log that stopped part-way would pass for all of it: it could not be read.
    if (lines.failed()) {
        result.status = LocationRead::Status::Unreadable;
        result.otherProductTypes.clear();
        result.moreProductTypes = false;
        return result;
    }
    result.table.insert(uses.tableKey(), rows);
    return result;
}
