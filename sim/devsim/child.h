// child.h - a process started by the device, in its own process group.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace devsim {

// Owns one started process and everything in its process group (a shell
// command of privlog, say).  Destroying it stops the group: nothing the
// device started outlives it.
class Child {
 public:
  Child() = default;
  ~Child() { stop(0.05); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts argv with env; false when it could not be started.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  bool running() const { return pid_ > 0 && !exited_; }
  pid_t pid() const { return pid_; }
  // Called when waitpid reported the leader's end.
  void exited(int status);
  int status() const { return status_; }
  // SIGTERM to the group without waiting, so that several stop at once.
  void terminate();
  // SIGTERM to the group, SIGKILL after |grace_seconds|; reaps the leader.
  void stop(double grace_seconds);

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

// Text of a wait status: "exit 1", "signal 9".
std::string describe_status(int status);

}  // namespace devsim
