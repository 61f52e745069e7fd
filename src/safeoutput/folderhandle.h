#ifndef FOLDERHANDLE_H
#define FOLDERHANDLE_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

// A folder opened once, so that every later step acts relative to the folder that was opened,
// whatever another account renames or swaps in the path meanwhile. The path is resolved one
// component at a time from the root or the working folder, each opened without following it: a
// symbolic link on the way is followed only when root or the running account owns it, since a
// link another account planted could lead root anywhere. POSIX only.
class FolderHandle
{
public:
    enum class LastComponent
    {
        // The folder of a file the command named: links on the way are the caller's to name.
        Follow,
        // A folder named as such (the export folder): a link there is refused, not followed.
        NoFollow,
    };

    // Links followed on the way to one folder before the path counts as a loop, as the system
    // counts them.
    static constexpr int kMaxLinks = 40;

    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    // Opens path as a folder; false, with errorNumber() telling why, when it cannot. "dir/",
    // "dir/." and "dir/x/.." name dir itself, link or not, as they read.
    bool open(const QString &path, LastComponent last = LastComponent::Follow);
    void close();
    bool isOpen() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }
    int errorNumber() const { return m_error; }
    enum class Refusal
    {
        None,
        // The folder's own name is a link, under LastComponent::NoFollow.
        FolderIsALink,
        // A link on the way belongs to neither root nor the running account.
        ForeignLink,
        // Links lead to links more than kMaxLinks times, or to nothing readable.
        TooManyLinks,
    };
    // Why open() refused a link on the way (ELOOP), and which: its path.
    Refusal refusal() const { return m_refusal; }
    QString refusedLink() const { return m_refusedLink; }
    // What a message says of a ForeignLink refusal: the link and why it was not followed.
    QString foreignLinkText() const;
    // Whether accounts other than root and the running one may add or replace names in the
    // folder: writable by its group or by others, or owned by another account. A sticky folder
    // lets them add names but not replace ours.
    bool othersMayWrite(bool *sticky = nullptr) const;

    // The folder is /dev or /proc (or of their file systems): nothing is ever created or
    // replaced there, since a name there may stand for a device or a process's descriptor.
    bool isSystemFolder() const;
    // Makes the folder's entries durable (a rename done before survives a power cut).
    bool sync() const;

    // Whether name, not followed, is the file that descriptor has open.
    bool names(const QByteArray &name, int descriptor) const;
    // Removes name when it is a regular file of this account that no live process holds
    // locked (a writer holds its temporary file and its lock so); false when it was left.
    bool removeDeadFile(const QByteArray &name) const;
    // Removes what an older version left for name: a private folder of this account holding
    // only a file of the target's name. Never anything else, never recursively.
    bool removeDeadFolder(const QByteArray &name, const QByteArray &fileName) const;

    // "a FIFO", "a folder", ... for a file type.
    static QString describe(mode_t mode);

private:
    bool walk(const QByteArray &path, LastComponent last);
    int step(int current, const QByteArray &component, bool isLast, LastComponent last,
             QList<QByteArray> *pending, int *links);
    int refuseLink(int current, const QByteArray &component, Refusal why);

    int m_descriptor = -1;
    int m_error = 0;
    Refusal m_refusal = Refusal::None;
    QString m_refusedLink;
};

#endif // FOLDERHANDLE_H
