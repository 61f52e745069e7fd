#ifndef ARCHIVEFILE_H
#define ARCHIVEFILE_H

#include <QString>

#include <memory>

// The archive's SQLite file, opened by us before SQLite sees its name, so that no link and no
// file another account planted becomes the archive. Its folder is walked without another
// account's links and must be one that only root and the running account may write: SQLite
// opens its companion files (-journal, -wal, -shm) by name, and one planted there (a link, a
// FIFO that blocks the open for ever) could not be kept from it otherwise. The file itself is
// a regular file of this account or of root, never reached through a link. Held open while the
// archive is used, so that SQLite's own open can be checked to have reached the same file.
class ArchiveFile
{
public:
    ArchiveFile();
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;

    // Opens path, creating an empty file when there is none and create is true; false, with
    // error() saying why in a sentence, when it cannot be the archive.
    bool open(const QString &path, bool create);
    QString error() const { return m_error; }
    // Opened for reading only: the file is marked read-only, or this account may not write it.
    bool isReadOnly() const { return m_readOnly; }
    // The file was there, but held nothing: not made by this open.
    bool wasEmpty() const { return m_wasEmpty; }
    // The size of the file opened, in bytes; -1 when it cannot be told.
    qint64 size() const;
    // The name to give SQLite (a "file:" URI that never creates a file).
    QString sqliteName() const;
    // Whether another descriptor of this process has the same file open: SQLite's, once it has
    // opened its name. False means the name led SQLite elsewhere.
    bool isOpenedElsewhere() const;

private:
    bool fail(const QString &sentence);
    bool openFolder(const QString &path);
    bool openEntry(bool create);
    bool checkCompanions();

    struct Private;
    std::unique_ptr<Private> d;
    QString m_path;
    QString m_error;
    bool m_readOnly = false;
    bool m_wasEmpty = false;
};

#endif // ARCHIVEFILE_H
