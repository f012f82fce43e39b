// controller_app.cpp - the controller app's request word and reply file for
// one request run, read and written by one child that is the app's user.
#include "files/controller_app.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "files/copy.h"
#include "files/int_file.h"
#include "files/paths.h"
#include "files/regular_file.h"
#include "platform/platform.h"

namespace {

using Request = ControllerApp::Request;

enum : uint32_t { kWriteOps = 1, kWriteResult, kResultExists, kReadOps };

bool is_reading(uint32_t op) { return op == kResultExists || op == kReadOps; }

// No existence test: a missing file gives 0, and any bits pass on.  A
// file that is there but cannot be read is said so: its request is lost.
int32_t ops_word() {
  errno = 0;
  IntRead ops = read_int_file(paths::kOpsFile);
  if (ops.rc < 0 && errno != 0 && errno != ENOENT)
    platform::logE("handlerOps read %s failed: %s\n", paths::kOpsFile, strerror(errno));
  return ops.value;
}

// A write nobody is told of otherwise: the parent does not wait for it.
int32_t write_logged(const char* path, const Request& req) {
  int32_t rc = write_int_file(path, req.bytes, req.size);
  if (rc != 0) platform::logE("handlerOps write %s failed: %s\n", path, strerror(errno));
  return rc;
}

using Packet = ControllerApp::Packet;
constexpr size_t kPacketHead = offsetof(Packet, req);

// Only the readings are answered: no caller needs a write's outcome, and
// the child does them in order before the run ends, which the parent
// waits for.
int32_t serve_one(const Request& req) {
  switch (req.op) {
    case kWriteOps:
      return write_logged(paths::kOpsFile, req);
    case kWriteResult:
      return write_logged(paths::kResultFile, req);
    case kResultExists:
      return regular_file_exists(paths::kResultFile);
    case kReadOps:
      return ops_word();
  }
  return -1;
}

// |forOps| is not null when the run starts with the request word.
int serve_controller(int channel, void* forOps) {
  if (forOps) {
    int32_t ops = ops_word();
    if (!send_packet(channel, &ops, sizeof(ops))) return 1;
  }
  for (;;) {
    Packet p;
    ssize_t n = recv_packet(channel, &p, sizeof(p));
    if (n == 0) return 0;
    if (n < static_cast<ssize_t>(kPacketHead) || p.count > ControllerApp::kBatch ||
        static_cast<size_t>(n) != kPacketHead + p.count * sizeof(Request))
      return 1;
    for (uint32_t i = 0; i < p.count; ++i) {
      if (p.req[i].size > sizeof(p.req[i].bytes)) return 1;
      int32_t answer = serve_one(p.req[i]);
      if (is_reading(p.req[i].op) && !send_packet(channel, &answer, sizeof(answer))) return 1;
    }
    if (p.last) return 0;
  }
}

}  // namespace

ControllerApp::~ControllerApp() {
  // The run's last writes (the request word's clearing among them) that
  // never reached the child are said so.
  if (child_ && *child_ && kept_.count > 0 && !send(true)) {
    const char* why = child_->failure();
    platform::logE("handlerOps writes not sent: %s\n", why ? why : "short message");
  }
}

bool ControllerApp::started(bool forOps) {
  if (!child_) {
    // The flag goes as the argument's presence: no pointer to a variable.
    child_.emplace(paths::kControllerDir, serve_controller, forOps ? this : nullptr);
    // A word that did not come reads as none.
    answer_ = 0;
    if (forOps && *child_ &&
        child_->receive(&answer_, sizeof(answer_)) != static_cast<ssize_t>(sizeof(answer_))) {
      const char* why = child_->failure();
      platform::logE("handlerOps request word not received: %s\n", why ? why : "short message");
      answer_ = 0;
    }
    if (forOps) ops_ = answer_;
  }
  return static_cast<bool>(*child_);
}

bool ControllerApp::send(bool last) {
  kept_.last = last;
  bool sent = child_->send(&kept_, kPacketHead + kept_.count * sizeof(Request));
  kept_.count = 0;
  return sent;
}

void ControllerApp::tell(uint32_t op, int32_t bytes, size_t size) {
  if (!started()) return;
  if (kept_.count == kBatch) send(false);
  Request& req = kept_.req[kept_.count++];
  req.op = op;
  req.size = static_cast<uint32_t>(size);
  req.bytes = bytes;
}

std::optional<int> ControllerApp::ask(uint32_t op) {
  if (!started()) return std::nullopt;
  if (kept_.count == kBatch) send(false);
  Request& req = kept_.req[kept_.count++];
  req = Request{op, 0, 0};
  answer_ = 0;
  if (!send(false) ||
      child_->receive(&answer_, sizeof(answer_)) != static_cast<ssize_t>(sizeof(answer_)))
    return std::nullopt;
  return answer_;
}

int ControllerApp::read_ops() {
  // A child started for something else is asked.
  if (started(true) && !ops_) ops_ = ask(kReadOps);
  return ops_.value_or(0);
}

void ControllerApp::clear_ops() {
  tell(kWriteOps, 0, sizeof(int32_t));
}

void ControllerApp::reply_flag() {
  // The flag is read here, on the partition; the child only writes its
  // bytes.
  platform::UniqueFd flag = open_source(paths::kPrivateFlag, nullptr);
  answer_ = 0;
  ssize_t n = flag ? read_up_to(flag.get(), &answer_, sizeof(answer_)) : -1;
  if (n >= 0) tell(kWriteResult, answer_, static_cast<size_t>(n));
}

void ControllerApp::reply_size(int (*probe)()) {
  if (ask(kResultExists).value_or(0) != 1) return;
  tell(kWriteResult, probe(), sizeof(int32_t));
}
