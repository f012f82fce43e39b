// request.cpp - privlog-devsim request: posts a request as the controller
// app does, runs privlog without arguments and prints the reply.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <grp.h>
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
#include "common/safe_path.h"
#include "devsim/box.h"
#include "devsim/cli.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"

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

constexpr char kOpsFile[] = "log_ops.txt";
constexpr char kResultFile[] = "result.txt";

// What the app does in its directory, done as the app does it: as the
// directory's owner when the simulator runs as root, in a child that has
// become that user.  Whatever the app (or whoever is its user) put there,
// root neither writes through it nor waits on it.  |work| gets the
// directory and fills |out|; false, and |out| says why, when it failed.
using AppWork = bool (*)(int dir, int32_t word, std::string* out);

bool as_app(const sim::Fd& dir, AppWork work, int32_t word, std::string* out) {
  struct stat st;
  if (fstat(dir.get(), &st) != 0) return false;
  if (geteuid() != 0 || st.st_uid == 0) return work(dir.get(), word, out);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  sim::Fd read_end(fds[0]), write_end(fds[1]);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    read_end.close();
    std::string text;
    bool ok = setgroups(0, nullptr) == 0 && setresgid(st.st_gid, st.st_gid, st.st_gid) == 0 &&
              setresuid(st.st_uid, st.st_uid, st.st_uid) == 0;
    ok = ok ? work(dir.get(), word, &text) : (text = "cannot become the app's user", false);
    ssize_t w = write(write_end.get(), text.data(), text.size());
    _exit(ok && w == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  write_end.close();
  out->clear();
  bool read_ok = sim::read_fd(read_end.get(), out);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return read_ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One file of the app's directory, as the app opens it: never through a
// link, never blocked by a FIFO, a regular file or nothing.
sim::Fd open_app_file(int dir, const char* name, int flags) {
  sim::Fd fd(openat(dir, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  struct stat st;
  if (fd && (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
    errno = ENXIO;
    return sim::Fd();
  }
  return fd;
}

std::string failure(const char* what, const char* name) {
  return std::string(what) + " " + name + ": " + strerror(errno);
}

// The app empties its reply file before asking, so an empty file after
// the run means that no reply came (the size replies need the file).
bool prepare_reply(int dir, int32_t, std::string* out) {
  sim::Fd fd = open_app_file(dir, kResultFile, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) *out = failure("cannot empty", kResultFile);
  return static_cast<bool>(fd);
}

bool post_word(int dir, int32_t word, std::string* out) {
  sim::Fd fd = open_app_file(dir, kOpsFile, O_WRONLY | O_CREAT | O_TRUNC);
  bool ok = fd && write(fd.get(), &word, sizeof(word)) == static_cast<ssize_t>(sizeof(word)) && fd.close();
  if (!ok) *out = failure("cannot write", kOpsFile);
  return ok;
}

// The word left in log_ops.txt and the reply, each 4 bytes or nothing,
// one after the other with a byte saying whether it is there.
void take_word(int dir, const char* name, std::string* out) {
  sim::Fd fd = open_app_file(dir, name, O_RDONLY);
  // One byte past a word says the file is longer; more is never read.
  char buf[sizeof(int32_t) + 1];
  ssize_t n = fd ? read(fd.get(), buf, sizeof(buf)) : -1;
  bool whole = n == static_cast<ssize_t>(sizeof(int32_t));
  std::string bytes(buf, whole ? sizeof(int32_t) : 0);
  out->push_back(whole ? '1' : '0');
  out->append(whole ? bytes : std::string(sizeof(int32_t), '\0'));
}

bool read_back(int dir, int32_t, std::string* out) {
  take_word(dir, kOpsFile, out);
  take_word(dir, kResultFile, out);
  return true;
}

std::optional<int32_t> word_at(const std::string& words, size_t index) {
  const size_t at = index * (1 + sizeof(int32_t));
  if (words.size() < at + 1 + sizeof(int32_t) || words[at] != '1') return std::nullopt;
  int32_t v;
  memcpy(&v, words.data() + at + 1, sizeof(v));
  return v;
}

// Runs privlog in the device (|argv|; in a box, as the rc's user); |out|
// gets its standard output (the oops dump of an export).  The wait status,
// -1 when it could not run.
int run_privlog(const std::string& root, const std::vector<std::string>& argv, std::string* out) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    if (strncmp(*e, "PRIVLOG_ROOT=", 13) != 0) env.emplace_back(*e);
  }
  if (!root.empty()) env.push_back("PRIVLOG_ROOT=" + root);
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
    privlog = rc_service_argv(root, "privlog_request", &error);
    if (privlog.empty() || !enter_box(root)) {
      fprintf(stderr, "request: cannot run in the box of %s: %s\n", root.c_str(),
              privlog.empty() ? error.c_str() : strerror(errno));
      return 1;
    }
    root.clear();
  }
  std::string app = sim::to_host(root, kControllerDir);
  Reply reply = op ? op->reply : Reply::kNone;
  sim::Fd app_dir = sim::open_under(root, kControllerDir, O_RDONLY | O_DIRECTORY);
  std::string why = app_dir ? "" : std::string("no folder: ") + strerror(errno);
  if (reply != Reply::kNone && (!app_dir || !as_app(app_dir, prepare_reply, 0, &why))) {
    fprintf(stderr, "request: cannot prepare %s/%s: %s\n", app.c_str(), kResultFile, why.c_str());
    return 1;
  }
  if (!app_dir || !as_app(app_dir, post_word, *word, &why)) {
    fprintf(stderr, "request: cannot post to %s: %s\n", app.c_str(), why.c_str());
    return 1;
  }
  std::string printed;
  int ran = run_privlog(root, privlog, &printed);
  print_framed(printed);
  if (ran < 0) {
    fprintf(stderr, "request: cannot run privlog\n");
    return 1;
  }
  std::string words;
  if (!as_app(app_dir, read_back, 0, &words)) words.clear();
  std::optional<int32_t> left = word_at(words, 0);
  bool served = left && *left == 0;
  std::optional<int32_t> value = word_at(words, 1);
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
