/*
 * Turns an export's outcome into one sentence for the user, chosen by its status. Every path in it
 * is shown with the platform's separators. A successful export lists what was written, with its
 * row, product type and session counts, then any unread or missing logs, missing groups, warnings
 * and notices. The failing statuses each name their cause. SourceFailed and SourceOnly give an
 * empty string.
 */
#include "exportoutcome.h"

#include <QDir>

namespace {

// Paths as the platform writes them: on Windows with backslashes throughout, not a folder's
// backslashes followed by the slash a file name was joined with.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Converts each path in turn, keeping the list's order.
QStringList shown(const QStringList &paths)
{
    QStringList native;
    for (const QString &path : paths)
        native << shown(path);
    return native;
}

// "the configuration lists A and B, which have no group of their own"
QString missingGroups(const QStringList &names)
{
    QStringList groups;
    for (const QString &name : names)
        groups << QStringLiteral("[%1]").arg(name);
    // For {"A"} this gives "the configuration lists A but has no group [A]"; for {"A", "B"} it
    // gives "the configuration lists A, B but has no groups [A], [B]".
    return QStringLiteral("the configuration lists %1 but has no %2 %3")
        .arg(names.join(QStringLiteral(", ")),
             names.size() == 1 ? QStringLiteral("group") : QStringLiteral("groups"),
             groups.join(QStringLiteral(", ")));
}

} // namespace

QString ExportOutcome::counted(qint64 count, const QString &one, const QString &many)
{
    // The singular is used only for exactly one: 1 gives "1 row", while 0 gives "0 rows".
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

QString ExportOutcome::sentence() const
{
    switch (status) {
    case Written:
    case WrittenWithUnreadableLogs: {
        QString counts =
            ExportOutcome::counted(rows, QStringLiteral("row"), QStringLiteral("rows")) +
            QStringLiteral(", ") +
            ExportOutcome::counted(productTypes, QStringLiteral("product type"),
                                   QStringLiteral("product types"));
        // A negative session count is left out of the counts. ExportJob fills it in only when
        // sessions were wanted.
        if (sessions >= 0)
            counts +=
                QStringLiteral(", ") + ExportOutcome::counted(sessions, QStringLiteral("session"),
                                                              QStringLiteral("sessions"));
        // For example: "Wrote C:\out\a.pdf and C:\out\b.pdf (120 rows, 3 product types, 4
        // sessions)".
        QString text = QStringLiteral("Wrote %1 (%2)")
                           .arg(shown(writtenPaths).join(QStringLiteral(" and ")), counts);
        if (!unreadableLocations.isEmpty())
            text += QStringLiteral("; could not read %1")
                        .arg(shown(unreadableLocations).join(QStringLiteral(", ")));
        if (!missingLocations.isEmpty())
            text += QStringLiteral("; no log at %1")
                        .arg(shown(missingLocations).join(QStringLiteral(", ")));
        if (!missingConfigs.isEmpty())
            text += QStringLiteral("; ") + missingGroups(missingConfigs);
        // Warnings and then notices follow the location problems, each keeping the order it was
        // collected in.
        for (const QString &warning : warnings)
            text += QStringLiteral("; warning: %1").arg(warning);
        for (const QString &notice : notices)
            text += QStringLiteral("; note: %1").arg(notice);
        return text;
    }
    case NoConfiguration:
        return QStringLiteral("Cannot read the product configuration %1: it is missing, "
                              "unreadable or lists no products")
            .arg(shown(path));
    case NoReader:
        return QStringLiteral("No reader is registered for product code \"%1\"; codes with a "
                              "reader: %2")
            .arg(productCode, codesWithReader.isEmpty()
                                  ? QStringLiteral("none")
                                  : codesWithReader.join(QStringLiteral(", ")));
    case NoExportFolder:
        // A set failure means the folder was tried and could not be made, so the reason for that
        // is added.
        if (failure.failed())
            return QStringLiteral("Export folder does not exist and could not be made: %1: %2")
                .arg(shown(path), failure.reason());
        return QStringLiteral("Export folder does not exist: %1").arg(shown(path));
    case NotAFolder:
        return QStringLiteral("Export folder is not a folder: %1").arg(shown(path));
    // Gives each cause that was found; the list of them may be empty.
    case NoLogs: {
        QStringList why;
        if (!unreadableLocations.isEmpty())
            why << QStringLiteral("could not read %1")
                       .arg(shown(unreadableLocations).join(QStringLiteral(", ")));
        if (!missingLocations.isEmpty())
            why << QStringLiteral("looked for %1")
                       .arg(shown(missingLocations).join(QStringLiteral(", ")));
        if (!missingConfigs.isEmpty())
            why << missingGroups(missingConfigs);
        return QStringLiteral("No log of %1 was found (%2); nothing was written")
            .arg(productCode, why.join(QStringLiteral("; ")));
    }
    case OutputIsInput:
        return QStringLiteral("Nothing was read or written: the output %1 is the same file as "
                              "%2, which this export also reads or writes")
            .arg(shown(path), shown(clashingPath));
    case WriteFailed: {
        // When the renames stop partway, writtenPaths holds the files already replaced. The failed
        // one follows them, and unchangedPaths holds the files after it.
        QString text =
            writtenPaths.isEmpty()
                ? QStringLiteral("Could not write %1: %2").arg(shown(failedPath), failure.reason())
                : QStringLiteral("Wrote %1, but could not write %2: %3")
                      .arg(shown(writtenPaths).join(QStringLiteral(" and ")), shown(failedPath),
                           failure.reason());
        if (!unchangedPaths.isEmpty())
            text += QStringLiteral("; %1 left as before")
                        .arg(shown(unchangedPaths).join(QStringLiteral(" and ")));
        else if (writtenPaths.isEmpty())
            text += QStringLiteral("; the previous files were left as they were");
        return text;
    }
    case Cancelled:
        return QStringLiteral("Export cancelled; the previous files were left as they were");
    case SourceFailed:
    // These statuses fall through to the empty string below.
    case SourceOnly:
        break;
    }
    return QString();
}
