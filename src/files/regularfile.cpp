#include "regularfile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif

namespace {

#ifdef Q_OS_LINUX
// Whether the file system is one of the kernel's views of itself, whose files are no stored
// data: their size says nothing, and reading may block, never end or consume what it gives.
// The numbers are the kernel's, written out since older headers lack some of them.
bool isPseudoFileSystem(const struct statfs &fileSystem)
{
    static const unsigned long kPseudo[] = {
        0x9fa0,     // procfs
        0x62656572, // sysfs
        0x64626720, // debugfs
        0x74726163, // tracefs
        0x73636673, // securityfs
        0x27e0eb,   // cgroup
        0x63677270, // cgroup2
        0x62656570, // configfs
        0x1cd1,     // devpts
        0x6165676c, // pstore
        0xcafe4a11, // bpf
        0xde5e81e4, // efivarfs
        0x42494e4d, // binfmt_misc
        0xf97cff8c, // selinuxfs
        0x43415d53, // smackfs
        0x6e736673, // nsfs
        0x65735543, // fusectl
    };
    const unsigned long type = static_cast<unsigned long>(fileSystem.f_type) & 0xffffffffUL;
    for (const unsigned long pseudo : kPseudo) {
        if (type == pseudo)
            return true;
    }
    return false;
}
#endif

} // namespace

RegularFile::Outcome RegularFile::open(const QString &path, QFile *file)
{
    // Qt would warn about a file without a name; it simply cannot be opened.
    if (path.isEmpty())
        return Outcome::Missing;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // Looking first keeps us from opening devices at all, since opening some has effects.
    struct stat byName;
    if (::stat(name.constData(), &byName) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Outcome::Missing : Outcome::Unreadable;
    if (!S_ISREG(byName.st_mode))
        return Outcome::Unreadable;
#ifdef Q_OS_LINUX
    // Opening some of these has effects already, and a link may lead there from anywhere.
    struct statfs fileSystem;
    if (::statfs(name.constData(), &fileSystem) != 0 || isPseudoFileSystem(fileSystem))
        return Outcome::Unreadable;
#endif
    // Non-blocking, so that a FIFO put in place after the look cannot stall the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Outcome::Missing : Outcome::Unreadable;
    struct stat opened;
    const int flags = ::fcntl(fd, F_GETFL);
    bool pseudo = false;
#ifdef Q_OS_LINUX
    // The name may have been made to lead there after the look.
    pseudo = ::fstatfs(fd, &fileSystem) != 0 || isPseudoFileSystem(fileSystem);
#endif
    if (pseudo || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Outcome::Unreadable;
    }
    return Outcome::Opened;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return Outcome::Missing;
    file->setFileName(path);
    if (!info.isFile() || !file->open(QIODevice::ReadOnly))
        return Outcome::Unreadable;
    // The handle's own view, in case the name was changed after the look.
    if (!QFileInfo(*file).isFile() || file->isSequential()) {
        file->close();
        return Outcome::Unreadable;
    }
    return Outcome::Opened;
#endif
}

LocationRead::Status RegularFile::locationStatus(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Opened:
        return LocationRead::Status::Read;
    case Outcome::Missing:
        return LocationRead::Status::Missing;
    case Outcome::Unreadable:
        break;
    }
    return LocationRead::Status::Unreadable;
}
