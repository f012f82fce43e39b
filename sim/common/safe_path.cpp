// safe_path.cpp - opening files of a device folder without following what
// its writers may have planted there, and whether root may trust a folder.
#include "common/safe_path.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace sim {

namespace {

// Opens files and makes folders one name at a time from a held folder descriptor, so that a link
// met below the base fails the step instead of leading it elsewhere. The path is cut into names
// first, the base is opened, each step moves one folder down, and what the last open gave is
// tested for its kind. A second group judges folders by owner and mode: the callers for a device
// or a new folder's parent pass paths down to folder_distrust and stop at the first complaint.
constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kAnyWrite = S_IWGRP | S_IWOTH;

// The folders of a device that say what root runs and where root writes.
constexpr const char* kControlFolders[] = {"/dev",    "/dev/sim",    "/dev/properties",  "/dev/log",
                                           "/system", "/system/etc", "/system/etc/init", "/system/bin"};
constexpr char kPropertiesFolder[] = "/dev/properties";

// The names of |rel|, or false when it climbs out with "..".
bool split(std::string_view rel, std::vector<std::string>* names) {
  // "<=" gives an empty |rel| one pass, which adds no name and succeeds; "/dev//sim/./x" becomes
  // dev, sim, x.
  for (size_t start = 0; start <= rel.size();) {
    size_t slash = rel.find('/', start);
    size_t stop = slash == std::string_view::npos ? rel.size() : slash;
    std::string_view name = rel.substr(start, stop - start);
    if (name == "..") return false;
    if (!name.empty() && name != ".") names->emplace_back(name);
    start = stop + 1;
  }
  return true;
}

Fd open_base(const std::string& base) {
  // The base may itself be a link, since the caller chose it; O_NOFOLLOW matters from the next
  // step down.
  return Fd(open(base.empty() ? "/" : base.c_str(), kStepFlags & ~O_NOFOLLOW));
}

// Checks the kind of what opened: a regular file unless a folder or a bare
// path was asked for.
Fd checked(Fd fd, int flags) {
  if (!fd) return fd;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Fd();
  // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; otherwise an unnamed
  // file would count as a request for a folder.
  bool tmpfile = (flags & O_TMPFILE) == O_TMPFILE;
  bool dir_wanted = !tmpfile && (flags & O_DIRECTORY) != 0;
  if (S_ISREG(st.st_mode) || (dir_wanted && S_ISDIR(st.st_mode)) || ((flags & O_PATH) != 0 && !dir_wanted))
    return fd;
  errno = ENXIO;
  return Fd();
}

std::string octal(mode_t mode) {
  char buf[16];
  // The mask drops the file type and keeps the sticky and set-id bits: 041777 prints as "1777".
  snprintf(buf, sizeof(buf), "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

std::string check_path(const std::string& path, gid_t group_writer, bool sticky_ok, bool missing_ok) {
  struct stat st;
  // lstat, so that a link is judged itself and not the folder it points to.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT && missing_ok) return "";
    return path + ": cannot be examined";
  }
  std::string why = folder_distrust(st, S_ISLNK(st.st_mode), group_writer, sticky_ok);
  return why.empty() ? "" : path + ": " + why;
}

// The folders above |path| (an absolute, resolved path), "/" first.
std::vector<std::string> folders_above(const std::string& path) {
  std::vector<std::string> out{"/"};
  // The search starts past the leading slash and |path| itself is left out: "/a/b/c" gives "/",
  // "/a", "/a/b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    out.push_back(path.substr(0, slash));
  return out;
}

}  // namespace

Fd open_under(const std::string& base, std::string_view rel, int flags, mode_t mode) {
  std::vector<std::string> names;
  if (!split(rel, &names)) {
    errno = EXDEV;
    return Fd();
  }
  Fd dir = open_base(base);
  if (!dir) return dir;
  if (names.empty()) {
    // The folder itself.
    Fd fd(openat(dir.get(), ".", (flags & ~O_CREAT) | O_CLOEXEC | O_NONBLOCK));
    return checked(std::move(fd), flags);
  }
  // O_NOFOLLOW guards just the last name of a path, so each folder is opened alone, relative to
  // the one before.
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    dir = Fd(openat(dir.get(), names[i].c_str(), kStepFlags));
    if (!dir) return dir;
  }
  Fd fd(openat(dir.get(), names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
  return checked(std::move(fd), flags);
}

Fd open_leaf(const std::string& host_path, int flags, mode_t mode) {
  Fd fd(open(host_path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
  return checked(std::move(fd), flags);
}

Fd make_dirs_under(const std::string& base, std::string_view rel, mode_t mode) {
  std::vector<std::string> names;
  if (!split(rel, &names)) {
    errno = EXDEV;
    return Fd();
  }
  Fd dir = open_base(base);
  for (size_t i = 0; dir && i < names.size(); ++i) {
    const char* name = names[i].c_str();
    // EEXIST is no proof of a folder: the name may be a link or a file, which the openat below
    // then refuses.
    if (mkdirat(dir.get(), name, mode) != 0 && errno != EEXIST) return Fd();
    dir = Fd(openat(dir.get(), name, kStepFlags));
  }
  if (!dir) return dir;
  // The last one readable, so that its mode and owner can be set on it.
  return Fd(openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FILE* fdopen_owned(Fd fd, const char* mode) {
  if (!fd) return nullptr;
  FILE* f = fdopen(fd.get(), mode);
  // The stream closes the descriptor from here on; without the release it would be closed twice.
  if (f) fd.release();
  return f;
}

// Appends to |out|, so what it held stays, and after an error it keeps the bytes read so far.
bool read_fd(int fd, std::string* out) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n > 0) {
      out->append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

std::string folder_distrust(const struct stat& st, bool is_link, gid_t group_writer, bool sticky_ok) {
  if (is_link) return "is a symbolic link, which root does not follow in a device";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != 0) return "belongs to uid " + std::to_string(st.st_uid) + ", not to root";
  // This skips both write tests below: root's folder with mode 1777 passes, while 0777 is still
  // refused.
  if (sticky_ok && (st.st_mode & S_ISVTX)) return "";
  if (st.st_mode & S_IWOTH) return "others may write it (mode " + octal(st.st_mode) + ")";
  // Group 0 is root's own; with |group_writer| 1007, mode 0775 passes for group 1007 and fails for
  // group 1000.
  if ((st.st_mode & S_IWGRP) && st.st_gid != 0 && st.st_gid != group_writer)
    return "its group " + std::to_string(st.st_gid) + " may write it (mode " + octal(st.st_mode) + ")";
  return "";
}

std::string untrusted_device(const std::string& root) {
  struct stat st;
  // What is no folder is no device, which the commands say as such.
  if (geteuid() != 0 || root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  for (const std::string& above : folders_above(root)) {
    std::string why = check_path(above, static_cast<gid_t>(-1), true, false);
    if (!why.empty()) return why;
  }
  std::string why = check_path(root, static_cast<gid_t>(-1), false, false);
  for (const char* folder : kControlFolders) {
    // Keeps the first complaint, so a bad root is not overwritten by a control folder that passes.
    if (!why.empty()) break;
    gid_t writer = std::string_view(folder) == kPropertiesFolder ? kDeviceLogGid : static_cast<gid_t>(-1);
    why = check_path(root + folder, writer, false, true);
  }
  return why;
}

std::string untrusted_parent(const std::string& parent) {
  if (geteuid() != 0) return "";
  char real[PATH_MAX];
  // folders_above cuts the text at slashes, which names the real folders only once links and ".."
  // are resolved.
  if (!realpath(parent.c_str(), real)) return "";
  std::string p = real;
  for (const std::string& above : folders_above(p)) {
    std::string why = check_path(above, static_cast<gid_t>(-1), true, false);
    if (!why.empty()) return why;
  }
  // "/" was already judged in the loop.
  return p == "/" ? "" : check_path(p, static_cast<gid_t>(-1), true, false);
}

}  // namespace sim
