#include "filereaderbyregular.h"

#include "datetimecodec.h"
#include "growthestimate.h"
#include "linepatternmatcher.h"
#include "linereader.h"
#include "regularfile.h"
#include "timeorder.h"

#include <QByteArray>
#include <QFile>
#include <QRegExp>
#include <QVarLengthArray>

#include <algorithm>

namespace {

const QString kStampFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// A user-set message is one JSON object of a few hundred characters; beyond this its
// continuation lines are passed over, not joined, so a log without stamps cannot fill memory.
constexpr int kMaxMessageLength = 1 << 20;

// The plain text a pattern stands for, when it has no character with a special meaning in
// QRegExp's default syntax; such a pattern is found exactly where its text stands.
bool literalText(const QString &pattern, QByteArray *text)
{
    static const QString special = QStringLiteral("\\^$.[]|()?*+{}");
    if (pattern.isEmpty())
        return false;
    for (const QChar c : pattern) {
        if (special.contains(c))
            return false;
    }
    *text = pattern.toUtf8();
    return true;
}

// One of the three event patterns. A plain text is looked up directly, which is what QRegExp
// finds for it, in linear time whatever the message holds.
class EventPattern
{
public:
    explicit EventPattern(const QString &pattern)
        : m_plain(literalText(pattern, &m_bytes)), m_text(pattern), m_regExp(pattern)
    {
    }

    bool foundIn(const QStringRef &message) const
    {
        if (m_plain)
            return message.contains(m_text);
        return m_regExp.indexIn(message.toString()) >= 0;
    }

private:
    QByteArray m_bytes;
    bool m_plain;
    QString m_text;
    QRegExp m_regExp;
};

// The lines of one log read for events: which lines hold one, of what kind, at what moment and
// with what message, a user-set message joined with its continuation lines.
class EventScan
{
public:
    EventScan(const FileReaderByRegular &reader, QFile *file, FileReaderByRegular::Scan scan)
        : m_dateIndex(reader.dateCaptureIndex()), m_timeIndex(reader.timeCaptureIndex()),
          m_messageIndex(reader.messageCaptureIndex()), m_startPattern(reader.runStartPattern()),
          m_endPattern(reader.runEndPattern()), m_userPattern(reader.userSetPattern()),
          m_line(reader.linePattern()), m_stampCodec(kStampFormat), m_source(file)
    {
        QVector<QByteArray> literals(3);
        const bool plainMarkers = literalText(reader.runStartPattern(), &literals[0]) &&
                                  literalText(reader.runEndPattern(), &literals[1]) &&
                                  literalText(reader.userSetPattern(), &literals[2]);
        m_skipLines = scan == FileReaderByRegular::Scan::Fast && plainMarkers;
        if (m_skipLines)
            m_source.setCandidateTexts(literals);
    }

    // The next line that holds an event, as an event; false at the end of the file.
    bool next(LogEvent *event)
    {
        QString line;
        while (nextLine(&line)) {
            if (!m_line.search(line))
                continue;
            const QStringRef messageText = m_line.capRef(m_messageIndex);
            event->kind = kindOf(messageText);
            if (event->kind == None)
                continue;
            event->dateTime = stamp();
            event->message = message(event->kind, messageText);
            return true;
        }
        return false;
    }

    const LineReader &source() const { return m_source; }

private:
    // The line held back from the end of a user-set message, else the next line of the file.
    bool nextLine(QString *line)
    {
        if (m_hasHeldLine) {
            *line = m_heldLine;
            m_hasHeldLine = false;
            return true;
        }
        if (!(m_skipLines ? m_source.nextCandidate(&m_view) : m_source.next(&m_view)))
            return false;
        *line = LineReader::decode(m_view);
        return true;
    }

    qint32 kindOf(const QStringRef &messageText) const
    {
        if (m_startPattern.foundIn(messageText))
            return RunStart;
        if (m_endPattern.foundIn(messageText))
            return RunEnd;
        if (m_userPattern.foundIn(messageText))
            return UserSet;
        return None;
    }

    // The moment of the line last matched: its date, a blank and its time, as captured.
    QDateTime stamp()
    {
        const QStringRef dateText = m_line.capRef(m_dateIndex);
        const QStringRef timeText = m_line.capRef(m_timeIndex);
        m_stamp.resize(dateText.size() + 1 + timeText.size());
        std::copy(dateText.begin(), dateText.end(), m_stamp.begin());
        m_stamp[dateText.size()] = QLatin1Char(' ');
        std::copy(timeText.begin(), timeText.end(), m_stamp.begin() + dateText.size() + 1);
        return m_stampCodec.parse(m_stamp.constData(), m_stamp.size());
    }

    QString message(qint32 kind, const QStringRef &messageText)
    {
        if (kind == UserSet)
            return userSetMessage(messageText.toString());
        // Start-up and shutdown lines repeat one message; the events share its text.
        QString &last = m_lastMessage[kind];
        if (last.isNull() || messageText != last)
            last = messageText.toString();
        return last;
    }

    // A user-set message goes on over the lines up to the next line of the log's own pattern,
    // which is held for the next event.
    QString userSetMessage(QString message)
    {
        while (m_source.next(&m_view)) {
            const QString continuation = LineReader::decode(m_view);
            if (m_line.search(continuation)) {
                m_heldLine = continuation;
                m_hasHeldLine = true;
                break;
            }
            if (message.size() < kMaxMessageLength)
                message += continuation.leftRef(kMaxMessageLength - message.size());
        }
        return message;
    }

    const int m_dateIndex;
    const int m_timeIndex;
    const int m_messageIndex;
    const EventPattern m_startPattern;
    const EventPattern m_endPattern;
    const EventPattern m_userPattern;
    LinePatternMatcher m_line;
    const DateTimeCodec m_stampCodec;
    LineReader m_source;
    bool m_skipLines = false;
    LineReader::View m_view;
    QString m_heldLine;
    bool m_hasHeldLine = false;
    QVarLengthArray<QChar, 64> m_stamp;
    QString m_lastMessage[UserSet + 1];
};

} // namespace

LocationRead FileReaderByRegular::readLocation(const QString &path)
{
    LocationRead result;
    QVector<LogEvent> events;
    if (readEvents(path, &events, Scan::Fast, &result.status))
        result.table = buildUsageTable(events);
    return result;
}

bool FileReaderByRegular::readEvents(const QString &path, QVector<LogEvent> *events, Scan scan,
                                     LocationRead::Status *status) const
{
    events->clear();
    QFile file;
    // Line ends are handled by LineReader, which delivers CR LF as LF.
    const RegularFile::Outcome outcome = RegularFile::open(path, &file);
    if (status)
        *status = RegularFile::locationStatus(outcome);
    if (outcome != RegularFile::Outcome::Opened)
        return false;

    EventScan lines(*this, &file, scan);
    const LineReader &source = lines.source();
    LogEvent event;
    while (lines.next(&event)) {
        if (events->size() == events->capacity())
            events->reserve(grownCapacity(events->size() + 1, source.consumed(), file.size(),
                                          sizeof(LogEvent)));
        event.sequence = events->size();
        events->append(std::move(event));
        event = LogEvent();
    }

    // Events of a log that stopped part-way would pass for all of it: it could not be read.
    if (source.failed()) {
        events->clear();
        if (status)
            *status = LocationRead::Status::Unreadable;
        return false;
    }

    // Events of the same second keep their file order, so results do not vary between runs.
    TimeOrder::sort(*events,
                    [](const LogEvent &event) { return TimeOrder::secondsOf(event.dateTime); });
    return true;
}
