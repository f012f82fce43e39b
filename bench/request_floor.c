/* request_floor.c - the file work of one request and nothing else, below
 * $PRIVLOG_ROOT: the fastest obvious C equivalent of a privlog request
 * run, the floor it is held against.  It reads the request word, does the
 * work of its first set bit among the requests that run no tool or only
 * df (flag on and off, the flag reply, the two size replies), and clears
 * the word, each file opened, checked and written as privlog does it.
 * Nothing is logged.
 *
 * The controller app's directory is worked in as privlog must work in it:
 * by a child that has become the directory's owner (when that is an app's
 * user and this runs as root), here one child for all of a request's steps
 * there, the word read and cleared and the reply written. */
#define _GNU_SOURCE 1
#include <grp.h>
#include <signal.h>

#include "floor_common.h"

#define FIRST_APP_UID 10000

struct paths {
  char logger[4096], flag[4096], result[4096], ops[4096], controller[4096];
};

/* The partition's side of a request: what the reply holds (-1: none). */
static int serve_partition(const struct paths* p, int word, int* reply, int* has_reply) {
  *has_reply = 0;
  if (word & 0x01) return write_int(p->flag, 1);
  if (word & 0x02) return write_int(p->flag, 0);
  if (word & 0x10) {
    /* At most the flag's four bytes, as privlog copies them. */
    int from = open_regular(p->flag, O_RDONLY);
    if (from < 0) return 0;
    ssize_t r = read(from, reply, sizeof(*reply));
    close(from);
    *has_reply = r == (ssize_t)sizeof(*reply);
    return r >= 0;
  }
  if (word & (0x20 | 0x40)) {
    int mb = df_logger_mb(word & 0x20 ? 3 : 1);
    *reply = mb < 0 ? 0 : mb;
    *has_reply = 1;
  }
  return 1;
}

/* The app's side: reply (when there is one and, for the sizes, only into
 * an existing file), then the word cleared. */
static int serve_app(const struct paths* p, int word, int reply, int has_reply) {
  struct stat st;
  if (has_reply && (word & 0x10 || (lstat(p->result, &st) == 0 && S_ISREG(st.st_mode))) &&
      !write_int(p->result, reply))
    return 0;
  return write_int(p->ops, 0);
}

int main(void) {
  struct paths p;
  if (!sandbox_path(p.logger, sizeof(p.logger), "/logger/") ||
      !sandbox_path(p.flag, sizeof(p.flag), "/logger/flag") ||
      !sandbox_path(p.result, sizeof(p.result), "/data/data/com.kestronvel.loggerservice/result.txt") ||
      !sandbox_path(p.ops, sizeof(p.ops), "/data/data/com.kestronvel.loggerservice/log_ops.txt") ||
      !sandbox_path(p.controller, sizeof(p.controller), "/data/data/com.kestronvel.loggerservice"))
    return 1;
  if (access(p.logger, F_OK) != 0) return 1;

  struct stat dir;
  int as_owner = geteuid() == 0 && stat(p.controller, &dir) == 0 && dir.st_uid >= FIRST_APP_UID;
  int word = 0, reply = 0, has_reply = 0;
  if (!as_owner) {
    return read_int(p.ops, &word) && serve_partition(&p, word, &reply, &has_reply) &&
                   serve_app(&p, word, reply, has_reply)
               ? 0
               : 1;
  }
  int up[2], down[2];
  if (pipe2(up, O_CLOEXEC) != 0 || pipe2(down, O_CLOEXEC) != 0) return 1;
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    if (setgroups(0, NULL) != 0 || setgid(dir.st_gid) != 0 || setuid(dir.st_uid) != 0) _exit(1);
    if (!read_int(p.ops, &word) || write(up[1], &word, sizeof(word)) != (ssize_t)sizeof(word)) _exit(1);
    int got[2];
    if (read(down[0], got, sizeof(got)) != (ssize_t)sizeof(got)) _exit(1);
    _exit(serve_app(&p, word, got[0], got[1]) ? 0 : 1);
  }
  close(up[1]);
  close(down[0]);
  int ok = read(up[0], &word, sizeof(word)) == (ssize_t)sizeof(word) &&
           serve_partition(&p, word, &reply, &has_reply);
  int sent[2] = {reply, has_reply};
  ok = ok && write(down[1], sent, sizeof(sent)) == (ssize_t)sizeof(sent);
  close(down[1]);
  /* The child holds both pipes' ends too: on a failure here it would wait
   * for ever for a reply, so it is ended instead (no cost when all went
   * well). */
  if (!ok) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
