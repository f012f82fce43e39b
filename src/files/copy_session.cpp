// copy_session.cpp - copies into an app's directory, written by a child
// that is the directory's owner, in batches made durable at once.
#include "files/copy_session.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "files/copy.h"
#include "files/hand_over.h"
#include "platform/bounded.h"
#include "platform/platform.h"

namespace {

enum : uint32_t { kCopyOp = 1, kFinishOp = 2 };

struct Request {
  uint32_t op = 0;
  char name[platform::kPathSize] = {};
};

struct CopyReply {
  int32_t result = 0;  // a CopySession::Copy
  int64_t bytes = 0;
};

struct FinishReply {
  int32_t durable = 0;
  char ownerName[kOwnerNameSize] = {};
  uint8_t passed[CopySession::kMaxCopies] = {};
};

// What the child keeps of its copies until the batch ends.
struct Batch {
  const char* dirPath = nullptr;
  platform::UniqueFd dir;
  HandOver handOver;
  PlacedCopy placed[CopySession::kMaxCopies];
  size_t nameAt[CopySession::kMaxCopies] = {};
  char names[CopySession::kMaxCopies * 64] = {};
  size_t count = 0, used = 0;
};

CopySession::Copy copy_one(Batch& b, int src, const char* name, off_t* bytes) {
  char desPath[platform::kPathSize] = {};
  char quoted[HandOver::kQuotedPathSize] = {};
  size_t n = strlen(name);
  if (!platform::bformat(desPath, "%s%s", b.dirPath, name) ||
      !platform::shell_quote(quoted, sizeof(quoted), desPath))
    return CopySession::Copy::Failed;
  if (b.count == CopySession::kMaxCopies || b.used + n + 1 > sizeof(b.names) || !b.handOver.has_room())
    return CopySession::Copy::Full;
  PlacedCopy placed;
  if (!copy_into(src, b.dir.get(), name, bytes, &placed)) return CopySession::Copy::Failed;
  b.handOver.add(desPath, quoted);
  memcpy(b.names + b.used, name, n + 1);
  b.nameAt[b.count] = b.used;
  b.placed[b.count++] = placed;
  b.used += n + 1;
  return CopySession::Copy::Done;
}

void finish_batch(Batch& b, FinishReply* reply) {
  // Every copy reaches the disk with one flush of the app's file system,
  // then their names with the directory's: before any source may go.
  reply->durable = syncfs(b.dir.get()) == 0 && fsync(b.dir.get()) == 0;
  // The copies are the app's from their creation; the hand-over stays for
  // what the app has always been shown.  Each copy is judged on its own
  // below, so one path chown could not change keeps only its own source.
  b.handOver.run();
  for (size_t i = 0; i < b.count; ++i)
    reply->passed[i] = copy_still_placed(b.dir.get(), b.names + b.nameAt[i], b.placed[i], getuid());
  cached_owner_name(reply->ownerName);
}

int serve_copies(int channel, void* arg) {
  Batch b;
  b.dirPath = static_cast<const char*>(arg);
  b.dir = open_copy_dir(b.dirPath);
  struct stat st;
  // Still the directory whose owner the child became, not one swapped in.
  if (!b.dir || fstat(b.dir.get(), &st) != 0 || st.st_uid != getuid()) return 1;
  remove_dead_temps(b.dir.get());
  Request req;
  for (;;) {
    int fd = -1;
    ssize_t n = recv_packet(channel, &req, sizeof(req), &fd);
    platform::UniqueFd src(fd);
    if (n <= 0) return n == 0 ? 0 : 1;
    req.name[sizeof(req.name) - 1] = '\0';
    if (req.op == kCopyOp && src) {
      CopyReply reply;
      off_t bytes = 0;
      reply.result = static_cast<int32_t>(copy_one(b, src.get(), req.name, &bytes));
      reply.bytes = bytes;
      if (!send_packet(channel, &reply, sizeof(reply))) return 1;
    } else if (req.op == kFinishOp) {
      FinishReply reply;
      finish_batch(b, &reply);
      return send_packet(channel, &reply, sizeof(reply)) ? 0 : 1;
    } else {
      return 1;
    }
  }
}

}  // namespace

CopySession::CopySession(const char* dirPath)
    : child_(dirPath, serve_copies, const_cast<char*>(dirPath)) {}

CopySession::Copy CopySession::copy(int src, const char* name, off_t* bytes) {
  Request req;
  req.op = kCopyOp;
  CopyReply reply;
  if (!child_ || !platform::bformat(req.name, "%s", name) ||
      !send_packet(child_.channel(), &req, sizeof(req), src) ||
      recv_packet(child_.channel(), &reply, sizeof(reply)) != static_cast<ssize_t>(sizeof(reply)))
    return Copy::Failed;
  Copy result = static_cast<Copy>(reply.result);
  if (result == Copy::Done) {
    *bytes = static_cast<off_t>(reply.bytes);
    ++copies_;
  }
  return result;
}

bool CopySession::finish(bool* passed, size_t count) {
  for (size_t i = 0; i < count; ++i) passed[i] = false;
  if (!child_) return false;
  Request req;
  req.op = kFinishOp;
  FinishReply reply;
  bool answered = send_packet(child_.channel(), &req, sizeof(req)) &&
                  recv_packet(child_.channel(), &reply, sizeof(reply)) ==
                      static_cast<ssize_t>(sizeof(reply));
  bool ended = child_.finish();
  if (!answered || !ended) return false;
  // The next session (a fork of this process) starts with the name found.
  remember_owner_name(reply.ownerName);
  for (size_t i = 0; i < count && i < copies_; ++i) passed[i] = reply.passed[i] != 0;
  return reply.durable != 0;
}
