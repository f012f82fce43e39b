/* peak_rss.c - privlog-peak-rss PROG [ARG...]: runs PROG with its output
 * dropped and prints its peak resident set in KiB.  PROG starts from this
 * small process, so the peak is its own, not that of a large parent whose
 * memory a spawned child shares until it executes. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: privlog-peak-rss PROG [ARG...]\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid) return 1;
  printf("%ld\n", ru.ru_maxrss);
  return 0;
}
