/*
 * Tells whether two paths, or a path and an open descriptor, name one file. On systems other than
 * Windows it uses the device and inode that stat reports; everywhere it also keeps a canonical
 * spelling of the path. The constructor fills both. ofOutput keeps the stat identity only for what
 * a write would go into, and otherwise reduces it to the name. sameFile compares device and inode
 * when both sides exist, and otherwise falls back to samePath on the canonical spellings.
 */
#include "fileidentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

FileIdentity::FileIdentity(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // A missing file has no canonical path, so its folder's canonical path is used with the name:
    // out/new.csv, where out links to /data, gives /data/new.csv. When the folder is missing too,
    // the plain absolute path is used.
    m_canonical = info.exists() ? info.canonicalFilePath()
                                : (folder.isEmpty() ? info.absoluteFilePath()
                                                    : folder + QLatin1Char('/') + info.fileName());
#ifndef Q_OS_WIN
    struct stat status;
    // stat follows links, so a link and its target get the same device and inode. On Windows
    // m_exists stays false and only the path is compared.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        m_exists = true;
        m_device = quint64(status.st_dev);
        m_inode = quint64(status.st_ino);
        m_stream = S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode);
        m_null = S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3);
    }
#endif
}

FileIdentity FileIdentity::ofOutput(const QString &path)
{
    FileIdentity identity(path);
#ifndef Q_OS_WIN
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // /dev/stdout, /dev/fd/N, /proc/self/fd/N: written through what they lead to.
    if (clean.startsWith(QLatin1String("/dev/")) || clean.startsWith(QLatin1String("/proc/")))
        return identity;
    struct stat entry;
    // lstat does not follow a final link, so it sees the name itself.
    const bool exists = ::lstat(QFile::encodeName(path).constData(), &entry) == 0;
    const bool trusted = exists && (entry.st_uid == 0 || entry.st_uid == ::geteuid());
    // A link counts only when root or this account owns it and it leads to a FIFO or device.
    // m_stream was set through the link. Any other link or file is replaced, so only its name
    // matters.
    const bool writtenInto = exists && (S_ISFIFO(entry.st_mode) || S_ISCHR(entry.st_mode) ||
                                        (S_ISLNK(entry.st_mode) && trusted && identity.m_stream));
    if (writtenInto)
        return identity;
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // With m_exists false, sameFile compares paths, so a planted link cannot share an input's
    // device and inode.
    identity.m_exists = false;
    identity.m_stream = false;
    identity.m_null = false;
    identity.m_canonical = (folder.isEmpty() ? QFileInfo(path).absolutePath() : folder) +
                           QLatin1Char('/') + QFileInfo(path).fileName();
#endif
    return identity;
}

FileIdentity FileIdentity::ofDescriptor(int descriptor)
{
    FileIdentity identity;
#ifndef Q_OS_WIN
    struct stat status;
    // For example, when descriptor 1 is redirected to a file, this matches FileIdentity of that
    // file's path.
    if (::fstat(descriptor, &status) == 0) {
        identity.m_exists = true;
        identity.m_device = quint64(status.st_dev);
        identity.m_inode = quint64(status.st_ino);
        identity.m_stream = S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode);
        identity.m_null = S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3);
    }
#else
    Q_UNUSED(descriptor)
#endif
    return identity;
}

bool FileIdentity::sameFile(const FileIdentity &other) const
{
    // When either side is missing, the canonical paths decide; a new output and an existing input
    // therefore never match by inode.
    if (m_exists && other.m_exists)
        return m_device == other.m_device && m_inode == other.m_inode;
    return samePath(m_canonical, other.m_canonical);
}

bool FileIdentity::samePath(const QString &first, const QString &second)
{
    return QString::compare(first, second,
#ifdef Q_OS_WIN
                            Qt::CaseInsensitive
#else
                            Qt::CaseSensitive
#endif
                            ) == 0;
}
