/* Preloaded into qh2zarn by the CLI tests: appends a line for each fsync and rename that the
 * tool makes to the file named by QH2ZARN_SYNC_LOG ("fsync PATH", "rename FROM TO"), then
 * makes the call. It shows the order in which a replaced file reaches the disk. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void log_line(const char* line) {
    const char* log = getenv("QH2ZARN_SYNC_LOG");
    if (log == NULL) return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!write(fd, line, strlen(line));
    close(fd);
}

int fsync(int fd) {
    char link[64];
    char path[PATH_MAX] = "?";
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length >= 0) path[length] = '\0';
    char line[PATH_MAX + 16];
    snprintf(line, sizeof line, "fsync %s\n", path);
    log_line(line);
    int (*real_fsync)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real_fsync(fd);
}

int rename(const char* from, const char* to) {
    char line[2 * PATH_MAX + 16];
    snprintf(line, sizeof line, "rename %s %s\n", from, to);
    log_line(line);
    int (*real_rename)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real_rename(from, to);
}
