/* peak_rss.c - privlog-peak-rss PROG [ARG...]: runs PROG with its output
 * dropped and prints the peak resident set of PROG's own process in KiB:
 * its VmHWM, read as it exits (stopped there by ptrace, its memory still
 * mapped), so the tools it starts do not count, as they would in the
 * rusage of a reaped child. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

static long vm_hwm(pid_t pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/status", (int)pid);
  FILE* f = fopen(path, "re");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof(line), f)) {
    if (strncmp(line, "VmHWM:", 6) == 0) kib = strtol(line + 6, NULL, 10);
  }
  fclose(f);
  return kib;
}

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
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    raise(SIGSTOP);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return 1;
  ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC));
  ptrace(PTRACE_CONT, pid, NULL, NULL);
  long peak = -1;
  for (;;) {
    if (waitpid(pid, &status, 0) != pid) return 1;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int sig = WSTOPSIG(status);
    if (sig == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
      peak = vm_hwm(pid);
      sig = 0;
    } else if (sig == SIGTRAP) {
      sig = 0; /* the stop after exec */
    }
    ptrace(PTRACE_CONT, pid, NULL, (void*)(long)sig);
  }
  printf("%ld\n", peak);
  return peak > 0 ? 0 : 1;
}
