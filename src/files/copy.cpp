// copy.cpp - byte copies of files: capture files into the log copy app's
// directory (whole, durable and handed over), others rewritten in place.
#include "files/copy.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "files/app_owner.h"
#include "files/copy_session.h"
#include "files/hand_over.h"
#include "files/paths.h"
#include "files/regular_file.h"
#include "platform/bounded.h"
#include "platform/direct_calls.h"
#include "platform/text_view.h"

namespace {

// The read/write fallback's buffer: page-aligned, and big enough that the
// copy costs about what cp costs.
constexpr size_t kCopyBufferSize = 128 * 1024;
constexpr size_t kPageSize = 4096;
// The most one copy_file_range call is asked for.
constexpr size_t kKernelChunk = 1 << 30;
constexpr off_t kWholeFile = std::numeric_limits<off_t>::max();
// Temporary copies: a dot name without a capture tag, so neither the app
// nor an export ever takes one for a capture file; the writer's pid in it
// tells whether a leftover's process is gone.
constexpr char kTempPrefix[] = ".privlog-copy.";
constexpr char kTempFormat[] = "%s%d.%d";
constexpr int64_t kMaxPid = 1 << 22;  // the kernel's PID_MAX_LIMIT
constexpr int kTempAttempts = 16;
constexpr size_t kTempNameSize = 48;
// One read of a directory's entries.
constexpr size_t kDirentBufferSize = 4096;

// The copier's pid through syscall(), which the copy calls anyway: one
// import fewer than getpid().
pid_t own_pid() { return static_cast<pid_t>(syscall(SYS_getpid)); }

bool copy_through_buffer(int from, int to, off_t limit, off_t* written) {
  alignas(kPageSize) char buf[kCopyBufferSize];
  while (*written < limit) {
    size_t want = static_cast<size_t>(std::min<off_t>(limit - *written, sizeof(buf)));
    ssize_t r = platform::direct_read(from, buf, want);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    if (!write_all(to, buf, static_cast<size_t>(r))) return false;
    *written += r;
  }
  return true;
}

// Copies |from| (from its offset on, at most |limit| bytes) into |to|;
// true when it reached the end.  |*written| counts the bytes that reached
// |to|.  The kernel copies without a trip through user space where both
// file systems allow it; otherwise, or when it reports nothing to copy
// (some file systems show sizes of 0), the bytes go through a buffer from
// where the kernel stopped.
bool copy_bytes(int from, int to, off_t limit, off_t* written) {
#ifdef SYS_copy_file_range
  while (*written < limit) {
    size_t want = static_cast<size_t>(std::min<off_t>(limit - *written, kKernelChunk));
    ssize_t n = syscall(SYS_copy_file_range, from, nullptr, to, nullptr, want, 0u);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    *written += n;
  }
#endif
  return copy_through_buffer(from, to, limit, written);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file privlog writes for an app may only be one with a single name, and
// never the file it copies from: a hard link planted there would let the
// write land in a file elsewhere.
bool writable_target(const struct stat& target, const struct stat& source) {
  return S_ISREG(target.st_mode) && target.st_nlink == 1 && !same_file(target, source);
}

// Creates a fresh temporary file in |dir|; never opens one that exists.
platform::UniqueFd create_temp(int dir, char (&name)[kTempNameSize]) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    if (!platform::bformat(name, kTempFormat, kTempPrefix, static_cast<int>(own_pid()), attempt)) break;
    platform::UniqueFd fd(
        platform::direct_openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd || errno != EEXIST) return fd;
  }
  return platform::UniqueFd();
}

// Splits |desPath| at its last "/" into its directory and its name.
bool split_path(const char* desPath, char (&dir)[platform::kPathSize], const char** name) {
  std::string_view path(desPath);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return false;
  int n = static_cast<int>(slash) + 1;
  *name = desPath + slash + 1;
  return platform::bformat(dir, "%.*s", n, desPath);
}

bool copy_capture(const char* srcPath, const char* desPath, CopyCause* why) {
  char dirPath[platform::kPathSize];
  const char* name = nullptr;
  if (strlen(desPath) >= platform::kPathSize || !split_path(desPath, dirPath, &name)) {
    // Never copied without its hand-over, never handed over under a cut name.
    platform::logE("copyFile skipped, path too long: %s\n", desPath);
    why->set("its name is too long");
    return false;
  }
  struct stat srcSt;
  platform::UniqueFd src = open_source(srcPath, &srcSt);
  if (!src) {
    platform::bformat(why->text, "cannot open it: %s", strerror(errno));
    return false;
  }
  // A batch of one: written, durable with its name and checked before the
  // caller may remove the source.
  CopySession session(dirPath);
  platform::GrowBuffer results;
  CopySession::End end = CopySession::End::NoAnswer;
  if (session.copy(src.get(), name, CopySession::Flush::Alone)) end = session.finish(&results);
  if (end == CopySession::End::NoAnswer) {
    why->set(session.failure());
    return false;
  }
  if (end == CopySession::End::NotDurable) {
    why->set("sync failed");
    return false;
  }
  CopyResult result;
  memcpy(&result, results.data(), sizeof(result));
  if (result.step != static_cast<uint8_t>(CopyStep::None)) {
    why->set(CopyFault{static_cast<CopyStep>(result.step), result.err});
    return false;
  }
  return true;
}

}  // namespace

