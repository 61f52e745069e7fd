/*
 * Reads every configured log location of one product through that product's reader and merges the
 * rows into one table, then orders each key's rows by time. configsOf picks the store's
 * configurations, skipping null ones, named ones the store has no group for, and any whose log
 * path is a file already seen. collectUsage walks those in order and can pair each location's rows
 * into sessions before the rows are moved into the merged table. The public documents folder is
 * asked for afresh each time a path is built. The free functions at the end send an export through
 * ExportJob with the process-wide environment.
 */
#include "exportdriver.h"

#include "exportenvironment.h"
#include "exportjob.h"
#include "fileidentity.h"
#include "productconfigstore.h"
#include "publicdocuments.h"
#include "readerregistry.h"
#include "timeorder.h"

#include <QDir>
#include <QSet>
#include <QSharedPointer>

#include <utility>

namespace {

const QChar kSeparator = QLatin1Char('/');

// One log of several product types: its rows all go under the first, and that is said.
QString mixedTypesWarning(const QString &location, const LocationRead &read)
{
    // An empty table has no first key, so the sentence then names no type after "besides" and
    // "as".
    const QString filedUnder = read.table.isEmpty() ? QString() : read.table.firstKey();
    QString others = read.otherProductTypes.join(QStringLiteral(", "));
    if (read.moreProductTypes)
        others += QStringLiteral(" and more");
    return QStringLiteral("%1 holds rows of %2 besides %3; all of them were counted as %3")
        .arg(location, others, filedUnder);
}

} // namespace

// The fixed folder is wrapped in a function that returns the same text on every call, so both
// constructors share one code path.
ExportDriver::ExportDriver(const ProductConfigStore &store, const ReaderRegistry &registry,
                           const QString &publicDocumentsFolder)
    : ExportDriver(store, registry, [publicDocumentsFolder] { return publicDocumentsFolder; })
{
}

ExportDriver::ExportDriver(const ProductConfigStore &store, const ReaderRegistry &registry,
                           std::function<QString()> publicDocumentsFolder)
    : m_store(store), m_registry(registry),
      m_publicDocumentsFolder(std::move(publicDocumentsFolder))
{
}

ExportDriver ExportDriver::processWide()
{
    // PublicDocuments::path is passed as a function, not called here, so every location path built
    // later looks the folder up again.
    return ExportDriver(ProductConfigStore::instance(), ReaderRegistry::instance(),
                        std::function<QString()>(&PublicDocuments::path));
}

UsageTable ExportDriver::collectUsage(const QString &productCode, bool *hasReader,
                                      UsageSessions *sessions,
                                      QVector<QPair<QString, UsageSessions>> *perLocation,
                                      const std::function<bool(int, int)> &beforeLocation,
                                      QStringList *unreadable, QStringList *warnings) const
{
    const QSharedPointer<IFileReader> reader = m_registry.readerFor(productCode);
    // Without a reader the method returns at once: sessions, perLocation, unreadable and warnings
    // are left untouched.
    if (hasReader)
        *hasReader = !reader.isNull();
    UsageTable merged;
    if (reader.isNull())
        return merged;

    const QList<QSharedPointer<ProductConfigStruct>> configs = configsOf(productCode);
    for (int index = 0; index < configs.size(); ++index) {
        // Answering false stops before this location is read; the break still leads to the
        // ordering below, so a partial table comes back ordered too.
        if (beforeLocation && !beforeLocation(index, int(configs.size())))
            break;
        const ProductConfigStruct &config = *configs.at(index);
        const QString location = m_publicDocumentsFolder() + kSeparator + logLocation(config);
        LocationRead read = reader->readLocation(location);
        if (unreadable) {
            if (read.status == LocationRead::Status::Unreadable)
                unreadable->append(location);
            unreadable->append(read.unreadableFiles);
        }
        if (warnings && !read.otherProductTypes.isEmpty())
            warnings->append(mixedTypesWarning(location, read));
        // Only the table is moved out; read.status is still needed below to decide whether the
        // location goes into perLocation.
        UsageTable part = std::move(read.table);
        // A use's two rows are adjacent only in the order one reader gives for one location.
        if (sessions || perLocation) {
            // Pairing must come before the merge, because after it a key's list holds several
            // locations' rows end to end.
            const UsageSessions located = UsageSessions::fromLocationRows(part);
            if (sessions)
                sessions->append(located);
            // A location that could not be read gives the archive nothing, not even its name:
            // an ingest must never record it as read and empty. Nor does one with no log.
            if (perLocation && read.status == LocationRead::Status::Read)
                perLocation->append(qMakePair(logLocation(config), located));
        }
        // With the moving overload, a key new to merged takes part's whole list by swap, with no
        // row copied.
        merge(merged, std::move(part));
    }
    // Ordering once at the end, not per location, sorts each key's combined list a single time.
    orderByTime(merged);
    if (sessions)
        sessions->orderByStart();
    return merged;
}

