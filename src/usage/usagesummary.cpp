#include "usagesummary.h"

#include <QSet>

#include <algorithm>

namespace {

// The figures of each machine's sessions and unpaired ends of type, in the order of the
// machines' names.
QVector<ProductTypeFigures> machineFigures(const UsageSessions &sessions, const QString &type,
                                           const QDate &periodFirst, const QDate &periodLast,
                                           int idleDays)
{
    const QStringList &names = sessions.machines();
    // Each machine's sessions by their places in the type's list: a copy of a session touches
    // its two moments, which lie all over the heap, and a million copies cost a fifth of a
    // second.
    QVector<QVector<int>> places(names.size());
    QVector<int> ends(names.size(), 0);
    const UsageSessionList all = sessions.sessions().value(type);
    for (int place = 0; place < all.size(); ++place) {
        const int machine = all.at(place).machine();
        if (machine >= 0)
            places[machine].append(place);
    }
    for (const int machine : sessions.unpairedEndMachines().value(type)) {
        if (machine >= 0)
            ++ends[machine];
    }
    QVector<int> machines;
    for (int machine = 0; machine < names.size(); ++machine) {
        if (!places.at(machine).isEmpty() || ends.at(machine) > 0)
            machines << machine;
    }
    std::sort(machines.begin(), machines.end(),
              [&](int a, int b) { return names.at(a) < names.at(b); });
    QVector<ProductTypeFigures> figures;
    for (const int machine : qAsConst(machines)) {
        figures << ProductTypeFigures::compute(names.at(machine), all, places.at(machine),
                                               ends.at(machine), periodFirst, periodLast,
                                               sessions.clocks());
        figures.last().markIdleDongles(periodLast, idleDays);
    }
    return figures;
}

// Every user name of the summary's sessions, once: each product type lists its users once.
QStringList userNames(const UsageSummary &summary)
{
    QSet<QString> names;
    for (const ProductTypeFigures &figures : summary.productTypes) {
        for (const ProductTypeFigures::User &user : figures.perUser)
            names.insert(user.name);
    }
    return names.values();
}

} // namespace

UsageSummary UsageSummary::compute(const QString &productCode, const UsageSessions &sessions,
                                   const QDate &from, const QDate &to, int idleDays,
                                   const QHash<QString, int> &owned, const UserGroups &groups)
{
    UsageSummary summary;
    summary.productCode = productCode;
    summary.from = from;
    summary.to = to;

    QDate first = from;
    QDate last = to;
    if (from.isNull() || to.isNull()) {
        QDate earliest;
        QDate latest;
        auto widen = [&](const QDateTime &moment) {
            if (!moment.isValid())
                return;
            const QDate date = moment.date();
            if (!earliest.isValid() || date < earliest)
                earliest = date;
            if (!latest.isValid() || date > latest)
                latest = date;
        };
        for (const UsageSessionList &list : sessions.sessions()) {
            for (const UsageSession &session : list) {
                widen(session.start());
                if (session.state() == UsageSession::Closed)
                    widen(session.end());
            }
        }
        if (from.isNull())
            first = earliest;
        if (to.isNull())
            last = latest;
    }
    if (first.isValid() && last.isValid() && first <= last) {
        summary.periodFirst = first;
        summary.periodLast = last;
    }

    const QStringList types = sessions.productTypes();
    for (const QString &type : types) {
        ProductTypeFigures figures = ProductTypeFigures::compute(
            type, sessions.sessions().value(type), sessions.unpairedEnds().value(type).size(),
            summary.periodFirst, summary.periodLast, sessions.clocks(), true, &groups);
        figures.markIdleDongles(summary.periodLast, idleDays);
        figures.owned = owned.value(type, -1);
        figures.trend = LicenceTrend::fit(figures.months, summary.periodFirst, summary.periodLast,
                                          figures.owned);
        // The site's figures are over the sessions of every machine together, so that its peak
        // is the most sessions at one instant across the machines.
        if (sessions.hasMachines())
            figures.perMachine =
                machineFigures(sessions, type, summary.periodFirst, summary.periodLast, idleDays);
        summary.productTypes.append(figures);
    }
    if (!groups.isEmpty())
        summary.patternsMatchingNone = groups.patternsMatchingNone(userNames(summary));
    return summary;
}
