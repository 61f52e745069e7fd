/*
 * Turns an operating-system error number, or a write that failed for no stated reason, into a
 * FileFailure a user can act on, and words each kind as a short reason. fromErrorNumber maps error
 * numbers that say enough by themselves, and passes permission errors to diagnose, which looks at
 * the target, its folder and the free space.
 */
#include "filefailure.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>

// Zero is no failure. EDQUOT counts only where the platform defines it, and an unlisted number
// keeps the system's own text.
FileFailure FileFailure::fromErrorNumber(int error, const QString &target)
{
    switch (error) {
    case 0:
        return FileFailure(None);
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
        return FileFailure(FolderInTheWay);
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return FileFailure(DiskFull);
    case EBUSY:
    case ETXTBSY:
        return FileFailure(FileLocked);
    case ENOENT:
        return FileFailure(Other, QStringLiteral("its folder does not exist"));
    case ELOOP:
        return FileFailure(Other, QStringLiteral("a symbolic link is in the way"));
    case EACCES:
    case EPERM:
    case EROFS:
        // A permission error does not tell whether the folder, the file or the medium refused, so
        // the target is looked at instead.
        return diagnose(target);
    default:
        return FileFailure(Other, QString::fromLocal8Bit(std::strerror(error)));
    }
}

// The checks run from the plainest cause down, so a missing folder is reported as missing rather
// than as not writable.
FileFailure FileFailure::diagnose(const QString &target, const QString &detail)
{
    const QFileInfo file(target);
    if (file.isDir())
        return FileFailure(FolderInTheWay);
    const QFileInfo folder(file.absolutePath());
    // A folder that is not there is not writable either, but that is not what to mend.
    if (!folder.exists())
        return FileFailure(Other, QStringLiteral("its folder does not exist"));
    if (!folder.isWritable())
        return FileFailure(FolderNotWritable);
    if (file.exists() && !file.isWritable())
        return FileFailure(FileLocked);
    const QStorageInfo storage(folder.absoluteFilePath());
    // Under 1 MiB (1048576 bytes) counts as full; when the storage cannot be read, this check is
    // skipped.
    if (storage.isValid() && storage.bytesAvailable() < 1024 * 1024)
        return FileFailure(DiskFull);
    // Windows refuses to replace a file another program holds open.
    if (file.exists())
        return FileFailure(FileLocked, detail);
    return FileFailure(Other, detail);
}

QString FileFailure::reason() const
{
    switch (m_kind) {
    case None:
        return QString();
    case FolderInTheWay:
        return QStringLiteral("a folder of that name is in the way");
    case FolderNotWritable:
        return QStringLiteral("the folder is not writable");
    case FileLocked:
        return QStringLiteral("the existing file is read-only or in use by another program");
    case DiskFull:
        return QStringLiteral("the disk is full");
    case Cancelled:
        return QStringLiteral("the export was cancelled");
    case NotARegularFile:
        return m_detail.isEmpty() ? QStringLiteral("it is not a regular file")
                                  : QStringLiteral("it is %1, not a regular file").arg(m_detail);
    case InUse:
        return QStringLiteral("another export is writing it");
    case Other:
        break;
    }
    // Other, and any kind without its own text, falls back to the stored detail or a generic
    // sentence.
    return m_detail.isEmpty() ? QStringLiteral("the file could not be written") : m_detail;
}
