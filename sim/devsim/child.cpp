// child.cpp - a process started by the device, in its own process group.
#include "devsim/child.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include "common/exec_args.h"

namespace devsim {

namespace {

double now_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Between two looks at a stopping child: short, since a device's init
// sees its service go within a fraction of a millisecond.
constexpr long kStopPollMicros = 100;

void pause_us(long us) {
  struct timespec ts{us / 1000000, (us % 1000000) * 1000};
  nanosleep(&ts, nullptr);
}

}  // namespace

bool Child::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> av = sim::exec_args(argv), ev = sim::exec_args(env);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own group, so that stopping it reaches the commands it runs; and
  // the signals that init keeps blocked back to normal.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, av[0], nullptr, &attr, av.data(), ev.data());
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  pid_ = pid;
  exited_ = false;
  status_ = 0;
  return true;
}

void Child::exited(int status) {
  exited_ = true;
  status_ = status;
}

void Child::terminate() {
  if (pid_ > 0 && !exited_) kill(-pid_, SIGTERM);
}

void Child::stop(double grace_seconds) {
  if (pid_ <= 0) return;
  if (!exited_) {
    kill(-pid_, SIGTERM);
    double deadline = now_seconds() + grace_seconds;
    for (;;) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) {
        exited(status);
        break;
      }
      if (now_seconds() >= deadline) {
        kill(-pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        exited(status);
        break;
      }
      pause_us(kStopPollMicros);
    }
  }
  // Whatever the leader left behind in its group goes with it.
  kill(-pid_, SIGKILL);
  pid_ = -1;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace devsim
