// temp_root.cpp - the bench run's temporary folder and its sweeper.
#include "temp_root.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace bench {

namespace {

constexpr char kRm[] = "/bin/rm";
constexpr mode_t kSearchable = 0711;

}  // namespace

TempRoot::TempRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/privlog-bench.XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return;
  dir_ = buf.data();
  // The apps' users reach their directories in the devices through it.
  if (chmod(dir_.c_str(), kSearchable) != 0) {
    rmdir(dir_.c_str());
    return;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    // A Ctrl-C reaches the whole process group: the sweeper outlives it.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) != 0 && errno == EINTR) {
    }
    const char* argv[] = {"rm", "-rf", dir_.c_str(), nullptr};
    execv(kRm, const_cast<char* const*>(argv));
    _exit(127);
  }
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    rmdir(dir_.c_str());
    return;
  }
  release_ = fds[1];
  sweeper_ = pid;
  setenv("TMPDIR", dir_.c_str(), 1);
}

TempRoot::~TempRoot() {
  if (release_ >= 0) close(release_);
  if (sweeper_ > 0) {
    while (waitpid(sweeper_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace bench
