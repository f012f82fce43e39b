// spawn.cpp - starting a device tool with an argument vector.
//
// posix_spawn reports a tool that cannot be executed to the caller, so a
// missing tool is a command that was not started.
#include "platform/spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "platform/direct_calls.h"

namespace platform {

namespace {

int wait_child(pid_t pid) {
  Reaped r = reap_child(pid, 0);
  return r.pid < 0 ? -1 : r.status;
}

}  // namespace

Reaped reap_child(pid_t pid, int options) {
  Reaped r = {-1, 0};
  while ((r.pid = direct_waitpid(pid, &r.status, options)) < 0 && errno == EINTR) {
  }
  return r;
}

Command& Command::operator=(Command&& o) noexcept {
  if (this != &o) {
    close();
    out_ = std::move(o.out_);
    pid_ = o.pid_;
    o.pid_ = -1;
  }
  return *this;
}

int Command::close() {
  out_.reset();
  int status = -1;
  if (pid_ > 0) status = wait_child(pid_);
  pid_ = -1;
  return status;
}

Command spawn_captured(const char* path, const char* const argv[], char* const envp[]) {
  int fds[2];
  if (direct_pipe2(fds, O_CLOEXEC) != 0) return {};
  UniqueFd rd(fds[0]), wr(fds[1]);

  posix_spawn_file_actions_t fa;
  if (posix_spawn_file_actions_init(&fa) != 0) return {};
  posix_spawn_file_actions_adddup2(&fa, wr.get(), STDOUT_FILENO);
  pid_t pid = -1;
  // posix_spawn takes char* const[] for historical reasons; it never
  // writes through them.
  int rc = posix_spawn(&pid, path, &fa, nullptr, const_cast<char* const*>(argv), envp);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return {};
  wr.reset();
  return Command(std::move(rd), pid);
}

int spawn_and_wait(const char* path, const char* const argv[], char* const envp[]) {
  pid_t pid = -1;
  if (posix_spawn(&pid, path, nullptr, nullptr, const_cast<char* const*>(argv), envp) != 0)
    return -1;
  return wait_child(pid);
}

pid_t spawn_inherited(const char* path, const char* const argv[], char* const envp[]) {
  pid_t pid = -1;
  if (posix_spawn(&pid, path, nullptr, nullptr, const_cast<char* const*>(argv), envp) != 0) return -1;
  return pid;
}

int StartedTool::wait() {
  int status = pid_ > 0 ? wait_child(pid_) : -1;
  pid_ = -1;
  return status;
}

}  // namespace platform
