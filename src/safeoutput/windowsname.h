#ifndef WINDOWSNAME_H
#define WINDOWSNAME_H

#include <QString>

// Names Windows will not give a file of its own: a device name (CON, NUL, COM1, ... with or
// without an extension) opens the device, "a:b" writes a hidden stream of the file "a", and a
// trailing dot or blank is silently dropped, so the file written is not the one named. Written
// out as plain text so that the rule is the same, and tested, on every platform.
class WindowsName
{
public:
    // Why Windows does not allow path as the name of a file or folder: empty when every
    // component is allowed. A drive ("C:"), a long-path prefix ("\\?\") and a share's server and
    // name ("\\server\share") are allowed at the start; "." and ".." anywhere.
    static QString problem(const QString &path);
    // path without a long-path prefix: "\\?\C:\x" is "C:\x", "\\?\UNC\server\share" is
    // "\\server\share"; anything else as it is. Qt adds the prefix itself where a path needs
    // it, and parts of it (QSaveFile) refuse a name that already has one.
    static QString withoutLongPathPrefix(const QString &path);

private:
    static QString componentProblem(const QString &component);
    static bool isDeviceName(const QString &component);
    // How many characters of path are its drive, long-path prefix or share.
    static int rootLength(const QString &path);
};

#endif // WINDOWSNAME_H