platform::UniqueFd open_source(const char* srcPath, struct stat* st) {
  // A link on the partition must not leak another file into an app's hands,
  // and only a regular file is copied: a FIFO would hold the copy (and the
  // monitor's reclamation) up for as long as nobody writes it, a device
  // would fill /data.
  return open_regular(srcPath, O_RDONLY, st);
}

platform::UniqueFd open_copy_dir(const char* dirPath) {
  char path[platform::kPathSize];
  // The trailing "/" would have the last link followed after all.
  if (!path_without_slash(dirPath, path)) return platform::UniqueFd();
  platform::UniqueFd dir = platform::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  struct stat st;
  if (dir && (platform::fstat(dir.get(), &st) != 0 || st.st_uid != own_uid())) {
    dir.reset();
    errno = EPERM;
  }
  return dir;
}

bool copy_into(int src, int dir, const char* name, off_t* bytes, PlacedCopy* placed,
               CopyFault* fault, bool flush) {
  auto failed = [fault](CopyStep step, int err) {
    fault->step = step;
    fault->err = err;
    return false;
  };
  struct stat srcSt;
  if (platform::fstat(src, &srcSt) != 0 || !S_ISREG(srcSt.st_mode)) return failed(CopyStep::Copy, errno);
  struct stat desSt;
  if (platform::direct_fstatat(dir, name, &desSt, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!writable_target(desSt, srcSt)) return failed(CopyStep::Target, 0);
  } else if (errno != ENOENT) {
    return failed(CopyStep::Target, errno);
  }

  char temp[kTempNameSize];
  platform::UniqueFd des = create_temp(dir, temp);
  if (!des) return failed(CopyStep::Create, errno);
  off_t written = 0;
  struct stat tempSt;
  CopyStep step = CopyStep::None;
  int err = 0;
  // A flushed copy is on disk before its name is: its name never shows
  // a copy that is not whole.
  if (!copy_bytes(src, des.get(), kWholeFile, &written) || platform::fstat(des.get(), &tempSt) != 0 ||
      (flush && platform::direct_fsync(des.get()) != 0)) {
    step = CopyStep::Copy;
    err = errno;
  }
  if (!des.close() && step == CopyStep::None) {
    step = CopyStep::Close;
    err = errno;
  }
  if (step == CopyStep::None && platform::direct_renameat(dir, temp, dir, name) != 0) {
    step = CopyStep::Rename;
    err = errno;
  }
  if (step != CopyStep::None) {
    platform::direct_unlinkat(dir, temp, 0);
    return failed(step, err);
  }
  *bytes = written;
  placed->dev = tempSt.st_dev;
  placed->ino = tempSt.st_ino;
  return true;
}

bool copy_still_placed(int dir, const char* name, const PlacedCopy& placed, uid_t uid) {
  struct stat st;
  return platform::direct_fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_dev == placed.dev && st.st_ino == placed.ino && st.st_uid == uid;
}

