/* Preloaded by scripts/wine-run into the Wine process of the program it
 * runs: writes the status the program ends with to the file named by
 * WINE_RUN_STATUS_FILE as soon as Wine's Unix side calls exit(), before the
 * C library runs the exit handlers of Wine's Unix-side libraries.
 *
 * Once the last thread of a Windows process has ended, the Wine server gives
 * its Unix process about half a second to go and then kills it (SIGKILL).
 * On a busy machine the exit handlers can take longer than that, and the
 * caller then sees a killed process instead of the program's own status.
 * With this file the caller still knows it.
 *
 * Only the process whose parent is WINE_RUN_PARENT (the calling script)
 * writes: processes the program starts (the prefix's server, services,
 * other programs) inherit the environment and must leave the file alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void note_status(int status)
{
    const char* file = getenv("WINE_RUN_STATUS_FILE");
    const char* parent = getenv("WINE_RUN_PARENT");
    if (!file || !parent || getppid() != (pid_t)atol(parent))
        return;
    int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[32];
    int length = snprintf(line, sizeof line, "%d\n", status);
    /* A line cut short is no status: the caller then has none. */
    if (length > 0 && write(fd, line, (size_t)length) != length && ftruncate(fd, 0) != 0)
        unlink(file);
    close(fd);
}

void exit(int status)
{
    note_status(status);
    void (*next)(int) = (void (*)(int))dlsym(RTLD_NEXT, "exit");
    if (next)
        next(status);
    _exit(status);
}
