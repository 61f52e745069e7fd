/*
 * Builds the summary's JSON tree: a root with the product code, the date bounds, the warnings and
 * one object per product type. figuresObject assembles a type's counts and users, then calls
 * addLicenceFigures for the concurrency, coverage, dongle and week figures. For the site it also
 * adds the months, the trend and the groups, and recurses into each machine with site false, so a
 * machine object has no perMachine of its own. Invalid moments and null dates become JSON null
 * rather than empty strings.
 */
#include "summaryjsonwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An invalid moment is written as null, so a reader can tell a missing moment from a date. A valid
// one is written in its own time, with no offset.
QJsonValue momentValue(const QDateTime &moment)
{
    if (!moment.isValid())
        return QJsonValue::Null;
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QJsonValue dateValue(const QDate &date)
{
    if (date.isNull())
        return QJsonValue::Null;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The figures that answer how many licences the site needs; the licences owned only for the
// site, whose they are.
void addLicenceFigures(const ProductTypeFigures &figures, bool site, QJsonObject *object)
{
    QJsonArray concurrency;
    // Entry N-1 of secondsAtLeast is the seconds with at least N sessions running, so index 0 is
    // written with atLeast 1, and the array has one object per level up to the peak.
    for (int level = 1; level <= figures.secondsAtLeast.size(); ++level)
        concurrency.append(
            QJsonObject{{QStringLiteral("atLeast"), level},
                        {QStringLiteral("seconds"), double(figures.secondsAtLeast.at(level - 1))}});
    QJsonArray coverage;
    // The three shares ask licencesFor how many licences cover 95%, 99% and all of the busy time.
    for (const double share : {0.95, 0.99, 1.0})
        coverage.append(QJsonObject{{QStringLiteral("share"), share},
                                    {QStringLiteral("licences"), figures.licencesFor(share)}});
    QJsonArray dongles;
    for (const ProductTypeFigures::Dongle &dongle : figures.perDongle)
        dongles.append(QJsonObject{
            {QStringLiteral("name"), dongle.name},
            {QStringLiteral("closedSessions"), dongle.closedSessions},
            {QStringLiteral("totalSeconds"), double(dongle.totalSeconds)},
            {QStringLiteral("users"), dongle.users},
            {QStringLiteral("firstStart"), momentValue(dongle.firstStart)},
            {QStringLiteral("lastStart"), momentValue(dongle.lastStart)},
            {QStringLiteral("idle"), dongle.idle},
        });
    QJsonArray week;
    // Days run 1 to 7 and hours 0 to 23, as cell takes them, so week is seven arrays of 24
    // objects, with the outer index being the day minus one.
    for (int day = 1; day <= 7; ++day) {
        QJsonArray hours;
        for (int hour = 0; hour < 24; ++hour) {
            const WorkingWeek::Cell cell = figures.week.cell(day, hour);
            hours.append(QJsonObject{{QStringLiteral("average"), cell.roundedAverage()},
                                     {QStringLiteral("peak"), cell.peak}});
        }
        week.append(hours);
    }
    object->insert(QStringLiteral("busySeconds"), double(figures.busySeconds));
    object->insert(QStringLiteral("concurrency"), concurrency);
    object->insert(QStringLiteral("coverage"), coverage);
    // Only the site gets owned and secondsOverOwned. When owned is negative the count is unknown,
    // and both are written as null instead of seconds measured against a negative count.
    if (site) {
        object->insert(QStringLiteral("owned"), figures.owned < 0 ? QJsonValue(QJsonValue::Null)
                                                                  : QJsonValue(figures.owned));
        object->insert(QStringLiteral("secondsOverOwned"),
                       figures.owned < 0 ? QJsonValue(QJsonValue::Null)
                                         : QJsonValue(double(figures.secondsOver(figures.owned))));
    }
    object->insert(QStringLiteral("perDongle"), dongles);
    object->insert(QStringLiteral("week"), week);
}

QJsonArray monthsArray(const QVector<MonthFigures> &months)
{
    QJsonArray array;
    for (const MonthFigures &month : months)
        array.append(QJsonObject{
            {QStringLiteral("month"), month.month.toString(QStringLiteral("yyyy-MM"))},
            {QStringLiteral("sessions"), month.closedSessions},
            {QStringLiteral("hours"), double(month.hundredthsOfHours()) / 100.0},
            {QStringLiteral("users"), month.users},
            {QStringLiteral("peak"), month.peakConcurrent},
            {QStringLiteral("licences99"), month.licences99},
        });
    return array;
}

QJsonArray groupsArray(const ProductTypeFigures &figures)
{
    QJsonArray array;
    for (const ProductTypeFigures::Group &group : figures.perGroup)
        array.append(QJsonObject{
            {QStringLiteral("name"), group.name},
            {QStringLiteral("closedSessions"), group.closedSessions},
            {QStringLiteral("totalSeconds"), double(group.totalSeconds)},
            {QStringLiteral("share"),
             figures.totalSeconds > 0 ? double(group.totalSeconds) / double(figures.totalSeconds)
                                      : 0.0},
            {QStringLiteral("users"), group.users},
            {QStringLiteral("peakConcurrent"), group.peakConcurrent},
            {QStringLiteral("licences99"), group.licences99},
        });
    return array;
}

QJsonValue trendValue(const LicenceTrend &trend)
{
    // An unfitted trend is null as a whole. Inside a fitted one, passesOwned is null when it holds
    // no valid month.
    if (!trend.isFitted())
        return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("months"), trend.months},
        {QStringLiteral("perMonth"), trend.perMonth},
        {QStringLiteral("spread"), trend.spread},
        {QStringLiteral("passesOwned"),
         trend.passesOwned.isValid()
             ? QJsonValue(trend.passesOwned.toString(QStringLiteral("yyyy-MM")))
             : QJsonValue(QJsonValue::Null)},
    };
}

