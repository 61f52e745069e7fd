#include "prxfilereader.h"

#include "flatjson.h"
#include "linepatternmatcher.h"
#include "textpool.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

const QString kRunStartPattern = QStringLiteral("PRXUIPluginFacade::onStartup enter");
const QString kRunEndPattern = QStringLiteral("PRXUIPluginFacade::~PRXUIPluginFacade enter");
const QString kUserSetPattern = QStringLiteral("set User");
const QString kEmailKey = QStringLiteral("email");
const QString kDogNumKey = QStringLiteral("dognum");
const QString kProductTypeKey = QStringLiteral("productType");
const QString kIn = QStringLiteral("In");
const QString kOut = QStringLiteral("Out");

// How a run ended.
enum class Closing
{
    // By its shutdown line: it gives its start and its end.
    ByEnd,
    // By the next start-up line: it gives its start alone.
    ByNextStart,
    // Not at all: a run still open at the end of the log has no known end and gives nothing.
    ByLogEnd,
};

// A run, as places in the list of events being read; -1 for a user-set or shutdown line it
// does not have.
struct ProductRun
{
    int start;
    int user;
    int end;
    Closing closing;
};

struct UserFields
{
    QString userName;
    QString dogNum;
    QString productType;
};

} // namespace

// What the pattern "(\{[\S\s]+\})" captures: its leftmost match starts at the first "{" and,
// being longest, ends at the last "}", with at least one character between. Found directly,
// since a regular expression search retries from every "{" and a message full of unclosed braces
// would cost quadratic time.
QStringRef PrxFileReader::jsonPart(const QString &message)
{
    const int last = message.lastIndexOf(QLatin1Char('}'));
    const int first = message.indexOf(QLatin1Char('{'));
    if (first < 0 || last < 0 || first > last - 2)
        return QStringRef();
    return message.midRef(first, last - first + 1);
}

namespace {

// The user's fields of a user-set message. Texts of the plain way go through the pools, so that
// runs of one product type or user share its text.
UserFields userFields(const QString &message, TextPool *pools)
{
    UserFields fields;
    const QStringRef part = PrxFileReader::jsonPart(message);
    if (part.isNull())
        return fields;
    // A plainly written object, as the product writes it, is read directly.
    static const QString keys[] = {kEmailKey, kDogNumKey, kProductTypeKey};
    QStringRef values[3];
    if (FlatJson::stringMembers(part, keys, 3, values)) {
        QString *const texts[] = {&fields.userName, &fields.dogNum, &fields.productType};
        for (int k = 0; k < 3; ++k) {
            if (!values[k].isNull())
                *texts[k] = pools[k].text(values[k]);
        }
        return fields;
    }
    const QString text = part.toString();
    // UTF-8, whatever the machine's local encoding: user names and product types are not ASCII
    // everywhere.
    QByteArray json = text.toUtf8();
    const int zero = json.indexOf('\0');
    if (zero >= 0)
        json.truncate(zero);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isNull())
        return fields;
    const QJsonObject object = document.object();
    fields.userName = object.value(kEmailKey).toString();
    fields.dogNum = object.value(kDogNumKey).toString();
    fields.productType = object.value(kProductTypeKey).toString();
    return fields;
}

// A run that gives rows: its user's fields, its start and, when it ended, its end.
struct FinishedRun
{
    UserFields fields;
    const LogEvent *start;
    const LogEvent *end;
};

void appendRows(UsageTable &table, const FinishedRun &run)
{
    UsageRecordList &rows = table[run.fields.productType];
    rows.append(UsageRecord(run.fields.userName, run.fields.dogNum, run.start->dateTime, kIn));
    if (run.end)
        rows.append(UsageRecord(run.fields.userName, run.fields.dogNum, run.end->dateTime, kOut));
}

// The runs of the events whose stamps parse, by time.
std::vector<ProductRun> runsByTime(const QVector<LogEvent> &events)
{
    std::vector<ProductRun> runs;
    bool open = false;
    for (int index = 0; index < events.size(); ++index) {
        const LogEvent &event = events.at(index);
        // Such an event has no place in time; see settleUndatedRuns().
        if (!event.dateTime.isValid())
            continue;
        switch (event.kind) {
        case RunStart:
            if (open)
                runs.back().closing = Closing::ByNextStart;
            runs.push_back(ProductRun{index, -1, -1, Closing::ByLogEnd});
            open = true;
            break;
        case RunEnd:
            if (!open)
                break;
            runs.back().end = index;
            runs.back().closing = Closing::ByEnd;
            open = false;
            break;
        case UserSet:
            if (open)
                runs.back().user = index;
            break;
        default:
            break;
        }
    }
    return runs;
}

