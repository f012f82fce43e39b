// request.cpp - privlog-devsim request: posts a request as the controller
// app does, runs privlog without arguments and prints the reply.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/device_root.h"
#include "common/exec_args.h"
#include "common/file.h"
#include "common/box.h"
#include "devsim/box.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"

extern char** environ;

namespace devsim {

namespace {

enum class Reply { kNone, kMegabytes, kFlag };

struct Op {
  const char* name;
  int32_t word;
  Reply reply;
};
constexpr Op kOps[] = {
    {"flag-on", 0x01, Reply::kNone},      {"flag-off", 0x02, Reply::kNone},
    {"stop", 0x04, Reply::kNone},         {"export", 0x08, Reply::kNone},
    {"get-flag", 0x10, Reply::kFlag},     {"free-size", 0x20, Reply::kMegabytes},
    {"total-size", 0x40, Reply::kMegabytes},
};

std::optional<int32_t> parse_word(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(s.c_str(), &end, 0);
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > UINT32_MAX) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// The app's files are the app's: a file made here goes to the owner of
// its folder (the app's user in a box).
void give_to_folder_owner(const std::string& path) {
  struct stat dir;
  if (geteuid() == 0 && stat(path.substr(0, path.rfind('/')).c_str(), &dir) == 0)
    (void)!chown(path.c_str(), dir.st_uid, dir.st_gid);
}

bool write_int(const std::string& path, int32_t v) {
  sim::File f(fopen(path.c_str(), "we"));
  if (!f) return false;
  bool ok = fwrite(&v, sizeof(v), 1, f.get()) == 1;
  give_to_folder_owner(path);
  return f.close() && ok;
}

std::optional<int32_t> read_int(const std::string& path) {
  std::string bytes = read_text(path);
  if (bytes.size() != sizeof(int32_t)) return std::nullopt;
  int32_t v;
  memcpy(&v, bytes.data(), sizeof(v));
  return v;
}

// Runs privlog in the device (|argv|; in a box, as the rc's user); its
// standard output (the oops dump of an export) is ours.
int run_privlog(const std::string& root, const std::vector<std::string>& argv) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    if (strncmp(*e, "PRIVLOG_ROOT=", 13) != 0) env.emplace_back(*e);
  }
  if (!root.empty()) env.push_back("PRIVLOG_ROOT=" + root);
  std::vector<char*> ev = sim::exec_args(env), av = sim::exec_args(argv);
  fflush(stdout);
  pid_t pid;
  if (posix_spawn(&pid, av[0], nullptr, nullptr, av.data(), ev.data()) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

int request_main(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    fprintf(stderr, "request: DIR and OP needed\n");
    return 2;
  }
  std::string root = absolute_dir(args[0]);
  if (root.empty()) {
    fprintf(stderr, "request: %s is not a device\n", args[0].c_str());
    return 1;
  }
  const Op* op = nullptr;
  for (const Op& o : kOps) {
    if (args[1] == o.name) op = &o;
  }
  std::optional<int32_t> word = op ? std::optional<int32_t>(op->word) : parse_word(args[1]);
  if (!word) {
    fprintf(stderr, "request: unknown operation %s\n", args[1].c_str());
    return 2;
  }
  std::vector<std::string> privlog{sim::to_host(root, "/system/bin/privlog")};
  if (sim::running_box(root) > 0) {
    // In the box, as privlog_request runs there.
    std::string error;
    privlog = rc_service_argv(root, "privlog_request", &error);
    if (privlog.empty() || !enter_box(root)) {
      fprintf(stderr, "request: cannot run in the box of %s: %s\n", root.c_str(),
              privlog.empty() ? error.c_str() : strerror(errno));
      return 1;
    }
    root.clear();
  }
  std::string app = sim::to_host(root, kControllerDir);
  std::string result = app + "/result.txt";
  Reply reply = op ? op->reply : Reply::kNone;
  // The app empties its reply file before asking, so an empty file after
  // the run means that no reply came (the size replies need the file).
  if (reply != Reply::kNone && !(sim::File(fopen(result.c_str(), "we")).close() &&
                                 (give_to_folder_owner(result), true))) {
    fprintf(stderr, "request: cannot prepare %s\n", result.c_str());
    return 1;
  }
  if (!write_int(app + "/log_ops.txt", *word)) {
    fprintf(stderr, "request: cannot post to %s\n", app.c_str());
    return 1;
  }
  if (run_privlog(root, privlog) < 0) {
    fprintf(stderr, "request: cannot run privlog\n");
    return 1;
  }
  std::optional<int32_t> left = read_int(app + "/log_ops.txt");
  bool served = left && *left == 0;
  std::optional<int32_t> value = read_int(result);
  printf("%s (0x%02x): ", args[1].c_str(), static_cast<unsigned>(*word));
  if (reply == Reply::kMegabytes && value) {
    printf("%d MB", *value);
  } else if (reply == Reply::kFlag && value) {
    printf("flag %d", *value);
  } else if (reply != Reply::kNone) {
    printf("no reply");
  } else {
    printf("%s", served ? "done" : "not served");
  }
  printf("\n");
  return served ? 0 : 1;
}

}  // namespace devsim