QStringList ExportDriver::logLocations(const QString &productCode) const
{
    QStringList locations;
    const QList<QSharedPointer<ProductConfigStruct>> configs = configsOf(productCode);
    for (const QSharedPointer<ProductConfigStruct> &config : configs)
        locations << m_publicDocumentsFolder() + kSeparator + logLocation(*config);
    return locations;
}

QList<QSharedPointer<ProductConfigStruct>> ExportDriver::configsOf(const QString &productCode) const
{
    QList<QSharedPointer<ProductConfigStruct>> configs;
    const QStringList names = m_store.configNames(productCode);
    // A location listed twice, by one name or by two, under any spelling (x64/., a link), would
    // count each of its rows twice: the files themselves are compared.
    QVector<FileIdentity> locations;
    for (const QString &name : names) {
        const QSharedPointer<ProductConfigStruct> config = m_store.config(name);
        // A name without a group is said as such (see missingConfigs), not read as the public
        // documents folder.
        if (config.isNull() || (!name.isEmpty() && !m_store.hasGroup(name)))
            continue;
        // Example: two configuration names whose paths reach the same file; the first is kept and
        // the second is skipped here, so its rows are never read twice.
        const FileIdentity location(m_publicDocumentsFolder() + kSeparator + logLocation(*config));
        const auto same = [&](const FileIdentity &seen) { return seen.sameFile(location); };
        // Each new location is compared with every one kept so far, so the check is a linear scan
        // per configuration.
        if (std::any_of(locations.cbegin(), locations.cend(), same))
            continue;
        locations << location;
        configs << config;
    }
    return configs;
}

QString ExportDriver::logLocation(const ProductConfigStruct &config)
{
    // Example: company "C", product "P", platform code "x64" and log name "usage.csv" give
    // "C/P/x64/usage.csv".
    return config.company + kSeparator + config.product + kSeparator + config.platformCode +
           kSeparator + config.logName;
}

void ExportDriver::merge(UsageTable &merged, const UsageTable &part)
{
    for (auto entry = part.constBegin(); entry != part.constEnd(); ++entry) {
        auto existing = merged.find(entry.key());
        if (existing == merged.end())
            merged.insert(entry.key(), entry.value());
        else
            existing.value() += entry.value();
    }
}

void ExportDriver::merge(UsageTable &merged, UsageTable &&part)
{
    for (auto entry = part.begin(); entry != part.end(); ++entry) {
        // operator[] creates an empty list for a new key, so even an empty list in part still adds
        // its key to merged.
        UsageRecordList &rows = merged[entry.key()];
        if (rows.isEmpty()) {
            // When merged's list is empty, part's list is swapped in whole and part's entry is
            // left empty.
            rows.swap(entry.value());
            continue;
        }
        rows.reserve(rows.size() + entry.value().size());
        for (UsageRecord &row : entry.value())
            rows.append(std::move(row));
    }
}

void ExportDriver::orderByTime(UsageTable &table)
{
    for (auto entry = table.begin(); entry != table.end(); ++entry) {
        // Because the sort keeps the order of rows with equal seconds, ties keep merge order, and
        // so the earlier configured location comes first.
        TimeOrder::sort(entry.value(), [](const UsageRecord &row) {
            return TimeOrder::secondsOf(row.dateTime());
        });
    }
}

bool canExport(const QString &productCode, const QString &folder)
{
    Q_UNUSED(productCode)
    return QDir(folder).exists();
}

bool exportUsageReport(const QString &productCode, const QString &folder)
{
    // Only the product code and folder are set; every other request field keeps its default, and
    // the result is reduced to succeeded().
    ExportRequest request;
    request.productCode = productCode;
    request.folder = folder;
    return ExportJob::run(ExportEnvironment::processWide(), request).succeeded();
}

QString publicDocumentsPath()
{
    return PublicDocuments::path();
}
