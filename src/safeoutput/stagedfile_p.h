#ifndef STAGEDFILE_P_H
#define STAGEDFILE_P_H

#include "stagedfile.h"

#include <QFile>

#include <memory>

// What a staged file holds while it is written: a descriptor-held file in a folder held open on
// POSIX, a QSaveFile on Windows. The members both share are defined once, in stagedfile.cpp.

#ifdef _WIN32

#include <QSaveFile>

struct StagedFile::Private
{
    QString target;
    Kind kind = Kind::Text;
    std::unique_ptr<QSaveFile> file;
    FileFailure failure;

    bool failWith(const FileFailure &why)
    {
        failure = why;
        if (file)
            file->cancelWriting();
        file.reset();
        return false;
    }
    void step(Step which) const
    {
        if (currentStepHook())
            currentStepHook()(which, target);
    }
};

#else

#include "folderhandle.h"
#include "targetlock.h"

#include <sys/stat.h>

struct StagedFile::Private
{
    QString target;
    QByteArray name;
    Kind kind = Kind::Text;
    FolderHandle folder;
    TargetLock lock;
    int descriptor = -1;
    bool direct = false;
    // Created without a name: it gets one only to be renamed.
    bool anonymous = false;
    QByteArray partName;
    int partSlot = -1;
    // The mode bits of the file replaced when it was ours, or -1.
    int keptMode = -1;
    bool prepared = false;
    std::unique_ptr<QFile> file;
    FileFailure failure;
    QString notice;

    bool failWith(const FileFailure &why)
    {
        failure = why;
        close();
        return false;
    }
    bool failWithError(int error) { return failWith(FileFailure::fromErrorNumber(error, target)); }

    void step(Step which) const
    {
        if (currentStepHook())
            currentStepHook()(which, target);
    }

    // A temporary name is the target's (or its start) + ".XXXXXX.part", within the name limit.
    QByteArray partStem() const { return StagedFile::stemFor(name, 12); }
    bool openFolder();
    bool classifyTarget();
    bool replaceable(const struct stat &status);
    bool openDescriptor(int number);
    bool openStream(const QByteArray &path, const struct stat &seen, bool throughLink);
    bool openThroughLink(const struct stat &link);
    bool takeLock();
    void removeDeadParts() const;
    bool createStaged();
    bool createNamedPart();
    bool adopt(int handle);
    bool giveName();
    void removePart();
    void close();
};

#endif

#endif // STAGEDFILE_P_H