// The places of the events in the order of the file.
std::vector<int> fileOrder(const QVector<LogEvent> &events)
{
    std::vector<int> order(size_t(events.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return events.at(a).sequence < events.at(b).sequence; });
    return order;
}

// What a run that the file closes with a shutdown line gives when its start-up or shutdown
// stamp does not parse: its rows, without that date, unless the run by time already ended at a
// parsable shutdown or, for a start-up without a date, its shutdown ended another run.
void settleFileRun(const QVector<LogEvent> &events, const ProductRun &run,
                   const std::vector<int> &runOfStart, const std::vector<bool> &endTaken,
                   std::vector<ProductRun> &runs)
{
    const bool startParsed = events.at(run.start).dateTime.isValid();
    const bool endParsed = events.at(run.end).dateTime.isValid();
    if (startParsed && endParsed)
        return;
    if (startParsed) {
        ProductRun &byTime = runs[size_t(runOfStart[size_t(run.start)])];
        if (byTime.closing != Closing::ByEnd)
            byTime = run;
        return;
    }
    if (!endParsed || !endTaken[size_t(run.end)])
        runs.push_back(run);
}

// Runs whose start-up or shutdown stamp does not parse have no place in time, so they are taken
// as the file gives them: from a start-up line to the shutdown line that follows before the next
// start-up, with the last user-set line between. They take nothing from the runs by time.
void settleUndatedRuns(const QVector<LogEvent> &events, std::vector<ProductRun> &runs)
{
    const auto undated = [](const LogEvent &event) { return !event.dateTime.isValid(); };
    if (std::none_of(events.cbegin(), events.cend(), undated))
        return;
    std::vector<int> runOfStart(size_t(events.size()), -1);
    std::vector<bool> endTaken(size_t(events.size()), false);
    for (size_t index = 0; index < runs.size(); ++index) {
        runOfStart[size_t(runs[index].start)] = int(index);
        if (runs[index].closing == Closing::ByEnd)
            endTaken[size_t(runs[index].end)] = true;
    }
    int start = -1;
    int user = -1;
    for (const int index : fileOrder(events)) {
        switch (events.at(index).kind) {
        case RunStart:
            start = index;
            user = -1;
            break;
        case RunEnd:
            if (start >= 0)
                settleFileRun(events, ProductRun{start, user, index, Closing::ByEnd}, runOfStart,
                              endTaken, runs);
            start = -1;
            user = -1;
            break;
        case UserSet:
            if (start >= 0)
                user = index;
            break;
        default:
            break;
        }
    }
}

} // namespace

UsageTable PrxFileReader::buildUsageTable(const QVector<LogEvent> &events) const
{
    std::vector<ProductRun> runs = runsByTime(events);
    settleUndatedRuns(events, runs);

    // The runs that give rows first, then the rows, each product type's in a table of the size
    // it needs.
    std::vector<FinishedRun> finished;
    TextPool pools[3];
    for (const ProductRun &run : runs) {
        if (run.closing == Closing::ByLogEnd || run.user < 0 ||
            events.at(run.user).message.isEmpty())
            continue;
        const LogEvent *end = run.closing == Closing::ByEnd ? &events.at(run.end) : nullptr;
        finished.push_back(FinishedRun{userFields(events.at(run.user).message, pools),
                                       &events.at(run.start), end});
    }

    QHash<QString, int> rowCounts;
    for (const FinishedRun &done : finished)
        rowCounts[done.fields.productType] += done.end ? 2 : 1;
    UsageTable table;
    for (auto count = rowCounts.cbegin(); count != rowCounts.cend(); ++count)
        table[count.key()].reserve(count.value());
    for (const FinishedRun &done : finished)
        appendRows(table, done);
    return table;
}

QString PrxFileReader::runStartPattern() const
{
    return kRunStartPattern;
}

QString PrxFileReader::runEndPattern() const
{
    return kRunEndPattern;
}

QString PrxFileReader::userSetPattern() const
{
    return kUserSetPattern;
}

QString PrxFileReader::linePattern() const
{
    // The matcher's own pattern, so that the linear scan it stands for is always the one used.
    return LinePatternMatcher::stampedLinePattern();
}

qint32 PrxFileReader::dateCaptureIndex() const
{
    return 1;
}

qint32 PrxFileReader::timeCaptureIndex() const
{
    return 2;
}

qint32 PrxFileReader::messageCaptureIndex() const
{
    return 3;
}