// A product type's figures, or a machine's (site false: named after the machine, without the
// licences owned and without machines of its own).
QJsonObject figuresObject(const ProductTypeFigures &figures, bool site)
{
    QJsonArray users;
    for (const ProductTypeFigures::User &user : figures.perUser) {
        users.append(QJsonObject{
            {QStringLiteral("name"), user.name},
            {QStringLiteral("closedSessions"), user.closedSessions},
            {QStringLiteral("totalSeconds"), double(user.totalSeconds)},
            {QStringLiteral("peakConcurrent"), user.peakConcurrent},
            {QStringLiteral("firstStart"), momentValue(user.firstStart)},
            {QStringLiteral("lastStart"), momentValue(user.lastStart)},
        });
    }
    QJsonObject type{
        {QStringLiteral("name"), figures.name},
        {QStringLiteral("closedSessions"), figures.closedSessions},
        {QStringLiteral("openSessions"), figures.openSessions},
        {QStringLiteral("undatedSessions"), figures.undatedSessions},
        {QStringLiteral("invalidSessions"), figures.invalidSessions},
        {QStringLiteral("unpairedEnds"), figures.unpairedEnds},
        {QStringLiteral("users"), figures.users},
        {QStringLiteral("dongles"), figures.dongles},
        {QStringLiteral("totalSeconds"), double(figures.totalSeconds)},
        {QStringLiteral("peakConcurrent"), figures.peakConcurrent},
        {QStringLiteral("peakStart"), momentValue(figures.peakStart)},
        {QStringLiteral("perUser"), users},
    };
    addLicenceFigures(figures, site, &type);
    // Months, trend and groups belong to the site's object only, so a machine's object skips them.
    if (site) {
        type.insert(QStringLiteral("months"), monthsArray(figures.months));
        type.insert(QStringLiteral("trend"), trendValue(figures.trend));
        type.insert(QStringLiteral("perGroup"), groupsArray(figures));
    }
    // Each machine is built with site false, so the nesting stops after one level.
    if (site && !figures.perMachine.isEmpty()) {
        QJsonArray machines;
        for (const ProductTypeFigures &machine : figures.perMachine)
            machines.append(figuresObject(machine, false));
        type.insert(QStringLiteral("perMachine"), machines);
    }
    return type;
}

} // namespace

QByteArray SummaryJsonWriter::toJson(const UsageSummary &summary)
{
    QJsonArray types;
    for (const ProductTypeFigures &figures : summary.productTypes)
        types.append(figuresObject(figures, true));
    // from and to are the bounds the summary was asked for, and either may be null when it was
    // left open.
    const QJsonObject root{
        {QStringLiteral("product"), summary.productCode},
        {QStringLiteral("from"), dateValue(summary.from)},
        {QStringLiteral("to"), dateValue(summary.to)},
        {QStringLiteral("productTypes"), types},
        {QStringLiteral("warnings"), QJsonArray::fromStringList(summary.warnings)},
    };
    // Indented output ends with a line break, as the header states.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