std::optional<pid_t> temp_copy_pid(std::string_view name) {
  constexpr std::string_view prefix(kTempPrefix);
  if (!same_view(head(name, prefix.size()), prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  // PID "." ATTEMPT, both plain decimal numbers.
  size_t dot = find_char(name, '.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  int64_t pid = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == dot) continue;
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    if (i < dot && (pid = pid * 10 + (name[i] - '0')) > kMaxPid) return std::nullopt;
  }
  if (pid == 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

namespace {

// When this boot began, by the wall clock the files' times are in.
time_t boot_began() {
  struct timespec now, up;
  if (platform::direct_clock_gettime(CLOCK_REALTIME, &now) != 0 ||
      platform::direct_clock_gettime(CLOCK_BOOTTIME, &up) != 0)
    return 0;
  return now.tv_sec - up.tv_sec;
}

}  // namespace

std::optional<std::string_view> next_dirent_name(std::string_view records, size_t* at) {
  // A linux_dirent64: inode (8 bytes), offset (8), record length (2),
  // type (1), then the name and its terminator.
  constexpr size_t kLengthAt = 16, kNameAt = 19;
  if (*at + kNameAt >= records.size()) return std::nullopt;
  uint16_t length = 0;
  memcpy(&length, records.data() + *at + kLengthAt, sizeof(length));
  if (length <= kNameAt || length > records.size() - *at) return std::nullopt;
  std::string_view record(records.data() + *at + kNameAt, length - kNameAt);
  // Callers take the name as a C string: one without its terminator ends
  // the walk.
  size_t end = find_char(record, '\0');
  if (end == std::string_view::npos) return std::nullopt;
  *at += length;
  return head(record, end);
}

void remove_dead_temps(int dir) {
  // Its own descriptor, at the first entry, read with getdents64 itself:
  // the DIR calls would cost the binary five imports.
  platform::UniqueFd d(platform::direct_openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d) return;
  // A temporary last written before this boot is a dead copier's, whatever
  // process has its number now.  The margin keeps a clock set a little
  // back since from taking a live one.
  constexpr time_t kBootMargin = 60;
  time_t booted = boot_began() - kBootMargin;
  alignas(8) char records[kDirentBufferSize];
  for (;;) {
    long n = syscall(SYS_getdents64, d.get(), records, sizeof(records));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    size_t at = 0;
    while (std::optional<std::string_view> name =
               next_dirent_name(std::string_view(records, static_cast<size_t>(n)), &at)) {
      // The name ends at its terminator, in the buffer.
      const char* entry = name->data();
      std::optional<pid_t> pid = temp_copy_pid(*name);
      if (!pid || *pid == own_pid()) continue;
      struct stat st;
      bool before_boot =
          platform::direct_fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_mtime < booted;
      // Otherwise only a process that is surely gone: one of another user
      // answers EPERM and keeps its temporary.
      if (before_boot || (platform::direct_kill(*pid, 0) != 0 && errno == ESRCH))
        platform::direct_unlinkat(dir, entry, 0);
    }
  }
}

namespace {

void clear_temps_here(void* arg, void* result) {
  platform::UniqueFd dir = open_copy_dir(static_cast<const char*>(arg));
  bool ok = static_cast<bool>(dir);
  if (ok) remove_dead_temps(dir.get());
  memcpy(result, &ok, sizeof(ok));
}

}  // namespace

void remove_dead_copies(const char* dirPath) {
  if (!platform::exists(dirPath)) return;
  bool ok = false;
  run_as_owner(dirPath, clear_temps_here, const_cast<char*>(dirPath), &ok, sizeof(ok));
}

bool remove_copied_source(const char* srcPath, const CopiedSource& source) {
  struct stat st;
  if (platform::lstat(srcPath, &st) != 0) {
    // Gone already is no failure; a source that cannot be looked at stays.
    if (errno != ENOENT)
      platform::logE("copy_all_log_to_sdcard not removed %s: %s\n", srcPath, strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != source.dev || st.st_ino != source.ino ||
      st.st_size > source.bytes) {
    platform::logE("copy_all_log_to_sdcard kept %s: changed since its copy\n", srcPath);
    return false;
  }
  if (platform::remove(srcPath) == 0) return true;
  platform::logE("copy_all_log_to_sdcard not removed %s: %s\n", srcPath, strerror(errno));
  return false;
}

bool copy_head(int src, const struct stat& srcSt, const char* desPath, off_t limit) {
  // Both app directories are writable by their apps: a link or a FIFO
  // planted at the destination is not followed or used.
  struct stat desSt;
  platform::UniqueFd des = open_rewrite(desPath, &desSt);
  if (!des || !writable_target(desSt, srcSt)) return false;
  off_t written = 0;
  bool copied = copy_bytes(src, des.get(), limit, &written);
  // Cut to what arrived, so no tail of an earlier copy is left behind.
  bool closed = finish_rewrite(des, written);
  return copied && closed;
}

void CopyCause::set(const char* cause) { platform::bformat(text, "%s", cause); }

void CopyCause::set(const CopyFault& fault) {
  const char* step = nullptr;
  switch (fault.step) {
    case CopyStep::None:
      text[0] = '\0';
      return;
    case CopyStep::Target:
      set("its copy's name is taken by something that is no copy");
      return;
    case CopyStep::Memory:
      set("out of memory");
      return;
    case CopyStep::Check:
      set("its copy is not the app's");
      return;
    case CopyStep::Create:
      step = "create";
      break;
    case CopyStep::Copy:
      step = "copying";
      break;
    case CopyStep::Close:
      step = "close";
      break;
    case CopyStep::Rename:
      step = "rename";
      break;
  }
  platform::bformat(text, "its copy failed: %s: %s", step, strerror(fault.err));
}

bool copyFile(const char* srcPath, const char* desPath, CopyCause* why) {
  CopyCause ignored;
  if (paths::has_capture_tag(desPath)) return copy_capture(srcPath, desPath, why ? why : &ignored);
  struct stat srcSt;
  platform::UniqueFd src = open_source(srcPath, &srcSt);
  return src && copy_head(src.get(), srcSt, desPath, kWholeFile);
}
