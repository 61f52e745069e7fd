/* Preloaded into a program under test: reads of one file fail with EIO from a given offset on,
   as a disk with a bad sector there would, while every other file reads as usual. The file is
   named by PLINTHRA_FAILING_FILE (its resolved path), the offset by PLINTHRA_FAILING_OFFSET. A
   read that starts before the offset and would pass it gives the bytes up to it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

typedef ssize_t (*read_fn)(int, void *, size_t);
typedef ssize_t (*pread_fn)(int, void *, size_t, off_t);

/* The bytes of a read at offset `at` that may be given: count, fewer, or -1 for none. */
static ssize_t allowed(int fd, off_t at, size_t count)
{
    const char *file = getenv("PLINTHRA_FAILING_FILE");
    const char *offset = getenv("PLINTHRA_FAILING_OFFSET");
    if (!file || !offset || fd < 0)
        return (ssize_t)count;
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0)
        return (ssize_t)count;
    target[length] = '\0';
    if (strcmp(target, file) != 0)
        return (ssize_t)count;
    const off_t bad = (off_t)strtoll(offset, NULL, 10);
    if (at < 0 || at >= bad)
        return -1;
    return (off_t)count > bad - at ? (ssize_t)(bad - at) : (ssize_t)count;
}

static read_fn realRead(void)
{
    static read_fn next;
    if (!next)
        next = (read_fn)dlsym(RTLD_NEXT, "read");
    return next;
}

ssize_t read(int fd, void *buffer, size_t count)
{
    const ssize_t may = allowed(fd, lseek(fd, 0, SEEK_CUR), count);
    if (may < 0) {
        errno = EIO;
        return -1;
    }
    return realRead()(fd, buffer, (size_t)may);
}

ssize_t __read_chk(int fd, void *buffer, size_t count, size_t size)
{
    (void)size;
    return read(fd, buffer, count);
}

static ssize_t preadAt(const char *name, int fd, void *buffer, size_t count, off_t at)
{
    const ssize_t may = allowed(fd, at, count);
    if (may < 0) {
        errno = EIO;
        return -1;
    }
    const pread_fn next = (pread_fn)dlsym(RTLD_NEXT, name);
    return next(fd, buffer, (size_t)may, at);
}

ssize_t pread(int fd, void *buffer, size_t count, off_t at)
{
    return preadAt("pread", fd, buffer, count, at);
}

ssize_t pread64(int fd, void *buffer, size_t count, off_t at)
{
    return preadAt("pread64", fd, buffer, count, at);
}

/* One buffer after the other, through read(), so that the same offset rule holds. */
ssize_t readv(int fd, const struct iovec *vector, int count)
{
    ssize_t total = 0;
    for (int i = 0; i < count; ++i) {
        const ssize_t got = read(fd, vector[i].iov_base, vector[i].iov_len);
        if (got < 0)
            return total > 0 ? total : -1;
        total += got;
        if ((size_t)got < vector[i].iov_len)
            break;
    }
    return total;
}
