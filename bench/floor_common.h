/* floor_common.h - what the C floors share: sandbox paths, the device's df
 * started as privlog starts its tools (by path, with an argument vector,
 * PATH on the sandbox tools and no locale), and the file work privlog does
 * with the same calls.  Nothing is logged. */
#pragma once

#define _GNU_SOURCE 1

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#define OPEN_FLAGS (O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
#define FILE_MODE 0666

static inline int sandbox_path(char* buf, size_t size, const char* device_path) {
  const char* root = getenv("PRIVLOG_ROOT");
  int n = snprintf(buf, size, "%s%s", root ? root : "", device_path);
  return n > 0 && (size_t)n < size;
}

static inline int open_regular(const char* file, int flags) {
  int fd = open(file, flags | OPEN_FLAGS, FILE_MODE);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

/* A file written over is rewritten in place and then cut to length, never
 * opened with O_TRUNC, and only while it has one name. */
static inline int open_rewrite(const char* file) {
  int fd = open_regular(file, O_WRONLY);
  struct stat st;
  if (fd < 0) fd = open_regular(file, O_WRONLY | O_CREAT | O_EXCL);
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_nlink != 1)) {
    close(fd);
    return -1;
  }
  return fd;
}

static inline int write_int(const char* file, int value) {
  int fd = open_rewrite(file);
  if (fd < 0) return 0;
  int ok = write(fd, &value, sizeof(value)) == (ssize_t)sizeof(value);
  ok = ftruncate(fd, sizeof(value)) == 0 && ok;
  return close(fd) == 0 && ok;
}

static inline int read_int(const char* file, int* value) {
  int fd = open_regular(file, O_RDONLY);
  if (fd < 0) return 0;
  int ok = read(fd, value, sizeof(*value)) == (ssize_t)sizeof(*value);
  return close(fd) == 0 && ok;
}

extern char** environ;

/* The environment of a sandbox tool, built once: ours with PATH on the
 * sandbox's tools and LC_ALL=C. */
static inline char** tool_env(void) {
  static char* env[512];
  static char path[4096];
  if (env[0]) return env;
  size_t n = 0;
  for (char** e = environ; *e && n < 508; ++e) {
    if (strncmp(*e, "PATH=", 5) != 0 && strncmp(*e, "LC_ALL=", 7) != 0) env[n++] = *e;
  }
  const char* root = getenv("PRIVLOG_ROOT");
  snprintf(path, sizeof(path), "PATH=%s/system/bin", root ? root : "");
  env[n++] = path;
  env[n++] = (char*)"LC_ALL=C";
  env[n] = NULL;
  return env;
}

/* The field (1: Size, 3: Free) of the first df line that holds "/logger",
 * in whole megabytes; -1 when there is none. */
static inline int df_logger_mb(int field) {
  char df[4096];
  if (!sandbox_path(df, sizeof(df), "/system/bin/df")) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  char* argv[] = {(char*)"/system/bin/df", NULL};
  pid_t pid;
  int rc = posix_spawn(&pid, df, &fa, NULL, argv, tool_env());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  FILE* out = fdopen(fds[0], "r");
  char line[256];
  int mb = -1;
  while (out && fgets(line, sizeof(line), out)) {
    if (!strstr(line, "/logger")) continue;
    char* tok = strtok(line, " \t\n");
    for (int i = 0; tok && i < field; ++i) tok = strtok(NULL, " \t\n");
    if (!tok) break;
    char* end;
    double v = strtod(tok, &end);
    double scale = *end == 'G' ? 1024 : *end == 'K' ? 1.0 / 1024 : *end == 'M' ? 1 : 1.0 / 1024;
    mb = (int)(v * scale);
    break;
  }
  if (out) fclose(out);
  int status;
  waitpid(pid, &status, 0);
  return mb;
}
