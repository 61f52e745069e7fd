#include "folderhandle.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether status is of the folder at path or, when that folder is a mount of its own, of any
// folder on its file system.
bool within(const struct stat &status, const char *path)
{
    struct stat other;
    struct stat root;
    if (::stat(path, &other) != 0 || other.st_dev != status.st_dev)
        return false;
    const bool mounted = ::stat("/", &root) != 0 || root.st_dev != other.st_dev;
    return mounted || other.st_ino == status.st_ino;
}

// Whose links are followed on the way to a folder: root's, and the running account's own.
bool trustedOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

QList<QByteArray> componentsOf(const QByteArray &path)
{
    QList<QByteArray> components;
    for (const QByteArray &component : path.split('/')) {
        if (!component.isEmpty() && component != ".")
            components << component;
    }
    return components;
}

int openStart(const QByteArray &path)
{
    return ::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Where an open descriptor's file is, for telling which link was refused.
QString whereIs(int descriptor)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(descriptor);
    QByteArray text(PATH_MAX, '\0');
    const ssize_t size = ::readlink(self.constData(), text.data(), size_t(text.size()));
    if (size <= 0 || size >= text.size())
        return QString();
    text.resize(int(size));
    return QFile::decodeName(text);
}

} // namespace

FolderHandle::~FolderHandle()
{
    close();
}

bool FolderHandle::open(const QString &path, LastComponent last)
{
    close();
    m_error = 0;
    m_refusal = Refusal::None;
    m_refusedLink.clear();
    // Spelled-out names of the folder itself ("rep/", "rep/.") are the folder's own name, so
    // that a link there is refused as it is under its plain name.
    const QString clean = QDir::cleanPath(path.isEmpty() ? QStringLiteral(".") : path);
    return walk(QFile::encodeName(clean), last);
}

bool FolderHandle::walk(const QByteArray &path, LastComponent last)
{
    int current = openStart(path);
    if (current < 0) {
        m_error = errno;
        return false;
    }
    QList<QByteArray> pending = componentsOf(path);
    int links = 0;
    while (current >= 0 && !pending.isEmpty()) {
        const QByteArray component = pending.takeFirst();
        current = step(current, component, pending.isEmpty(), last, &pending, &links);
    }
    if (current < 0)
        return false;
    // Opened for reading only now: the walk needs no more than the right to pass through.
    m_descriptor = ::openat(current, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_error = m_descriptor < 0 ? errno : 0;
    ::close(current);
    return m_descriptor >= 0;
}

// Goes from current (which it closes) to component, and returns where it stands, or -1 with
// m_error set. A link is not opened through: its text joins the components still to walk.
int FolderHandle::step(int current, const QByteArray &component, bool isLast, LastComponent last,
                       QList<QByteArray> *pending, int *links)
{
    const int next = ::openat(current, component.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (next < 0 || ::fstat(next, &status) != 0) {
        m_error = errno;
        if (next >= 0)
            ::close(next);
        ::close(current);
        return -1;
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(current);
        return next;
    }
    if (!S_ISLNK(status.st_mode)) {
        ::close(next);
        ::close(current);
        m_error = ENOTDIR;
        return -1;
    }
    QByteArray text(PATH_MAX, '\0');
    const Refusal why = isLast && last == LastComponent::NoFollow ? Refusal::FolderIsALink
                        : !trustedOwner(status.st_uid)            ? Refusal::ForeignLink
                        : ++*links > kMaxLinks                    ? Refusal::TooManyLinks
                                                                  : Refusal::None;
    const ssize_t size =
        why != Refusal::None ? -1 : ::readlinkat(next, "", text.data(), size_t(text.size()));
    ::close(next);
    if (why != Refusal::None || size <= 0 || size >= text.size())
        return refuseLink(current, component, why == Refusal::None ? Refusal::TooManyLinks : why);
    text.resize(int(size));
    *pending = componentsOf(text) + *pending;
    if (!text.startsWith('/'))
        return current;
    ::close(current);
    current = openStart(text);
    m_error = current < 0 ? errno : 0;
    return current;
}

int FolderHandle::refuseLink(int current, const QByteArray &component, Refusal why)
{
    m_refusal = why;
    const QString folder = whereIs(current);
    m_refusedLink = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') +
                    QFile::decodeName(component);
    m_error = ELOOP;
    ::close(current);
    return -1;
}

bool FolderHandle::othersMayWrite(bool *sticky) const
{
    struct stat status;
    if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0)
        return true;
    if (sticky)
        *sticky = (status.st_mode & S_ISVTX) != 0;
    return !trustedOwner(status.st_uid) || (status.st_mode & 022) != 0;
}

void FolderHandle::close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool FolderHandle::isSystemFolder() const
{
    struct stat status;
    if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0)
        return false;
    return within(status, "/dev") || within(status, "/proc");
}

bool FolderHandle::sync() const
{
    // Some file systems cannot sync a folder (EINVAL); the rename itself has still happened.
    return m_descriptor >= 0 && (::fsync(m_descriptor) == 0 || errno == EINVAL);
}

bool FolderHandle::names(const QByteArray &name, int descriptor) const
{
    struct stat entry;
    struct stat open;
    return ::fstatat(m_descriptor, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(descriptor, &open) == 0 && entry.st_dev == open.st_dev &&
           entry.st_ino == open.st_ino;
}

bool FolderHandle::removeDeadFile(const QByteArray &name) const
{
    const int file = ::openat(m_descriptor, name.constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat status;
    // Held locked while it is removed, so that no writer can take it up meanwhile.
    const bool dead = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                      status.st_uid == ::geteuid() && ::flock(file, LOCK_EX | LOCK_NB) == 0 &&
                      names(name, file);
    const bool removed = dead && ::unlinkat(m_descriptor, name.constData(), 0) == 0;
    ::close(file);
    return removed;
}

bool FolderHandle::removeDeadFolder(const QByteArray &name, const QByteArray &fileName) const
{
    const int folder =
        ::openat(m_descriptor, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat status;
    // Only this account could have put anything into a folder of its own that no one else
    // may enter.
    bool removed = ::fstat(folder, &status) == 0 && status.st_uid == ::geteuid() &&
                   (status.st_mode & 077) == 0;
    if (removed) {
        FolderHandle inner;
        inner.m_descriptor = folder;
        inner.removeDeadFile(fileName);
        inner.m_descriptor = -1;
        removed = ::unlinkat(m_descriptor, name.constData(), AT_REMOVEDIR) == 0;
    }
    ::close(folder);
    return removed;
}

QString FolderHandle::describe(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return QStringLiteral("a file");
    case S_IFDIR:
        return QStringLiteral("a folder");
    case S_IFLNK:
        return QStringLiteral("a symbolic link");
    case S_IFIFO:
        return QStringLiteral("a FIFO");
    case S_IFCHR:
        return QStringLiteral("a character device");
    case S_IFBLK:
        return QStringLiteral("a block device");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    default:
        return QStringLiteral("a special file");
    }
}

QString FolderHandle::foreignLinkText() const
{
    return QStringLiteral("%1 on its way is a symbolic link of another account; only links of "
                          "root or of this account are followed")
        .arg(m_refusedLink);
}
