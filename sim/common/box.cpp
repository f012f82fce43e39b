// box.cpp - what a device in a box needs, and the record it leaves.
#include "common/box.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/device_root.h"
#include "common/file.h"
#include "common/proc_info.h"
#include "common/safe_path.h"

namespace sim {

namespace {

std::string read_all(const std::string& path) {
  std::string out;
  Fd fd = open_leaf(path, O_RDONLY);
  if (fd) read_fd(fd.get(), &out);
  return out;
}

bool kernel_has(const std::string& fs) {
  std::string text = read_all("/proc/filesystems");
  for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = text.substr(start, nl - start);
    size_t tab = line.rfind('\t');
    if (line.substr(tab == std::string::npos ? 0 : tab + 1) == fs) return true;
  }
  return false;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::string mkfs_path(const std::string& fs) {
  for (const char* dir : {"/usr/sbin/", "/sbin/"}) {
    std::string p = dir + std::string("mkfs.") + fs;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

std::string box_unavailable(const std::string& fs) {
  if (fs != "ext4" && fs != "f2fs") return "no such file system for the partition: " + fs + " (ext4 or f2fs)";
  if (geteuid() != 0) return "a box needs root (mount namespace, loop device)";
  Fd control(open("/dev/loop-control", O_RDWR | O_CLOEXEC));
  if (!control) return "no loop devices (/dev/loop-control: " + std::string(strerror(errno)) + ")";
  if (!kernel_has(fs)) return "this kernel has no " + fs + " (not in /proc/filesystems)";
  if (mkfs_path(fs).empty()) return "mkfs." + fs + " is not installed";
  return "";
}

std::optional<BoxRecord> parse_box_record(std::string_view text) {
  BoxRecord r;
  bool any = false;
  for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    std::string_view line = text.substr(start, nl - start);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    std::string value(line.substr(eq + 1));
    long long n = strtoll(value.c_str(), nullptr, 10);
    any = true;
    if (key == "fs") r.fs = value;
    if (key == "tools") r.tools = value;
    if (key == "logger_mb") r.logger_mb = n;
    if (key == "fs_size_kb") r.fs_size_kb = n;
    if (key == "data_free_mb") r.data_free_mb = n;
    if (key == "pid") r.pid = static_cast<pid_t>(n);
    if (key == "state") r.running = value == "running";
  }
  if (!any) return std::nullopt;
  return r;
}

std::string format_box_record(const BoxRecord& r) {
  return "fs=" + r.fs + "\nlogger_mb=" + std::to_string(r.logger_mb) + "\nfs_size_kb=" +
         std::to_string(r.fs_size_kb) + "\ndata_free_mb=" + std::to_string(r.data_free_mb) +
         "\ntools=" + r.tools + "\npid=" + std::to_string(r.pid) + "\nstate=" +
         (r.running ? "running" : "ended") + "\n";
}

std::optional<BoxRecord> read_box_record(const std::string& root) {
  return parse_box_record(read_all(to_host(root, kBoxFile)));
}

namespace {

bool box_made_by_boot(pid_t box, pid_t boot) {
  // The boot made the box as its child, in new namespaces of root's own
  // user namespace: a process that a user made in a user namespace of his
  // own, with the folder bound in, is no box of root's to enter.
  return boot > 0 && parent_of(box) == boot && same_namespace(box, 0, "user") == true &&
         same_namespace(boot, 0, "user") == true && same_namespace(box, boot, "mnt") == false;
}

}  // namespace

pid_t running_box(const std::string& root) {
  std::optional<BoxRecord> r = read_box_record(root);
  if (!r || !r->running || r->pid <= 0) return 0;
  // The record is only a claim: the box is the one of the boot that holds
  // the device's lock now.
  Fd lock = open_under(root, kBootLockFile, O_RDONLY);
  if (!lock || !box_made_by_boot(r->pid, flock_holder(lock.get()))) return 0;
  // The pid is that box's only while its root shows this same record: a
  // pid of a box that ended may have been given to another process.
  std::string inside = "/proc/" + std::to_string(r->pid) + "/root";
  return same_file(inside + kBoxFile, to_host(root, kBoxFile)) ? r->pid : 0;
}

std::string view_root(const std::string& root) {
  pid_t pid = running_box(root);
  return pid > 0 ? "/proc/" + std::to_string(pid) + "/root" : root;
}

}  // namespace sim
