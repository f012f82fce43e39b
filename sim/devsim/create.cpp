// create.cpp - privlog-devsim create: lays out a device root.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/device_root.h"
#include "common/file.h"
#include "common/safe_path.h"
#include "common/settings.h"
#include "devsim/cli.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"

namespace devsim {

namespace {

// The first folder above |dir| that other users cannot search, or "".  As
// root the apps' directories are given to app uids, which must reach them
// as they would on a phone (a 0700 mktemp folder would hide them).
std::string closed_ancestor(const std::string& parent) {
  char real[PATH_MAX];
  if (!realpath(parent.c_str(), real)) return "";
  std::string p = real;
  for (;;) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) return p;
    if (p == "/") return "";
    size_t cut = p.rfind('/');
    p = cut == 0 ? "/" : p.substr(0, cut);
  }
}

}  // namespace


namespace {

constexpr char kOopsLog[] = "/sys/devices/platform/qemlo_oops/oops_log";
constexpr char kMarker[] = "/data/system.notfirstrun";
constexpr char kOopsSample[] =
    "Unable to handle kernel NULL pointer dereference at virtual address 00000008\n"
    "pgd = ffffffc0a4b6d000\n"
    "Internal error: Oops: 96000005 [#1] PREEMPT SMP\n"
    "CPU: 2 PID: 1234 Comm: kworker/2:1 Tainted: G        W    3.18.31 #1\n"
    "PC is at qemlo_wdt_ping+0x24/0x60\n"
    "LR is at qemlo_wdt_work+0x1c/0x40\n";

bool empty_or_missing(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return errno == ENOENT;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) empty = false;
  }
  closedir(d);
  return empty;
}

bool make_dirs(const std::string& root, const char* device_path) {
  return static_cast<bool>(sim::make_dirs_under(root, device_path, 0755));
}

// The app's own folder: its user owns it, others keep out.
bool give_dir(const std::string& root, const std::string& device_path, uid_t uid, mode_t mode) {
  sim::Fd fd = sim::open_under(root, device_path, O_RDONLY | O_DIRECTORY);
  return fd && fchown(fd.get(), uid, uid) == 0 && fchmod(fd.get(), mode) == 0;
}

bool write_text(const std::string& root, const char* device_path, const std::string& text) {
  sim::Fd fd = sim::open_under(root, device_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return fd && write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fd.close();
}

bool parse_number(const std::string& s, int64_t least, int64_t* out) {
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno != 0 || v < least) return false;
  *out = v;
  return true;
}

}  // namespace

