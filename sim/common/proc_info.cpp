// proc_info.cpp - what /proc says of a process and of the locks on a file.
#include "common/proc_info.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <vector>

#include "common/safe_path.h"

namespace sim {

namespace {

// Reads /proc texts and turns them into lock holders, parent pids and namespace comparisons. The
// two parsers work on plain text, split it into words and return nothing for malformed input;
// flock_holder and parent_of fetch the text and turn such a nothing into a skipped line or 0.
// Namespaces are compared through stat alone, without parsing.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// A whole number in |base| that is all of |text|.
std::optional<unsigned long long> number(std::string_view text, int base) {
  // Twenty digits are enough for the largest 64-bit value, 18446744073709551615.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::string s(text);
  char* end = nullptr;
  unsigned long long v = strtoull(s.c_str(), &end, base);
  // strtoull takes a leading sign and even negates the value, so signs are refused here; a stop
  // before the end means other characters followed.
  if (*end != '\0' || s[0] == '-' || s[0] == '+') return std::nullopt;
  return v;
}

// A failed open yields an empty text, in which the parsers find nothing.
std::string read_proc(const std::string& path) {
  std::string out;
  Fd fd = open_leaf(path, O_RDONLY);
  if (fd) read_fd(fd.get(), &out);
  return out;
}

}  // namespace

std::optional<LockLine> parse_lock_line(std::string_view line) {
  // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131074 0 EOF"
  std::vector<std::string_view> w = words(line);
  // A waiter's line has "->" where a granted lock has its kind, which would shift the later
  // columns by one.
  if (w.size() < 6 || w[0].empty() || w[0].back() != ':' || w[1] == "->") return std::nullopt;
  LockLine l;
  l.kind = std::string(w[1]);
  if (w[3] != "READ" && w[3] != "WRITE") return std::nullopt;
  l.write = w[3] == "WRITE";
  std::optional<unsigned long long> pid = number(w[4], 10);
  // The upper bound keeps the cast to pid_t positive. A lock shown with pid 0 or -1 names no
  // process and is dropped.
  if (!pid || *pid == 0 || *pid > 0x3fffffff) return std::nullopt;
  l.pid = static_cast<pid_t>(*pid);
  std::string_view id = w[5];
  size_t c1 = id.find(':'), c2 = id.rfind(':');
  if (c1 == std::string_view::npos || c1 == c2) return std::nullopt;
  // Device numbers are hexadecimal and the inode is decimal: "08:02:131074" gives major 8, minor
  // 2, inode 131074.
  std::optional<unsigned long long> major = number(id.substr(0, c1), 16);
  std::optional<unsigned long long> minor = number(id.substr(c1 + 1, c2 - c1 - 1), 16);
  std::optional<unsigned long long> inode = number(id.substr(c2 + 1), 10);
  if (!major || !minor || !inode) return std::nullopt;
  l.major = static_cast<unsigned>(*major);
  l.minor = static_cast<unsigned>(*minor);
  l.inode = *inode;
  return l;
}

std::optional<pid_t> parse_stat_ppid(std::string_view stat) {
  // For "42 (a) b) S 7" the last parenthesis leaves " S 7", so the second word, 7, is the parent.
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> w = words(stat.substr(close + 1));
  // state, ppid, ...
  if (w.size() < 2) return std::nullopt;
  std::optional<unsigned long long> ppid = number(w[1], 10);
  // Zero is allowed here, unlike in a lock line: a process such as init has parent 0.
  if (!ppid || *ppid > 0x3fffffff) return std::nullopt;
  return static_cast<pid_t>(*ppid);
}

pid_t flock_holder(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  std::string text = read_proc("/proc/locks");
  for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::optional<LockLine> l = parse_lock_line(std::string_view(text).substr(start, nl - start));
    // Device and inode together identify the file. Shared locks are passed over, as they can have
    // several holders.
    if (l && l->kind == "FLOCK" && l->write && l->major == major(st.st_dev) && l->minor == minor(st.st_dev) &&
        l->inode == st.st_ino)
      return l->pid;
  }
  return 0;
}

pid_t parent_of(pid_t pid) {
  std::optional<pid_t> ppid = parse_stat_ppid(read_proc("/proc/" + std::to_string(pid) + "/stat"));
  return ppid ? *ppid : 0;
}

std::optional<bool> same_namespace(pid_t a, pid_t b, const char* kind) {
  auto ns = [&](pid_t pid, struct stat* st) {
    std::string who = pid == 0 ? "self" : std::to_string(pid);
    return stat(("/proc/" + who + "/ns/" + kind).c_str(), st) == 0;
  };
  struct stat sa, sb;
  if (!ns(a, &sa) || !ns(b, &sb)) return std::nullopt;
  // The links under ns lead to one inode per namespace, so equal device and inode mean the same
  // namespace.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace sim
