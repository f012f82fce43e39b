// disk.cpp - ext4 images on loop devices for the crash points' devices.
#include "crash/disk.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/unique.h"

// Runs external programs with their output captured, and builds on that to format, mount and check
// ext4 images held in plain files. The helpers share no state: run_code spawns and waits,
// run_quiet reduces its exit status to a yes or no, and formatting and checking go through these
// two. Mounting talks to the loop driver directly and needs an image that is already formatted.
extern char** environ;

namespace crash {

namespace {

constexpr int kLoopTries = 16;
constexpr int64_t kMiB = 1024 * 1024;

int wait_exit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Output goes to a file and not a pipe, so a child that prints a lot cannot block while this
// process sits in wait_exit. argv[0] must be a path, since posix_spawn does not search PATH.
int run_code(const std::vector<std::string>& argv, std::string* output) {
  char tmpl[] = "/tmp/privlog-crash-out-XXXXXX";
  platform::UniqueFd out(mkostemp(tmpl, O_CLOEXEC));
  if (!out) return -1;
  unlink(tmpl);
  std::vector<char*> av;
  for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, out.get(), STDERR_FILENO);
  pid_t pid;
  int rc = posix_spawn(&pid, av[0], &fa, nullptr, av.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int code = wait_exit(pid);
  if (output) {
    char buf[4096];
    ssize_t n;
    output->clear();
    // The child wrote through a duplicate of this descriptor and moved the shared offset; pread
    // with its own position reads from byte 0 regardless.
    while ((n = pread(out.get(), buf, sizeof(buf), static_cast<off_t>(output->size()))) > 0)
      output->append(buf, static_cast<size_t>(n));
  }
  return code;
}

bool run_quiet(const std::vector<std::string>& argv, const std::vector<int>& ok_codes,
               std::string* output) {
  int code = run_code(argv, output);
  if (code == 0) return true;
  for (int ok : ok_codes) {
    if (code == ok) return true;
  }
  return false;
}

bool make_ext4(const std::string& image, int size_mb) {
  platform::UniqueFd fd(open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd || ftruncate(fd.get(), size_mb * kMiB) != 0) return false;
  fd.close();
  // No blocks kept for root: the capture is no root on a phone.
  return run_quiet({"/usr/sbin/mkfs.ext4", "-q", "-F", "-m", "0", image});
}

std::string mount_image(const std::string& image, const std::string& dir, unsigned long flags) {
  platform::UniqueFd file(open(image.c_str(), O_RDWR | O_CLOEXEC));
  platform::UniqueFd control(open("/dev/loop-control", O_RDWR | O_CLOEXEC));
  if (!file || !control) return std::string();
  // Other engineers' boxes take free devices too: ask again.
  for (int i = 0; i < kLoopTries; ++i) {
    // The driver reports a free number but reserves nothing, so another process may take it first;
    // LOOP_CONFIGURE then fails and the next pass asks again.
    int n = ioctl(control.get(), LOOP_CTL_GET_FREE);
    if (n < 0) return std::string();
    std::string device = "/dev/loop" + std::to_string(n);
    platform::UniqueFd loop(open(device.c_str(), O_RDWR | O_CLOEXEC));
    if (!loop) continue;
    struct loop_config config;
    memset(&config, 0, sizeof(config));
    config.fd = static_cast<uint32_t>(file.get());
    // Autoclear detaches the device at its last close, so |loop| has to stay open until the mount
    // holds the device.
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (ioctl(loop.get(), LOOP_CONFIGURE, &config) != 0) continue;
    if (mount(device.c_str(), dir.c_str(), "ext4", MS_NOSUID | MS_NODEV | flags, nullptr) != 0) {
      ioctl(loop.get(), LOOP_CLR_FD, 0);
      return std::string();
    }
    return device;
  }
  return std::string();
}

int fsck_image(const std::string& image, std::string* output) {
  return run_code({"/usr/sbin/e2fsck", "-fy", image}, output);
}

}  // namespace crash
