// vfork_job.cpp - a job whose parent waits in a vfork while another child
// writes: the tracer's power cut must take the parent, which no stop can
// reach, as stopped while its child is held.
//
//   privlog-crash-vfork-job DIR
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

void pause_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000 * 1000};
  nanosleep(&ts, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string file = std::string(argv[1]) + "/written";
  pid_t writer = fork();
  if (writer == 0) {
    pause_ms(100);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    _exit(fd >= 0 && write(fd, "x", 1) == 1 ? 0 : 1);
  }
  // The child only sleeps and ends, as a vfork's child may.
  pid_t held = vfork();
  if (held == 0) {
    pause_ms(400);
    _exit(0);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  waitpid(held, nullptr, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
