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
#include "devsim/cli.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"
#include "devsim/init.h"

extern char** environ;

namespace devsim {

namespace {

constexpr char kFlagFile[] = "/logger/flag";
constexpr uint32_t kRequestBits = 0x7f;  // 0x01 to 0x40; the rest mean nothing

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
  // A word is 32 bits as the app writes it; "-1" is no word.
  if (*end != '\0' || errno != 0 || v < 0 || v > UINT32_MAX) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// A file the app writes in its directory is its own: given to the
// directory's owner when the simulator runs as root.
bool give_to_app(const std::string& path) {
  struct stat dir;
  if (geteuid() != 0) return true;
  return stat(path.substr(0, path.rfind('/')).c_str(), &dir) == 0 &&
         lchown(path.c_str(), dir.st_uid, dir.st_gid) == 0;
}

bool write_int(const std::string& path, int32_t v) {
  sim::File f(fopen(path.c_str(), "we"));
  if (!f) return false;
  bool ok = fwrite(&v, sizeof(v), 1, f.get()) == 1;
  return f.close() && ok && give_to_app(path);
}

std::optional<int32_t> read_int(const std::string& path) {
  std::string bytes = read_text(path);
  if (bytes.size() != sizeof(int32_t)) return std::nullopt;
  int32_t v;
  memcpy(&v, bytes.data(), sizeof(v));
  return v;
}

// Runs privlog in the device (|argv|; in a box, as the rc's user); |out|
// gets its standard output (the oops dump of an export).  The wait status,
// -1 when it could not run.
int run_privlog(const std::string& root, const std::vector<std::string>& argv, std::string* out) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e && !root.empty(); ++e) {
    if (strncmp(*e, "PRIVLOG_ROOT=", 13) != 0) env.emplace_back(*e);
  }
  if (!root.empty()) env.push_back("PRIVLOG_ROOT=" + root);
  // In a box privlog_request is init's, with init's environment.
  if (root.empty()) env = device_environment(time_scale_from_env());
  std::vector<char*> ev = sim::exec_args(env), av = sim::exec_args(argv);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  sim::Fd read_end(fds[0]), write_end(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  pid_t pid;
  int spawned = posix_spawn(&pid, av[0], &actions, nullptr, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&actions);
  write_end.close();
  if (spawned != 0) return -1;
  char buf[4096];
  for (ssize_t n; (n = read(read_end.get(), buf, sizeof(buf))) != 0;) {
    if (n > 0) out->append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// What privlog printed, under a heading that says whose it is: an oops
// dump read bare looks like a crash of this machine.
void print_framed(const std::string& text) {
  if (text.empty()) return;
  size_t count = 0;
  for (char c : text) count += c == '\n';
  if (text.back() != '\n') ++count;
  printf("the device's oops log, as the export prints it (%zu line%s):\n", count, count == 1 ? "" : "s");
  for (size_t start = 0; start < text.size();) {
    size_t nl = text.find('\n', start);
    size_t stop = nl == std::string::npos ? text.size() : nl;
    printf("    %.*s\n", static_cast<int>(stop - start), text.c_str() + start);
    start = stop + 1;
  }
}

}  // namespace

int request_main(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    fprintf(stderr, "request: DIR and OP needed (privlog-devsim request --help)\n");
    return 2;
  }
  std::string root = device_root("request", args[0]);
  if (root.empty()) return 1;
  const Op* op = nullptr;
  for (const Op& o : kOps) {
    if (args[1] == o.name) op = &o;
  }
  std::optional<int32_t> word = op ? std::optional<int32_t>(op->word) : parse_word(args[1]);
  if (!word) {
    fprintf(stderr, "request: unknown operation %s (an OP name, or a word from 0 to 0xffffffff)\n",
            args[1].c_str());
    return 2;
  }
  std::vector<std::string> privlog{sim::to_host(root, "/system/bin/privlog")};
  if (sim::running_box(root) > 0) {
    // In the box, as privlog_request runs there.
    std::string error;
    privlog = rc_service_argv("privlog_request", &error);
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
  if (reply != Reply::kNone && (!sim::File(fopen(result.c_str(), "we")).close() || !give_to_app(result))) {
    fprintf(stderr, "request: cannot prepare %s\n", result.c_str());
    return 1;
  }
  if (!write_int(app + "/log_ops.txt", *word)) {
    fprintf(stderr, "request: cannot post to %s\n", app.c_str());
    return 1;
  }
  std::string printed;
  int ran = run_privlog(root, privlog, &printed);
  print_framed(printed);
  if (ran < 0) {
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
  } else if (reply == Reply::kFlag && access(sim::to_host(root, kFlagFile).c_str(), F_OK) != 0) {
    printf("no reply: the flag was never set (no %s)", kFlagFile);
  } else if (reply != Reply::kNone) {
    printf("no reply");
  } else if (served && (static_cast<uint32_t>(*word) & kRequestBits) == 0) {
    printf("nothing done: no request bit in it (bits 0x80 and above mean nothing); the word was cleared");
  } else {
    printf("%s", served ? "done" : "not served");
  }
  printf("\n");
  return served ? 0 : 1;
}

}  // namespace devsim
