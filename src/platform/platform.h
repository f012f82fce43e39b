// platform.h - the one layer between privlog and the device.
//
// Everything the command needs from Android goes through here under its
// platform name: system properties (and init's service control through
// ctl.start/ctl.stop), the Android log, the device's tools, and the few
// file and process calls that take fixed device paths.  Two backends
// implement it: android (libcutils, liblog, the tools in /system/bin) and
// host (a device sandbox rooted at $PRIVLOG_ROOT, used by every test on a
// build machine).
#pragma once

#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <utility>

#include "platform/unique.h"

namespace platform {

// Sizes the platform fixes.
constexpr size_t kPropValueMax = 92;  // PROPERTY_VALUE_MAX
constexpr size_t kPropKeyMax = 32;    // keys are shorter than this
constexpr size_t kLogMessageMax = 1024;  // the log library's message buffer
constexpr int kLogError = 6;          // ANDROID_LOG_ERROR
inline constexpr const char kLogTag[] = "logger";
// One line read of command output as fgets reads it: at most 254
// characters and the terminator.
constexpr size_t kOutputLineSize = 255;
// Path buffers: a path has at most 254 characters.
constexpr size_t kPathSize = 255;

// --- system properties -------------------------------------------------
// Copies the value of |key| (or |def| when unset or empty) into |value|,
// which holds kPropValueMax bytes; returns the length copied.
int property_get(const char* key, char* value, const char* def);
// Hands key=value to the property service; 0 when delivered, else -1.
int property_set(const char* key, const char* value);

// --- the Android log ---------------------------------------------------
int android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));
// Every diagnostic line of privlog: priority error, tag "logger".
void logE(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Keeps the log reachable for the rest of the process, for a child about
// to give up the rights it was opened with and to close what it inherited:
// the descriptor the log is written through (-1 when the log opens itself
// again at its next line).
int hold_log_open();

// --- the device's tools -------------------------------------------------
// privlog runs each tool by its device path with an argument vector, never
// through a shell, so no name it passes is ever parsed as shell text.
// (inline, as kLogTag: one copy in the binary, not one per file.)
inline constexpr char kToolsDir[] = "/system/bin/";
inline constexpr char kToolCat[] = "/system/bin/cat";
inline constexpr char kToolChown[] = "/system/bin/chown";
inline constexpr char kToolDf[] = "/system/bin/df";
inline constexpr char kToolLs[] = "/system/bin/ls";
inline constexpr char kToolLsof[] = "/system/bin/lsof";

// A running tool whose standard output is readable (a LineReader reads
// it).  Closing (or destroying) it waits for the tool, so no zombie is
// left behind.
class PRIVLOG_TRIVIAL_ABI Command {
 public:
  Command() = default;
  Command(UniqueFd out, pid_t pid) : out_(std::move(out)), pid_(pid) {}
  Command(Command&& o) noexcept : out_(std::move(o.out_)), pid_(o.pid_) { o.pid_ = -1; }
  Command& operator=(Command&& o) noexcept;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command() { close(); }

  explicit operator bool() const { return static_cast<bool>(out_); }
  // The read end of the tool's output; -1 when it was not started.
  int fd() const { return out_.get(); }
  // Closes the output and reaps the tool; returns its wait status or -1.
  int close();

 private:
  UniqueFd out_;
  pid_t pid_ = -1;
};

// Starts the tool at the device path argv[0] with the null-terminated
// |argv| (argv[0] included, as the tool's own name) and its standard
// output readable; standard error stays the program's.  An empty Command
// means the tool was not started.
Command spawn_tool(const char* const argv[]);
// Runs the tool with the program's standard output and waits for it;
// returns its wait status, or -1 when it was not started.
int run_tool(const char* const argv[]);

// A tool started with the program's standard output, not yet waited for.
// Waiting (or destroying it) reaps it: its wait status, or -1 when it was
// not started or is reaped already.
class StartedTool {
 public:
  explicit StartedTool(pid_t pid = -1) : pid_(pid) {}
  StartedTool(StartedTool&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
  StartedTool& operator=(StartedTool&&) = delete;
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;
  ~StartedTool() { wait(); }
  int wait();

 private:
  pid_t pid_;
};
// Starts the tool as run_tool() does, without waiting for it.
StartedTool start_tool(const char* const argv[]);

// --- files and processes -----------------------------------------------
// Device paths (as the device spells them) are resolved here, so callers keep
// logging and formatting the device text.
bool exists(const char* path);  // access(path, F_OK) == 0
// 0 when access(path, F_OK) succeeds, else its errno.
int access_error(const char* path);
// open(2) on a device path; -1 with errno set on failure.
UniqueFd open(const char* path, int flags, mode_t mode = 0666);
// fopen(3) on a device path.
UniqueFile fopen(const char* path, const char* mode);
// stat(2) on a device path; -1 with errno set on failure.
int stat(const char* path, struct stat* st);
// Unlinks the file at |path|; a directory found there instead (put in the
// file's place since it was looked at) is left alone.
int remove(const char* path);
// lstat(2) on a device path: a link is described, not followed.
int lstat(const char* path, struct stat* st);
// fstat(2) of an open descriptor.
int fstat(int fd, struct stat* st);
int kill(pid_t pid, int sig);
// Whether descriptor |fd| of |pid| is open on the file at the device path
// |path| (its /proc/PID/fd link read; the same user needs no capability
// for that).  Checked before a signal, so a pid misread from a tool's
// output ends no other process.
bool process_holds(pid_t pid, int fd, const char* path);
// Sleeps |seconds|, scaled on the host by $PRIVLOG_TIME_SCALE.
void sleep(unsigned seconds);
// A bound of |seconds| on a wait, in milliseconds, scaled as every pause.
long wait_ms(unsigned seconds);

}  // namespace platform
