// ls.cpp - ls [-a] [-l] [PATH...]: names in byte order, or long lines.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/android_ids.h"
#include "common/device_root.h"
#include "common/formats.h"
#include "toolbox/tools.h"

namespace toolbox {

namespace {

// Gathers the option letters and paths first, then lists the paths in the order given with the
// same options for all. A folder is read whole and sorted before its names are printed, short or
// long; another kind of file prints as the argument was typed. A path that fails sets the status
// to 1 without stopping the rest.
struct Options {
  bool all = false;
  bool long_form = false;
};

std::vector<std::string> entries(const std::string& host_dir, bool all, bool* ok) {
  std::vector<std::string> names;
  DIR* d = opendir(host_dir.c_str());
  *ok = d != nullptr;
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    // Without -a this also drops "." and "..", which readdir returns like other names.
    if (e->d_name[0] == '.' && !all) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  // char_traits<char> compares as unsigned char: byte order.
  std::sort(names.begin(), names.end());
  return names;
}

void print_long(const std::string& host_path, const std::string& name) {
  struct stat st;
  // lstat describes a link itself, so its own mode and owner are shown, with the target added
  // after the name.
  if (lstat(host_path.c_str(), &st) != 0) return;  // removed meanwhile
  std::string shown = name;
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    ssize_t n = readlink(host_path.c_str(), target, sizeof(target) - 1);
    // readlink writes no ending zero, so the length it returns sets the end of the text.
    if (n >= 0) shown += " -> " + std::string(target, static_cast<size_t>(n));
  }
  std::string line = sim::ls_long_line(st.st_mode, sim::android_name(st.st_uid),
                                       sim::android_name(st.st_gid), st.st_size, st.st_mtime, shown);
  fputs(line.c_str(), stdout);
}

int list(const std::string& root, const char* arg, const Options& opt) {
  std::string host = sim::to_host(root, arg);
  struct stat st;
  // stat follows links: a link to a folder lists that folder's entries, and a link whose target is
  // missing is an error.
  if (stat(host.c_str(), &st) != 0) {
    fprintf(stderr, "ls: %s: %s\n", arg, strerror(errno));
    return 1;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (opt.long_form) {
      print_long(host, arg);
    } else {
      printf("%s\n", arg);
    }
    return 0;
  }
  bool ok = false;
  std::vector<std::string> names = entries(host, opt.all, &ok);
  if (!ok) {
    fprintf(stderr, "ls: %s: %s\n", arg, strerror(errno));
    return 1;
  }
  for (const std::string& n : names) {
    if (opt.long_form) {
      print_long(host + "/" + n, n);
    } else {
      printf("%s\n", n.c_str());
    }
  }
  return 0;
}

}  // namespace

int ls_main(int argc, char** argv, const std::string& root) {
  Options opt;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    // A lone "-" counts as a path. Letters may be joined, so "-al" sets both options, and options
    // may also follow paths.
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      for (const char* c = argv[i] + 1; *c; ++c) {
        if (*c == 'a') {
          opt.all = true;
        } else if (*c == 'l') {
          opt.long_form = true;
        } else {
          fprintf(stderr, "ls: unknown option -%c\n", *c);
          return 1;
        }
      }
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty()) paths.push_back(".");
  int rc = 0;
  for (const char* p : paths) rc |= list(root, p, opt);
  return fflush(stdout) == 0 ? rc : 1;
}

}  // namespace toolbox
