/*
 * Opens the archive's SQLite file before SQLite does, so that the name later given to SQLite is
 * known to lead to a file that has been checked. On Windows, open only inspects the path with
 * QFileInfo, and SQLite opens and creates the file by that path. Elsewhere, open runs three steps
 * in order. openFolder takes a handle on the folder, refusing other accounts' links and folders
 * that others may write. openEntry opens the entry relative to that handle without following a
 * link, then checks its type and owner. checkCompanions vets any journal, WAL or shared-memory
 * file already beside it. The descriptor stays open until destruction: sqliteName builds its URI
 * from the folder's resolved path, and isOpenedElsewhere compares SQLite's descriptor with it by
 * device and inode.
 */
#include "archivefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#ifndef Q_OS_WIN
#include "folderhandle.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The suffixes SQLite adds to the archive's name for its rollback journal, write-ahead log and
// shared-memory index; checkCompanions vets each one that exists.
const char *const kCompanions[] = {"-journal", "-wal", "-shm"};

} // namespace

struct ArchiveFile::Private
{
#ifndef Q_OS_WIN
    // The folder is held open so that every later open and stat is made relative to it, not by a
    // path that could be changed meanwhile.
    FolderHandle folder;
    // The entry's name within the folder, in the system's encoding, as openat and fstatat take it.
    QByteArray name;
    // Stays -1 until openEntry succeeds; size and isOpenedElsewhere treat -1 as nothing open.
    int descriptor = -1;
    // Where the folder is, spelled as the system resolved it: no link on the way.
    QString realFolder;
#endif
};

ArchiveFile::ArchiveFile() : d(std::make_unique<Private>()) {}

ArchiveFile::~ArchiveFile()
{
#ifndef Q_OS_WIN
    // Only a descriptor openEntry kept is closed; -1 means none was.
    if (d->descriptor >= 0)
        ::close(d->descriptor);
#endif
}

// Returning false lets every check end with return fail(...), leaving the reason in m_error.
bool ArchiveFile::fail(const QString &sentence)
{
    m_error = sentence;
    return false;
}

#ifdef Q_OS_WIN

// Nothing is created here even when create is true: a missing file is only let through, and SQLite
// makes it under mode=rwc.
bool ArchiveFile::open(const QString &path, bool create)
{
    m_path = path;
    const QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("The archive %1 is a folder, not an archive file.").arg(path));
    if (!info.exists() && !create)
        return fail(QStringLiteral("There is no archive at %1.").arg(path));
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("The archive %1 is not a regular file.").arg(path));
    m_readOnly = info.exists() && !info.isWritable();
    // A missing file gives wasEmpty false, because it is SQLite's open that makes it.
    m_wasEmpty = info.exists() && info.size() == 0;
    return true;
}

