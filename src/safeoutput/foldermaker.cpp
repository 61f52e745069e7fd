#include "foldermaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
bool FolderMaker::make(const QString &path, FileFailure *failure)
{
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo(clean).isDir() || QDir().mkdir(clean))
        return true;
    *failure = FileFailure::diagnose(clean, QStringLiteral("the folder above it is missing or "
                                                           "may not be written"));
    return false;
}
#else
#include "folderhandle.h"

#include <cerrno>
#include <sys/stat.h>

bool FolderMaker::make(const QString &path, FileFailure *failure)
{
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    const QByteArray name = QFile::encodeName(info.fileName());
    // "/", "." and ".." name folders that are there.
    if (name.isEmpty() || name == "." || name == "..")
        return true;
    FolderHandle parent;
    if (!parent.open(info.path())) {
        if (parent.refusal() == FolderHandle::Refusal::ForeignLink)
            *failure = FileFailure(FileFailure::Other, parent.foreignLinkText());
        else
            *failure = FileFailure::fromErrorNumber(parent.errorNumber(), info.path());
        return false;
    }
    if (parent.isSystemFolder()) {
        *failure = FileFailure(FileFailure::Other,
                               QStringLiteral("nothing is made in a folder of the system"));
        return false;
    }
    // Made with the permissions every new folder of this account gets (the umask decides); an
    // existing name, link or not, is not this step's to judge: the export's own checks are.
    if (::mkdirat(parent.descriptor(), name.constData(), 0777) != 0 && errno != EEXIST) {
        *failure = FileFailure::fromErrorNumber(errno, clean);
        return false;
    }
    return true;
}
#endif
