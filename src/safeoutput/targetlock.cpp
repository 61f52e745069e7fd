#include "targetlock.h"

#include "folderhandle.h"
#include "stagedfile.h"
#include "temporaryfileregistry.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file removed by its holder between our opening and our locking is retried; more than
// a few such turns in a row only happen under attack.
constexpr int kAttempts = 8;

} // namespace

QByteArray TargetLock::lockName(const QByteArray &target)
{
    return StagedFile::stemFor(target, 5) + ".lock";
}

TargetLock::~TargetLock()
{
    release();
}

TargetLock::State TargetLock::acquire(const FolderHandle &folder, const QByteArray &target)
{
    release();
    m_folder = &folder;
    m_name = lockName(target);
    m_obstacle.clear();
    m_error = 0;
    State state = State::InUse;
    for (int attempt = 0; attempt < kAttempts && state == State::InUse; ++attempt) {
        state = tryOnce(folder);
        // InUse here means the file was replaced under us, not that someone holds it.
        if (state == State::InUse && m_error == 0)
            continue;
        break;
    }
    if (state == State::Held)
        m_slot = TemporaryFileRegistry::add(folder.descriptor(), m_name);
    return state;
}

// Ours only when this program could have made it and nobody else can hold it: an empty regular
// file of this account, mode 0600, with no other name. Another account may rename one of our
// own files (a previous report) to the lock's name and hold it locked; that is no lock.
bool TargetLock::isOurLock(const struct stat &status)
{
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 07777) == 0600 && status.st_size == 0 && status.st_nlink == 1;
}

QString TargetLock::describeObstacle(const struct stat &status)
{
    if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
        return QStringLiteral("a file of this account that is not one of its locks");
    if (status.st_uid == ::geteuid() || S_ISLNK(status.st_mode))
        return FolderHandle::describe(status.st_mode);
    return FolderHandle::describe(status.st_mode) + QStringLiteral(" of another account");
}

// A file of ours at the lock's name that no live process holds (an older version's lock, a
// file someone renamed there) is removed, and the lock made afresh; one that is held, or is
// not ours, is in the way, never waited on.
TargetLock::State TargetLock::takeOver(const FolderHandle &folder, int file,
                                       const struct stat &status)
{
    const bool dead = S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
                      ::flock(file, LOCK_EX | LOCK_NB) == 0 && folder.names(m_name, file) &&
                      ::unlinkat(folder.descriptor(), m_name.constData(), 0) == 0;
    ::close(file);
    if (dead) {
        m_error = 0;
        return State::InUse;
    }
    m_obstacle = describeObstacle(status);
    return State::InTheWay;
}

TargetLock::State TargetLock::tryOnce(const FolderHandle &folder)
{
    // Never blocks: O_NONBLOCK keeps a FIFO from hanging the open, O_NOFOLLOW keeps a link
    // from leading anywhere.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int file = ::openat(folder.descriptor(), m_name.constData(), flags | O_CREAT | O_EXCL, 0600);
    const bool created = file >= 0;
    if (!created && errno == EEXIST)
        file = ::openat(folder.descriptor(), m_name.constData(), flags);
    if (file < 0) {
        const int error = errno;
        struct stat status;
        if (::fstatat(folder.descriptor(), m_name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            m_obstacle = describeObstacle(status);
            return State::InTheWay;
        }
        // Removed by its holder between our two opens: another turn.
        m_error = error == ENOENT ? 0 : error;
        return error == ENOENT ? State::InUse : State::Failed;
    }
    // Exactly 0600 whatever the umask, so that the next export knows it for a lock.
    struct stat status;
    if ((created && ::fchmod(file, 0600) != 0) || ::fstat(file, &status) != 0) {
        m_error = errno;
        ::close(file);
        return State::Failed;
    }
    if (!isOurLock(status))
        return takeOver(folder, file, status);
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        m_error = errno;
        ::close(file);
        return m_error == EWOULDBLOCK ? State::InUse : State::Failed;
    }
    if (!folder.names(m_name, file)) {
        // Its holder removed it as we opened it: ours is a file no one else will look at.
        ::close(file);
        m_error = 0;
        return State::InUse;
    }
    m_descriptor = file;
    return State::Held;
}

void TargetLock::release()
{
    TemporaryFileRegistry::remove(m_slot);
    m_slot = -1;
    if (m_descriptor < 0)
        return;
    // Removed while still held, and only while the name is still ours.
    if (m_folder && m_folder->names(m_name, m_descriptor))
        ::unlinkat(m_folder->descriptor(), m_name.constData(), 0);
    ::close(m_descriptor);
    m_descriptor = -1;
}
