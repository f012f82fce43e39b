// copy.cpp - byte copies of files: capture files into the log copy app's
// directory (whole, on disk and handed over), others rewritten in place.
#include "files/copy.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "files/paths.h"
#include "files/regular_file.h"
#include "platform/bounded.h"

namespace {

// The read/write fallback's buffer: page-aligned, and big enough that the
// copy costs about what cp costs.
constexpr size_t kCopyBufferSize = 128 * 1024;
constexpr size_t kPageSize = 4096;
// The most one copy_file_range call is asked for.
constexpr size_t kKernelChunk = 1 << 30;
constexpr off_t kWholeFile = std::numeric_limits<off_t>::max();
// Temporary copies: a dot name without a capture tag, so neither the app
// nor an export ever takes one for a capture file.
constexpr char kTempFormat[] = ".privlog-copy.%d.%d";
constexpr int kTempAttempts = 16;
constexpr size_t kTempNameSize = 48;

bool write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool copy_through_buffer(int from, int to, off_t limit, off_t* written) {
  alignas(kPageSize) char buf[kCopyBufferSize];
  while (*written < limit) {
    size_t want = static_cast<size_t>(std::min<off_t>(limit - *written, sizeof(buf)));
    ssize_t r = read(from, buf, want);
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

platform::UniqueFd open_source(const char* srcPath, struct stat* st) {
  // A link on the partition must not leak another file into an app's hands,
  // and only a regular file is copied: a FIFO would hold the copy (and the
  // monitor's reclamation) up for as long as nobody writes it, a device
  // would fill /data.
  platform::UniqueFd src = open_regular(srcPath, O_RDONLY);
  if (src && fstat(src.get(), st) != 0) src.reset();
  return src;
}

// Creates a fresh temporary file in |dir|; never opens one that exists.
platform::UniqueFd create_temp(int dir, char (&name)[kTempNameSize]) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    if (!platform::bformat(name, kTempFormat, static_cast<int>(getpid()), attempt)) break;
    platform::UniqueFd fd(openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd || errno != EEXIST) return fd;
  }
  return platform::UniqueFd();
}

// Splits |desPath| at its last "/" into its directory and its name.
bool split_path(const char* desPath, char (&dir)[platform::kPathSize], const char** name) {
  const char* slash = strrchr(desPath, '/');
  if (!slash || slash[1] == '\0') return false;
  int n = static_cast<int>(slash - desPath) + 1;
  *name = slash + 1;
  return platform::bformat(dir, "%.*s", n, desPath);
}

bool copy_capture(const char* srcPath, const char* desPath) {
  char dirPath[platform::kPathSize] = {};
  const char* name = nullptr;
  if (strlen(desPath) >= platform::kPathSize || !split_path(desPath, dirPath, &name)) {
    // Never copied without its hand-over, never handed over under a cut name.
    platform::logE("copyFile skipped, path too long: %s\n", desPath);
    return false;
  }
  platform::UniqueFd dir = open_copy_dir(dirPath);
  CopiedSource source;
  if (!dir || !copy_into(srcPath, dir.get(), name, &source)) return false;
  HandOver handOver;
  handOver.add(desPath);
  handOver.run();
  return true;
}

}  // namespace

platform::UniqueFd open_copy_dir(const char* dirPath) {
  char path[platform::kPathSize] = {};
  if (!platform::bformat(path, "%s", dirPath)) return platform::UniqueFd();
  // The trailing "/" would have the last link followed after all.
  size_t n = strlen(path);
  while (n > 1 && path[n - 1] == '/') path[--n] = '\0';
  return platform::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

bool copy_into(const char* srcPath, int dir, const char* name, CopiedSource* source) {
  struct stat srcSt;
  platform::UniqueFd src = open_source(srcPath, &srcSt);
  if (!src) return false;
  struct stat desSt;
  if (fstatat(dir, name, &desSt, AT_SYMLINK_NOFOLLOW) == 0 ? !writable_target(desSt, srcSt)
                                                          : errno != ENOENT)
    return false;

  char temp[kTempNameSize] = {};
  platform::UniqueFd des = create_temp(dir, temp);
  if (!des) return false;
  off_t written = 0;
  bool copied = copy_bytes(src.get(), des.get(), kWholeFile, &written);
  // On disk before it takes the capture name, so the source is never
  // removed while its only copy is still in the page cache.
  bool synced = copied && fsync(des.get()) == 0;
  bool closed = des.close();
  if (!synced || !closed || renameat(dir, temp, dir, name) != 0) {
    unlinkat(dir, temp, 0);
    return false;
  }
  source->dev = srcSt.st_dev;
  source->ino = srcSt.st_ino;
  source->bytes = written;
  return true;
}

bool remove_copied_source(const char* srcPath, const CopiedSource& source) {
  struct stat st;
  if (platform::lstat(srcPath, &st) != 0) return false;  // gone already
  if (!S_ISREG(st.st_mode) || st.st_dev != source.dev || st.st_ino != source.ino ||
      st.st_size > source.bytes) {
    platform::logE("copy_all_log_to_sdcard kept %s: changed since its copy\n", srcPath);
    return false;
  }
  return platform::remove(srcPath) == 0;
}

bool copy_head(const char* srcPath, const char* desPath, off_t limit) {
  struct stat srcSt;
  platform::UniqueFd src = open_source(srcPath, &srcSt);
  if (!src) return false;
  // Both app directories are writable by their apps: a link or a FIFO
  // planted at the destination is not followed or used.
  platform::UniqueFd des = open_rewrite(desPath);
  struct stat desSt;
  if (!des || fstat(des.get(), &desSt) != 0 || !writable_target(desSt, srcSt)) return false;
  off_t written = 0;
  bool copied = copy_bytes(src.get(), des.get(), limit, &written);
  bool closed = src.close();
  // Cut to what arrived, so no tail of an earlier copy is left behind.
  closed = finish_rewrite(des, written) && closed;
  return copied && closed;
}

bool copyFile(const char* srcPath, const char* desPath) {
  if (paths::has_capture_tag(desPath)) return copy_capture(srcPath, desPath);
  return copy_head(srcPath, desPath, kWholeFile);
}