int create_main(const std::vector<std::string>& args) {
  if (args.empty()) {
    fprintf(stderr, "create: DIR missing\n");
    return 2;
  }
  std::string dir = args[0];
  sim::Settings s;
  bool logcopy = true, first_boot = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    int64_t* target = a == "--logger-mb"      ? &s.logger_mb
                      : a == "--data-free-mb" ? &s.data_free_mb
                      : a == "--rate-kbps"    ? &s.rate_kbps
                                              : nullptr;
    if (target) {
      // A partition of 0 MB has no room for anything privlog does.
      int64_t least = target == &s.logger_mb ? 1 : 0;
      if (i + 1 >= args.size() || !parse_number(args[i + 1], least, target)) {
        fprintf(stderr, "create: %s needs a whole number of at least %lld\n", a.c_str(),
                static_cast<long long>(least));
        return 2;
      }
      ++i;
    } else if (a == "--tools" || a == "--fs") {
      std::string* target_text = a == "--tools" ? &s.tools : &s.fs;
      const char* first = a == "--tools" ? "toybox" : "ext4";
      const char* second = a == "--tools" ? "toolbox" : "f2fs";
      if (i + 1 >= args.size() || (args[i + 1] != first && args[i + 1] != second)) {
        fprintf(stderr, "create: %s takes %s or %s\n", a.c_str(), first, second);
        return 2;
      }
      *target_text = args[++i];
    } else if (a == "--no-logcopy") {
      logcopy = false;
    } else if (a == "--first-boot") {
      first_boot = true;
    } else {
      fprintf(stderr, "create: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::string existing = absolute_dir(dir);
  if (pid_t boot = existing.empty() ? 0 : booted_by(existing)) {
    fprintf(stderr, "create: %s is a device that privlog-devsim boot (pid %d) runs; stop that boot first\n",
            dir.c_str(), static_cast<int>(boot));
    return 1;
  }
  if (!empty_or_missing(dir)) {
    fprintf(stderr, "create: %s exists and is not empty\n", dir.c_str());
    return 1;
  }
  // Only DIR itself is made: a mistyped parent should not become folders.
  std::string bare = dir;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  std::string parent = bare.find('/') == std::string::npos ? "." : bare.substr(0, bare.rfind('/'));
  struct stat pst;
  if (!parent.empty() && (stat(parent.c_str(), &pst) != 0 || !S_ISDIR(pst.st_mode))) {
    fprintf(stderr, "create: %s: no folder %s to make it in\n", dir.c_str(), parent.c_str());
    return 1;
  }
  // As root the new device must be root's alone from the top down: whoever
  // could rename a folder above it could swap the whole device.
  std::string distrust = existing.empty() ? sim::untrusted_parent(parent) : sim::untrusted_device(existing);
  if (!distrust.empty()) {
    fprintf(stderr, "create: refusing %s as root: %s\n", dir.c_str(), distrust.c_str());
    return 1;
  }
  std::string closed = geteuid() == 0 ? closed_ancestor(parent) : "";
  if (!closed.empty()) {
    fprintf(stderr,
            "create: %s: the apps' users could not reach their directories: %s is closed to other "
            "users (chmod o+x %s, or make the device elsewhere)\n",
            dir.c_str(), closed.c_str(), closed.c_str());
    return 1;
  }
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "create: cannot make %s: %s\n", dir.c_str(), strerror(errno));
    return 1;
  }
  std::string root = absolute_dir(dir);
  std::string bin = bin_dir();
  auto host = [&](const char* device_path) { return sim::to_host(root, device_path); };

  bool ok = make_dirs(root, "/system/bin") && make_dirs(root, kLoggerDir) && make_dirs(root, kControllerDir) &&
            make_dirs(root, "/dev/sim") && make_dirs(root, "/dev/log") && make_dirs(root, kPropertiesDir) &&
            make_dirs(root, "/sys/devices/platform/qemlo_oops");
  // The shell and grep are the host's; the rest is this simulator's toolbox.
  ok = ok && symlink("/bin/sh", host("/system/bin/sh").c_str()) == 0;
  const char* grep = access("/bin/grep", X_OK) == 0 ? "/bin/grep" : "/usr/bin/grep";
  ok = ok && symlink(grep, host("/system/bin/grep").c_str()) == 0;
  for (const char* tool : {"ls", "lsof", "df", "chown", "cat"}) {
    ok = ok && symlink((bin + "/privlog-toolbox").c_str(),
                       host((std::string("/system/bin/") + tool).c_str()).c_str()) == 0;
  }
  ok = ok && symlink((bin + "/privlog").c_str(), host("/system/bin/privlog").c_str()) == 0;
  // privlog's services, where a device's init reads them (a boot in a box
  // runs privlog as they say).
  ok = ok && make_dirs(root, "/system/etc/init") && write_text(root, kPrivlogRc, read_text(PRIVLOG_RC_SOURCE));
  if (ok && logcopy) {
    const std::string cache = std::string(kLogCopyDir) + "/cache";
    ok = make_dirs(root, cache.c_str());
    // The app's user owns its directory and cache; that is where privlog
    // learns the name, and whom privlog becomes to write there.
    if (ok && geteuid() == 0) {
      ok = give_dir(root, cache, kLogCopyAppUid, 0755) && give_dir(root, kLogCopyDir, kLogCopyAppUid, 0700);
    }
  }
  // Each app's directory is its own and closed to others, as on a phone;
  // the device's root stays open to search for them.
  if (ok && geteuid() == 0) {
    sim::Fd top = sim::open_under(root, "/", O_RDONLY | O_DIRECTORY);
    ok = give_dir(root, kControllerDir, kControllerAppUid, 0700) && top && fchmod(top.get(), 0755) == 0;
  }
  if (ok && !first_boot) ok = write_text(root, kMarker, "");
  ok = ok && write_text(root, kOopsLog, kOopsSample);
  // An engineering build asks for capture when no private flag is stored.
  ok = ok && write_text(root, "/dev/properties/rw.logger", "1");
  ok = ok && sim::save_settings(root, s);
  if (!ok) {
    fprintf(stderr, "create: cannot lay out %s: %s\n", root.c_str(), strerror(errno));
    return 1;
  }
  printf("created device %s: /logger %lld MB, /data %lld MB free, capture %lld KB/s, tools %s%s%s\n",
         root.c_str(), static_cast<long long>(s.logger_mb), static_cast<long long>(s.data_free_mb),
         static_cast<long long>(s.rate_kbps), s.tools.c_str(), logcopy ? "" : ", no log copy app",
         first_boot ? ", first boot" : "");
  return 0;
}

}  // namespace devsim
