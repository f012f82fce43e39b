// controller_app.cpp - the controller app's request word and reply file for
// one request run, read and written by one child that is the app's user.
#include "files/controller_app.h"

#include <stdint.h>
#include <sys/stat.h>

#include "files/copy.h"
#include "files/int_file.h"
#include "files/paths.h"
#include "files/regular_file.h"
#include "platform/platform.h"

namespace {

enum : uint32_t { kReadOps = 1, kWriteOps, kReplyFlag, kResultExists, kWriteResult };

struct Request {
  uint32_t op = 0;
  int32_t value = 0;
};

// Writes are told, not asked: no caller needs their outcome, and the
// child does them in order before it reads the end of the channel, which
// the parent waits for.  Only the readings cost a round trip.
bool wants_answer(uint32_t op) { return op == kReadOps || op == kResultExists; }

int32_t serve_one(const Request& req, int fd) {
  int32_t value = 0;
  switch (req.op) {
    case kReadOps:
      // No existence test: a missing file gives 0, and any bits pass on.
      read_int_file(paths::kOpsFile, &value, sizeof(value));
      return value;
    case kWriteOps:
      return write_int_file(paths::kOpsFile, &req.value, sizeof(req.value));
    case kReplyFlag: {
      struct stat st;
      return fd >= 0 && fstat(fd, &st) == 0 &&
             copy_head(fd, st, paths::kResultFile, sizeof(int32_t));
    }
    case kResultExists:
      return regular_file_exists(paths::kResultFile);
    case kWriteResult:
      return write_int_file(paths::kResultFile, &req.value, sizeof(req.value));
  }
  return -1;
}

int serve_controller(int channel, void*) {
  for (;;) {
    Request req;
    int fd = -1;
    ssize_t n = recv_packet(channel, &req, sizeof(req), &fd);
    platform::UniqueFd passed(fd);
    if (n == 0) return 0;
    if (n != static_cast<ssize_t>(sizeof(req))) return 1;
    int32_t answer = serve_one(req, passed.get());
    if (wants_answer(req.op) && !send_packet(channel, &answer, sizeof(answer))) return 1;
  }
}

}  // namespace

bool ControllerApp::tell(unsigned op, int value, int fd) {
  if (!child_) child_.emplace(paths::kControllerDir, serve_controller, nullptr);
  Request req;
  req.op = op;
  req.value = value;
  return *child_ && child_->send(&req, sizeof(req), fd);
}

std::optional<int> ControllerApp::ask(unsigned op) {
  int32_t answer = 0;
  if (!tell(op, 0) ||
      child_->receive(&answer, sizeof(answer)) != static_cast<ssize_t>(sizeof(answer)))
    return std::nullopt;
  return answer;
}

int ControllerApp::read_ops() { return ask(kReadOps).value_or(0); }

void ControllerApp::clear_ops() { tell(kWriteOps, 0); }

void ControllerApp::reply_flag() {
  // The flag is read here, on the partition; the child only writes.
  struct stat st;
  platform::UniqueFd flag = open_source(paths::kPrivateFlag, &st);
  if (flag) tell(kReplyFlag, 0, flag.get());
}

void ControllerApp::reply_size(int (*probe)()) {
  if (ask(kResultExists).value_or(0) != 1) return;
  tell(kWriteResult, probe());
}
