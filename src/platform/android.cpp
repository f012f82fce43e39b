// android.cpp - the device backend: libcutils properties, liblog, the
// device's tools and libc as they are.
#include <android/log.h>
#include <cutils/properties.h>
#include <log/log.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/direct_calls.h"
#include "platform/platform.h"
#include "platform/proc_fds.h"
#include "platform/spawn.h"

extern char** environ;

namespace platform {

static_assert(kPropValueMax == PROPERTY_VALUE_MAX, "property buffers follow the platform");
static_assert(kLogError == ANDROID_LOG_ERROR, "log priority follows the platform");

int property_get(const char* key, char* value, const char* def) {
  return ::property_get(key, value, def);
}

int property_set(const char* key, const char* value) { return ::property_set(key, value); }

// liblog writes to logd's socket, which any user may reach: closed here,
// before a child closes what it inherited, so that its number is never
// written through once reused; the next line connects again.
int hold_log_open() {
  __android_log_close();
  return -1;
}

int android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  return __android_log_vprint(prio, tag, fmt, ap);
}

Command spawn_tool(const char* const argv[]) { return spawn_captured(argv[0], argv, environ); }

int run_tool(const char* const argv[]) { return spawn_and_wait(argv[0], argv, environ); }

StartedTool start_tool(const char* const argv[]) {
  return StartedTool(spawn_inherited(argv[0], argv, environ));
}

bool exists(const char* path) { return direct_access(path, F_OK) == 0; }
int access_error(const char* path) { return direct_access(path, F_OK) == 0 ? 0 : errno; }

// The *at forms, which the product calls elsewhere anyway, and opens
// through syscall(): each libc function called costs the binary an import.
UniqueFd open(const char* path, int flags, mode_t mode) {
  return UniqueFd(direct_openat(AT_FDCWD, path, flags | O_CLOEXEC, mode));
}

UniqueFile fopen(const char* path, const char* mode) {
  char m[8];
  // "e": close-on-exec, so no shell command inherits the stream.
  if (snprintf(m, sizeof(m), "%se", mode) >= static_cast<int>(sizeof(m))) return UniqueFile();
  return UniqueFile(::fopen(path, m));
}

int stat(const char* path, struct stat* st) { return direct_fstatat(AT_FDCWD, path, st, 0); }

// fstatat's empty path names |fd| itself, as fstat does.
int fstat(int fd, struct stat* st) { return direct_fstatat(fd, "", st, AT_EMPTY_PATH); }

int remove(const char* path) { return direct_unlinkat(AT_FDCWD, path, 0); }

int lstat(const char* path, struct stat* st) {
  return direct_fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}

int kill(pid_t pid, int sig) { return direct_kill(pid, sig); }

bool process_holds(pid_t pid, int fd, const char* path) { return fd_holds(pid, fd, path); }

// poll with no descriptor pauses as sleep does (a signal ends it early
// too), and the product calls poll anyway: one import fewer.
void sleep(unsigned seconds) { ::poll(nullptr, 0, static_cast<int>(wait_ms(seconds))); }

long wait_ms(unsigned seconds) { return static_cast<long>(seconds) * 1000; }

}  // namespace platform
