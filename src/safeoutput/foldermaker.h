#ifndef FOLDERMAKER_H
#define FOLDERMAKER_H

#include "filefailure.h"

#include <QString>

// Makes a missing export folder, as a scheduled report of each month into its own dated folder
// needs. Only the folder itself is made: the folder above it must exist, and is reached as every
// output's folder is (see FolderHandle), so a link another account planted on the way leads
// nowhere. A name already there, folder or not, is left as it is.
class FolderMaker
{
public:
    // True when path names a folder now, made here or already there; otherwise *failure says why.
    static bool make(const QString &path, FileFailure *failure);
};

#endif // FOLDERMAKER_H