QString ArchiveFile::sqliteName() const
{
    return QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           (m_readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rwc"));
}

bool ArchiveFile::isOpenedElsewhere() const
{
    // No descriptor is held on this platform to compare against, so the answer is always true.
    return true;
}

qint64 ArchiveFile::size() const
{
    return QFileInfo(m_path).size();
}

#else

bool ArchiveFile::open(const QString &path, bool create)
{
    // m_path is set first because every failure sentence names it; && runs each step only when the
    // one before succeeded, and openEntry needs the folder's descriptor.
    m_path = path;
    m_error.clear();
    return openFolder(path) && openEntry(create) && checkCompanions();
}

bool ArchiveFile::openFolder(const QString &path)
{
    const QFileInfo info(path);
    d->name = QFile::encodeName(info.fileName());
    // Names that can only be a folder: "/data/" has fileName "" and ends in '/', and "." and ".."
    // name folders themselves.
    if (d->name.isEmpty() || d->name == "." || d->name == ".." || path.endsWith(QLatin1Char('/')))
        return fail(QStringLiteral("The archive %1 is a folder, not an archive file.").arg(path));
    if (!d->folder.open(info.path())) {
        if (d->folder.refusal() == FolderHandle::Refusal::ForeignLink)
            return fail(QStringLiteral("%1 on the way to the archive %2 is a symbolic link of "
                                       "another account; only links of root or of this account "
                                       "are followed.")
                            .arg(d->folder.refusedLink(), path));
        // ENOENT from the folder's open, with the folder path truly absent, is reported as a
        // missing archive rather than as an error.
        if (d->folder.errorNumber() == ENOENT && !QFileInfo::exists(info.path()))
            return fail(QStringLiteral("There is no archive at %1.").arg(path));
        return fail(QStringLiteral("Could not open the archive %1: its folder: %2")
                        .arg(path, QString::fromLocal8Bit(::strerror(d->folder.errorNumber()))));
    }
    if (d->folder.othersMayWrite())
        return fail(QStringLiteral("The archive %1 lies in a folder other accounts may write, "
                                   "where they could plant the files SQLite opens beside it; "
                                   "keep the archive in a folder only its owner may write.")
                        .arg(path));
    // /proc/self/fd/N is the kernel's link to whatever descriptor N has open, so its target spells
    // the folder as actually reached, with links already resolved; it is empty when that link
    // cannot be read.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(d->folder.descriptor());
    d->realFolder = QFile::symLinkTarget(QFile::decodeName(self));
    if (d->realFolder.isEmpty())
        return fail(
            QStringLiteral("Could not open the archive %1: its folder has no name.").arg(path));
    return true;
}

bool ArchiveFile::openEntry(bool create)
{
    // O_NOFOLLOW makes a link as the final name fail with ELOOP, O_NONBLOCK keeps a FIFO from
    // blocking the open, O_NOCTTY keeps a terminal from becoming the controlling one, and
    // O_CLOEXEC keeps the descriptor from child processes.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int handle = -1;
    int error = 0;
    bool created = false;
    // Two ingests may meet a missing archive at once: the one that does not create it opens
    // what the other made.
    for (int attempt = 0; attempt < 4 && handle < 0; ++attempt) {
        handle = ::openat(d->folder.descriptor(), d->name.constData(), O_RDWR | flags);
        error = errno;
        // When writing is refused, the file is retried for reading, and m_readOnly is set only if
        // that open works.
        if (handle < 0 && (error == EACCES || error == EROFS || error == EPERM)) {
            handle = ::openat(d->folder.descriptor(), d->name.constData(), O_RDONLY | flags);
            error = errno;
            m_readOnly = handle >= 0;
        }
        if (handle >= 0 || error != ENOENT)
            break;
        if (!create)
            return fail(QStringLiteral("There is no archive at %1.").arg(m_path));
        // O_EXCL creates the file only if it is absent; EEXIST means another ingest made it in
        // between, so the loop goes round and opens that one, for at most four attempts.
        handle = ::openat(d->folder.descriptor(), d->name.constData(),
                          O_RDWR | O_CREAT | O_EXCL | flags, 0644);
        error = errno;
        created = handle >= 0;
        if (handle < 0 && error != EEXIST)
            break;
    }
    if (handle < 0 && error == ELOOP)
        return fail(QStringLiteral("The archive %1 is a symbolic link; name the file it leads "
                                   "to.")
                        .arg(m_path));
    if (handle < 0 && error == EISDIR)
        return fail(QStringLiteral("The archive %1 is a folder, not an archive file.").arg(m_path));
    if (handle < 0)
        return fail(QStringLiteral("Could not open the archive %1: %2")
                        .arg(m_path, QString::fromLocal8Bit(::strerror(error))));
    // Stored before fstat so that the destructor closes it even when a later check fails.
    d->descriptor = handle;
    struct stat status;
    if (::fstat(handle, &status) != 0) {
        const int statusError = errno;
        return fail(QStringLiteral("Could not open the archive %1: %2")
                        .arg(m_path, QString::fromLocal8Bit(::strerror(statusError))));
    }
    // SQLite would write its journal beside a device or a FIFO (/dev/null-journal).
    if (!S_ISREG(status.st_mode))
        return fail(QStringLiteral("The archive %1 is not a regular file.").arg(m_path));
    // Only the effective account or root may own the archive; a file of any other account is
    // refused.
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return fail(QStringLiteral("The archive %1 belongs to another account; only an archive "
                                   "of this account or of root is opened.")
                        .arg(m_path));
    // The write bits, not only the right to write: an administrator running as root should
    // still find a file marked read-only left alone.
    if ((status.st_mode & 0222) == 0)
        m_readOnly = true;
    // A file this open just created is also of size 0, yet it must not count as found empty.
    m_wasEmpty = !created && status.st_size == 0;
    return true;
}

bool ArchiveFile::checkCompanions()
{
    for (const char *suffix : kCompanions) {
        const QByteArray companion = d->name + suffix;
        struct stat status;
        // AT_SYMLINK_NOFOLLOW stats a link itself; any failure, such as no such file, lets that
        // companion pass.
        if (::fstatat(d->folder.descriptor(), companion.constData(), &status,
                      AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Companions must be regular files of the running account itself: unlike the archive, one
        // owned by root is refused.
        if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
            return fail(QStringLiteral("%1 beside the archive is not SQLite's own file (a link, "
                                       "or another account's): remove it, and keep the archive "
                                       "in a folder only its owner may write.")
                            .arg(m_path + QLatin1String(suffix)));
    }
    return true;
}

// Built from realFolder, not from the path given, so SQLite's open passes through no link that
// could have been swapped since openFolder.
QString ArchiveFile::sqliteName() const
{
    // mode=rw: a name that no longer leads to our file must fail to open, not be created.
    const QString file = d->realFolder + QLatin1Char('/') + QFile::decodeName(d->name);
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) +
           (m_readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw"));
}

qint64 ArchiveFile::size() const
{
    struct stat status;
    // -1 when nothing is open or the file cannot be stat'ed.
    if (d->descriptor < 0 || ::fstat(d->descriptor, &status) != 0)
        return -1;
    return qint64(status.st_size);
}

bool ArchiveFile::isOpenedElsewhere() const
{
    struct stat ours;
    if (d->descriptor < 0 || ::fstat(d->descriptor, &ours) != 0)
        return false;
    // If /proc/self/fd cannot be listed, the answer is false.
    DIR *descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(descriptors)) {
        bool number = false;
        // Entries such as "." and ".." are not numbers; the listing's own descriptor and ours are
        // skipped, and a match needs the same device and inode.
        const int other = QByteArray(entry->d_name).toInt(&number);
        struct stat status;
        if (number && other != d->descriptor && other != ::dirfd(descriptors) &&
            ::fstat(other, &status) == 0 && status.st_dev == ours.st_dev &&
            status.st_ino == ours.st_ino)
            found = true;
    }
    ::closedir(descriptors);
    return found;
}

#endif
