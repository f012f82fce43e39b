// sandbox.cpp - a temporary device root for black-box runs of privlog.
#include "support/sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

// Builds a throwaway directory tree, runs programs against it and reads back the files they leave.
// The file helpers turn a device path into a host path by putting the root in front. Programs are
// started through run_program, which also serves the directory helpers and the cleanup, and names
// the root in PRIVLOG_ROOT. Properties, logs and canned tool output are plain files under dev/, so
// a test and the program under test meet there. Holder and process_gone deal with live processes
// instead of files.
extern char** environ;

namespace testing_support {

namespace {

// Falls back to a /bin path even when no directory has the tool, so the constructor still makes
// its link.
std::string host_tool(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return std::string("/bin/") + name;
}

// A file that cannot be opened reads as an empty string, so callers that must tell missing from
// empty ask exists() first.
std::string slurp(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A last line without a newline still counts, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[i + 1] == 'n' ? '\n' : s[i + 1];
      // Skips the escaped character too: backslash, backslash, n becomes a backslash and an n, not
      // a newline.
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The apps' directories and the users that own them, as on a phone.
struct AppDir {
  const char* path;
  uid_t uid;
};
constexpr AppDir kAppDirs[] = {
    {"/data/data/com.kestronvel.loggerservice", kControllerAppUid},
    {"/data/data/com.kestronvel.logcopyservice", kLogCopyAppUid},
};

// The app whose directory holds |device_path|, if any.
const AppDir* app_dir_of(const std::string& device_path) {
  for (const AppDir& a : kAppDirs) {
    // The closing slash keeps a longer sibling name from matching; the app's directory itself does
    // not match either.
    std::string dir = std::string(a.path) + "/";
    if (device_path.compare(0, dir.size(), dir) == 0) return &a;
  }
  return nullptr;
}

}  // namespace

Sandbox::Sandbox() {
  const char* tmp = getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/privlog-test-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // mkdtemp writes the final name into its argument, hence the writable, terminated copy. On
  // failure root_ stays empty, which the destructor and run_program check.
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    return;
  }
  root_ = buf.data();
  make_dir("/system/bin");
  make_dir("/logger");
  make_dir("/data/data/com.kestronvel.loggerservice");
  make_dir("/data/data/com.kestronvel.logcopyservice");
  make_dir("/dev");
  ::symlink(host_tool("sh").c_str(), path("/system/bin/sh").c_str());
  ::symlink(host_tool("grep").c_str(), path("/system/bin/grep").c_str());
  // Only root can give files to other users; otherwise everything stays with the user running the
  // tests.
  if (geteuid() != 0) return;
  // privlog works in the apps' directories only as their owners, which
  // must be able to reach the root, the tools and what the stand-in tools
  // record in dev/.
  chmod(root_.c_str(), 0755);
  // Any user may create files here, but the sticky bit lets them remove only their own.
  chmod(path("/dev").c_str(), 01777);
  // make_dir gives away only paths below these directories, so the directories themselves are
  // handed over here.
  for (const AppDir& a : kAppDirs) chown(path(a.path).c_str(), a.uid, a.uid);
}

Sandbox::~Sandbox() {
  if (!root_.empty()) run_program({"/bin/rm", "-rf", root_});
}

std::string Sandbox::path(const std::string& device_path) const { return root_ + device_path; }

void Sandbox::write_file(const std::string& device_path, const std::string& bytes) const {
  std::ofstream out(path(device_path), std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << device_path;
  // A file the test puts in an app's directory is that app's, as the app
  // would have written it.
  const AppDir* app = app_dir_of(device_path);
  if (app && geteuid() == 0) lchown(path(device_path).c_str(), app->uid, app->uid);
}

std::string Sandbox::read_file(const std::string& device_path) const {
  return slurp(path(device_path));
}

bool Sandbox::exists(const std::string& device_path) const {
  struct stat st;
  // lstat looks at the link itself, so a dangling symlink exists.
  return lstat(path(device_path).c_str(), &st) == 0;
}

void Sandbox::write_int(const std::string& device_path, int32_t value) const {
  // Stores the four raw bytes in host order, not digits.
  write_file(device_path, std::string(reinterpret_cast<const char*>(&value), sizeof(value)));
}

std::optional<int32_t> Sandbox::read_int(const std::string& device_path) const {
  if (!exists(device_path)) return std::nullopt;
  std::string bytes = read_file(device_path);
  // A file shorter or longer than four bytes is no integer, and reads like a missing one.
  if (bytes.size() != sizeof(int32_t)) return std::nullopt;
  int32_t v;
  memcpy(&v, bytes.data(), sizeof(v));
  return v;
}

void Sandbox::make_dir(const std::string& device_path) const {
  run_program({"/bin/mkdir", "-p", path(device_path)});
  const AppDir* app = app_dir_of(device_path);
  if (app && geteuid() == 0) lchown(path(device_path).c_str(), app->uid, app->uid);
}

void Sandbox::remove_all(const std::string& device_path) const {
  run_program({"/bin/rm", "-rf", path(device_path)});
}

void Sandbox::symlink(const std::string& target, const std::string& device_path) const {
  // The target is stored as given, without the root in front; an existing entry at device_path
  // fails the test.
  ASSERT_EQ(::symlink(target.c_str(), path(device_path).c_str()), 0) << device_path;
}

void Sandbox::tool(const std::string& name, const std::string& body) const {
  std::string p = path("/system/bin/" + name);
  // The constructor's sh and grep are links to the host's tools. Writing without removing the link
  // first would follow it and overwrite the host's own file.
  unlink(p.c_str());
  write_file("/system/bin/" + name, "#!/bin/sh\n" + body + "\n");
  chmod(p.c_str(), 0755);
}

void Sandbox::tool_prints(const std::string& name, const std::string& text) const {
  std::string data = "/dev/tool-output-" + name;
  write_file(data, text);
  // Printing from a file spares the text any shell quoting; the path itself must hold no single
  // quote.
  tool(name, "exec /bin/cat '" + path(data) + "'");
}

void Sandbox::set_property(const std::string& key, const std::string& value) const {
  make_dir("/dev/properties");
  write_file("/dev/properties/" + key, value);
}

std::optional<std::string> Sandbox::property(const std::string& key) const {
  std::string p = "/dev/properties/" + key;
  // A property set to an empty value returns an empty string, not nothing.
  if (!exists(p)) return std::nullopt;
  return read_file(p);
}

std::vector<std::string> Sandbox::property_log() const {
  return lines_of(read_file("/dev/properties.log"));
}

std::vector<std::string> Sandbox::log_messages() const {
  static const std::regex kLine(
      R"(^\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} +\d+ +\d+ [VDIWEF] \S+ *: (.*)$)");
  std::vector<std::string> msgs;
  for (const std::string& line : lines_of(read_file("/dev/log/main"))) {
    std::smatch m;
    if (std::regex_match(line, m, kLine)) {
      msgs.push_back(unescape(m[1].str()));
    } else {
      // Fails the test but goes on, so the remaining messages are still returned.
      ADD_FAILURE() << "log line not in threadtime layout: " << line;
    }
  }
  return msgs;
}

Sandbox::Result Sandbox::run(const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env) const {
  std::vector<std::string> argv{PRIVLOG_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, env);
}

Sandbox::Result Sandbox::run_program(
    const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& env) const {
  Result result;
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    // Settings from the tester's own shell must not reach the run; only the root and the caller's
    // variables are added.
    if (strncmp(*e, "PRIVLOG_", 8) != 0) vars.emplace_back(*e);
  }
  if (!root_.empty()) vars.push_back("PRIVLOG_ROOT=" + root_);
  for (const auto& kv : env) vars.push_back(kv.first + "=" + kv.second);
  std::vector<char*> envp, av;
  // These pointers lead into the strings of vars, which must not grow or change from here until
  // the spawn.
  for (auto& v : vars) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  for (auto& a : args) av.push_back(&a[0]);
  av.push_back(nullptr);

  char out_tmpl[] = "/tmp/privlog-out-XXXXXX";
  char err_tmpl[] = "/tmp/privlog-err-XXXXXX";
  // Output goes to files, not pipes, so a child that prints a lot cannot block while the parent
  // only waits. The close-on-exec originals vanish in the child; the duplicates on stdout and
  // stderr stay.
  int out_fd = mkostemp(out_tmpl, O_CLOEXEC);
  int err_fd = mkostemp(err_tmpl, O_CLOEXEC);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, err_fd, STDERR_FILENO);
  pid_t pid;
  // No PATH search takes place, so argv[0] must be a path.
  int rc = posix_spawn(&pid, av[0], &fa, nullptr, av.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc == 0) {
    int status = 0;
    // A signal can interrupt the wait, which then starts again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(out_fd);
  close(err_fd);
  result.out = slurp(out_tmpl);
  result.err = slurp(err_tmpl);
  unlink(out_tmpl);
  unlink(err_tmpl);
  return result;
}

Holder::Holder(const std::string& host_path) {
  // The child inherits this descriptor through fork; once the parent closes its copy, the child
  // alone holds the file.
  int fd = open(host_path.c_str(), O_RDWR | O_CREAT | O_APPEND, 0644);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << host_path;
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // pause() returns after a handled signal, so the loop keeps the child from ever running on
    // into the test's code.
    for (;;) pause();
  }
  close(fd);
}

Holder::~Holder() { stop(); }

// Zero means the child still runs. If it has ended, this call reaps it.
bool Holder::alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

void Holder::stop() {
  // Makes a second stop harmless, and after a failed fork keeps kill() from getting -1, which
  // addresses every process it may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

ScopedRoot::ScopedRoot(const Sandbox& dev) { setenv("PRIVLOG_ROOT", dev.root().c_str(), 1); }

// Removes the variable instead of restoring an earlier value, so nested scopes would lose the
// outer root.
ScopedRoot::~ScopedRoot() { unsetenv("PRIVLOG_ROOT"); }

bool process_gone(pid_t pid) {
  // A killed child of ours is a zombie until reaped; reap it if so.
  if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
  // Signal 0 only probes; a refusal for lack of permission still means that the process exists.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace testing_support
