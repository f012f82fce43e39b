// device.cpp - a simulated device for one benchmark, and holders of its
// capture files.
#include "device.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace bench {

Device::Device(const std::vector<std::string>& create_options) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/privlog-bench.XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return;
  root_ = buf.data();
  Spawn create;
  create.argv = {bin_dir() + "/privlog-devsim", "create", root_};
  create.argv.insert(create.argv.end(), create_options.begin(), create_options.end());
  create.env = env_with({});
  Sample s = run(create);
  ok_ = WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0;
}

Device::~Device() {
  if (root_.empty()) return;
  Spawn rm;
  rm.argv = {"/bin/rm", "-rf", root_};
  rm.env = env_with({});
  run(rm);
}

bool Device::write_file(const std::string& device_path, const std::string& bytes) const {
  const std::string path = host(device_path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A file in an app's directory is the app's, as the app writes it:
  // privlog works there as the directory's owner.
  struct stat dir;
  if (geteuid() == 0 && stat(path.substr(0, path.rfind('/')).c_str(), &dir) == 0 &&
      fchown(fd, dir.st_uid, dir.st_gid) != 0) {
    ::close(fd);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  return ::close(fd) == 0 && done == bytes.size();
}

bool Device::write_int(const std::string& device_path, int32_t value) const {
  return write_file(device_path, std::string(reinterpret_cast<const char*>(&value), sizeof(value)));
}

std::vector<std::string> Device::privlog_env(const std::string& time_scale) const {
  std::vector<std::pair<std::string, std::string>> vars = {{"PRIVLOG_ROOT", root_}};
  if (!time_scale.empty()) vars.emplace_back("PRIVLOG_TIME_SCALE", time_scale);
  return env_with(vars);
}

std::vector<std::string> Device::shell_env() const {
  return env_with({{"PRIVLOG_ROOT", root_}, {"PATH", host("/system/bin")}});
}

size_t Device::count_log(const std::string& text) const {
  FILE* f = fopen(host(kDeviceLog).c_str(), "re");
  if (!f) return 0;
  size_t n = 0;
  char line[4096];
  while (fgets(line, sizeof(line), f)) {
    if (std::string(line).find(text) != std::string::npos) ++n;
  }
  fclose(f);
  return n;
}

Holder::Holder(const std::string& host_path) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls after fork: hold the file until killed,
    // by the destructor or with a bench that a signal ended (whose folder
    // is removed only once nothing holds the run's pipe).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    for (;;) pause();
  }
  ::close(fd);
}

Holder::~Holder() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace bench
