// lsof.cpp - lsof: every descriptor of a running process that points
// under the device root, named by its device path.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/android_ids.h"
#include "common/device_root.h"
#include "common/file.h"
#include "common/formats.h"
#include "common/proc_fds.h"
#include "toolbox/tools.h"

namespace toolbox {

namespace {

// Prints a header and then one line for each open descriptor whose target lies under the root. The
// list comes from open_files_under; the details of each line are read from /proc afterwards, so a
// process may end in between. Each reader therefore has a fallback, and the line is still printed
// with what could be found.
std::string read_first_line(const std::string& path) {
  sim::File f(fopen(path.c_str(), "re"));
  char line[256] = "";
  if (!f || !fgets(line, sizeof(line), f.get())) return "";
  line[strcspn(line, "\n")] = '\0';
  return line;
}

// 'u', 'r' or 'w' from the open flags in fdinfo.
char fd_mode(const std::string& proc, int fd) {
  sim::File f(fopen((proc + "/fdinfo/" + std::to_string(fd)).c_str(), "re"));
  char line[256];
  while (f && fgets(line, sizeof(line), f.get())) {
    if (strncmp(line, "flags:", 6) != 0) continue;
    long flags = strtol(line + 6, nullptr, 8);
    int acc = static_cast<int>(flags & 03);
    return acc == 0 ? 'r' : acc == 1 ? 'w' : 'u';
  }
  return 'u';
}

const char* type_text(mode_t m) {
  if (S_ISREG(m)) return "REG";
  if (S_ISDIR(m)) return "DIR";
  if (S_ISCHR(m)) return "CHR";
  if (S_ISBLK(m)) return "BLK";
  if (S_ISFIFO(m)) return "FIFO";
  if (S_ISSOCK(m)) return "unix";
  return "unknown";
}

void print_entry(const sim::OpenFile& f, const std::string& root) {
  sim::LsofEntry e;
  e.command = read_first_line(f.proc + "/comm");
  e.pid = f.pid;
  struct stat pst;
  // The owner of the process's /proc folder stands for its user; "?" means that it can no longer
  // be read.
  e.user = stat(f.proc.c_str(), &pst) == 0 ? sim::android_name(pst.st_uid) : "?";
  e.fd = std::to_string(f.fd);
  e.mode = fd_mode(f.proc, f.fd);
  e.name = sim::to_device(root, f.target);
  struct stat st;
  // Going through the fd link reaches the open file itself, even if its name was deleted. On
  // failure the type, device, size and node keep their defaults.
  if (stat((f.proc + "/fd/" + std::to_string(f.fd)).c_str(), &st) == 0) {
    e.type = type_text(st.st_mode);
    e.device = std::to_string(major(st.st_dev)) + "," + std::to_string(minor(st.st_dev));
    e.size_off = std::to_string(static_cast<long long>(st.st_size));
    e.node = std::to_string(static_cast<unsigned long long>(st.st_ino));
  }
  fputs(sim::lsof_line(e).c_str(), stdout);
}

}  // namespace

int lsof_main(int, char**, const std::string& root) {
  // The links in /proc hold resolved paths, so the root must be resolved too, or a root reached
  // through a link would match none of them.
  std::string canonical = sim::canonical_root(root);
  fputs(sim::lsof_header().c_str(), stdout);
  for (const sim::OpenFile& f : sim::open_files_under(canonical)) print_entry(f, canonical);
  return fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace toolbox
