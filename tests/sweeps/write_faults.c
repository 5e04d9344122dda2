// Loaded into the front-end alone (LD_PRELOAD): its Nth write-family call on a file under
// one folder fails once, as a full or failing disk would fail it; every other call goes
// through. Settings from the environment:
//   SWEEP_FAULT_DIR    the folder whose files count (an absolute path)
//   SWEEP_FAULT_AT     N, from 1; 0 counts without failing
//   SWEEP_FAULT_ERRNO  ENOSPC or EIO (default ENOSPC)
//   SWEEP_FAULT_LOG    where each counted call is noted, one line "N call path"
// The variables are taken out of the environment at load, so that the programs the
// front-end starts run unhindered: their own full-disk handling has tests of its own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

static char folder[PATH_MAX];
static size_t folderLength;
static long failAt;
static int failErrno = ENOSPC;
static char logPath[PATH_MAX];
static long counted;

__attribute__((constructor)) static void setUp(void) {
  const char* dir = getenv("SWEEP_FAULT_DIR");
  if (dir != NULL && strlen(dir) < sizeof folder) {
    strcpy(folder, dir);
    folderLength = strlen(folder);
    while (folderLength > 1 && folder[folderLength - 1] == '/') folder[--folderLength] = '\0';
  }
  const char* at = getenv("SWEEP_FAULT_AT");
  failAt = at != NULL ? strtol(at, NULL, 10) : 0;
  const char* name = getenv("SWEEP_FAULT_ERRNO");
  if (name != NULL && strcmp(name, "EIO") == 0) failErrno = EIO;
  const char* log = getenv("SWEEP_FAULT_LOG");
  if (log != NULL && strlen(log) < sizeof logPath) strcpy(logPath, log);
  unsetenv("LD_PRELOAD");
  unsetenv("SWEEP_FAULT_DIR");
  unsetenv("SWEEP_FAULT_AT");
  unsetenv("SWEEP_FAULT_ERRNO");
  unsetenv("SWEEP_FAULT_LOG");
}

static int underFolder(const char* path) {
  if (folderLength == 0 || path == NULL) return 0;
  return strncmp(path, folder, folderLength) == 0 && (path[folderLength] == '/' || path[folderLength] == '\0');
}

static int fdUnderFolder(int fd) {
  char link[64];
  char path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return 0;
  path[length] = '\0';
  return underFolder(path);
}

// A path as given, made absolute against the folder dirfd names (or the working folder).
static int pathUnderFolder(int dirfd, const char* path) {
  if (path == NULL) return 0;
  if (path[0] == '/') return underFolder(path);
  char base[PATH_MAX];
  if (dirfd == AT_FDCWD) {
    if (getcwd(base, sizeof base) == NULL) return 0;
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    const ssize_t length = readlink(link, base, sizeof base - 1);
    if (length <= 0) return 0;
    base[length] = '\0';
  }
  char full[2 * PATH_MAX + 2];
  snprintf(full, sizeof full, "%s/%s", base, path);
  return underFolder(full);
}

// Counts one call on the folder's files; true where it is the one to fail.
static int failsNow(const char* call, const char* path) {
  const long n = __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST);
  if (logPath[0] != '\0') {
    char line[PATH_MAX + 64];
    const int length = snprintf(line, sizeof line, "%ld %s %s\n", n, call, path != NULL ? path : "-");
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)!syscall(SYS_write, fd, line, (size_t)(length < (int)sizeof line ? length : (int)sizeof line - 1));
      syscall(SYS_close, fd);
    }
  }
  return failAt > 0 && n == failAt;
}

static const char* fdPath(int fd, char* path, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, size - 1);
  if (length <= 0) return "-";
  path[length] = '\0';
  return path;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static int fdFails(const char* call, int fd) {
  if (!fdUnderFolder(fd)) return 0;
  char path[PATH_MAX];
  return failsNow(call, fdPath(fd, path, sizeof path));
}

ssize_t write(int fd, const void* data, size_t size) {
  if (fdFails("write", fd)) return errno = failErrno, -1;
  return REAL(write)(fd, data, size);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  if (fdFails("writev", fd)) return errno = failErrno, -1;
  return REAL(writev)(fd, parts, count);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  if (fdFails("pwrite", fd)) return errno = failErrno, -1;
  return REAL(pwrite)(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  if (fdFails("pwrite64", fd)) return errno = failErrno, -1;
  return REAL(pwrite64)(fd, data, size, offset);
}

int fsync(int fd) {
  if (fdFails("fsync", fd)) return errno = failErrno, -1;
  return REAL(fsync)(fd);
}

int fdatasync(int fd) {
  if (fdFails("fdatasync", fd)) return errno = failErrno, -1;
  return REAL(fdatasync)(fd);
}

// A close that fails has closed the descriptor all the same, as Linux's does.
int close(int fd) {
  const int fails = fdFails("close", fd);
  const int closed = REAL(close)(fd);
  if (fails) return errno = failErrno, -1;
  return closed;
}

int rename(const char* from, const char* to) {
  if ((pathUnderFolder(AT_FDCWD, from) || pathUnderFolder(AT_FDCWD, to)) && failsNow("rename", to))
    return errno = failErrno, -1;
  return REAL(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if ((pathUnderFolder(fromDir, from) || pathUnderFolder(toDir, to)) && failsNow("renameat", to))
    return errno = failErrno, -1;
  return REAL(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  if ((pathUnderFolder(fromDir, from) || pathUnderFolder(toDir, to)) && failsNow("renameat2", to))
    return errno = failErrno, -1;
  return REAL(renameat2)(fromDir, from, toDir, to, flags);
}
