/* Preloaded into a program under test: once the program has renamed PLINTHRA_TERM_AFTER_RENAMES
   files into place, it is sent SIGTERM, as a scheduler stopping the run at that moment would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

typedef int (*renameat_fn)(int, const char *, int, const char *);

static int renamed;

static void countRename(void)
{
    const char *after = getenv("PLINTHRA_TERM_AFTER_RENAMES");
    if (after && ++renamed == atoi(after))
        kill(getpid(), SIGTERM);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    static renameat_fn next;
    if (!next)
        next = (renameat_fn)dlsym(RTLD_NEXT, "renameat");
    const int result = next(fromFolder, from, toFolder, to);
    if (result == 0)
        countRename();
    return result;
}
