// copy_session.cpp - copies into an app's directory, written by a child
// that is the directory's owner, in batches made durable at once.
#include "files/copy_session.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/copy.h"
#include "files/hand_over.h"
#include "platform/bounded.h"
#include "platform/direct_calls.h"
#include "platform/platform.h"

namespace {

// A copy made alone is flushed on its own: see finish_batch.
enum : uint32_t { kCopyOp = 1, kFinishOp = 2, kCopyAloneOp = 3 };
// The results travel in packets of this many copies.
constexpr size_t kResultChunk = 1024;
constexpr char kNoWholeAnswer[] = "the app's child gave no whole answer";

// The parent sends each whole and zeroed ({}), so no byte of its memory
// but the name reaches the child; a packet of the channel arrives as it
// was sent, so the child reads each one whole.
struct Request {
  uint32_t op;
  char name[platform::kPathSize];
};

// Followed by the results, in packets of kResultChunk.  Received whole,
// or not read: the parent's is not zeroed first.
struct FinishReply {
  int32_t durable;
  uint64_t copies;
  char ownerName[kOwnerNameSize];
};

// One copy as the child keeps it until the end: followed by its name and
// terminator.
struct Kept {
  PlacedCopy placed;
  CopyResult result;
};

// What the child keeps of its copies until the session ends.
struct Batch {
  const char* dirPath = nullptr;
  platform::UniqueFd dir;
  HandOver handOver;
  platform::GrowBuffer copies;
  size_t count = 0;
  // Every copy so far was flushed as it was made (so far none: nothing to
  // flush).
  bool flushedEach = true;
};

// Every copy, failed or not, keeps its place, so that the results stay in
// step with the parent's list.  False only when memory ran out.
bool copy_one(Batch& b, int src, const char* name, bool alone) {
  Kept kept = {};
  CopyFault fault;
  char desPath[platform::kPathSize];
  off_t bytes = 0;
  if (!platform::bformat(desPath, "%s%s", b.dirPath, name)) {
    fault.step = CopyStep::Target;
  } else if (copy_into(src, b.dir.get(), name, &bytes, &kept.placed, &fault, alone)) {
    b.handOver.add(desPath);
  }
  kept.result.bytes = bytes;
  kept.result.step = static_cast<uint8_t>(fault.step);
  kept.result.err = fault.err;
  if (!b.copies.append(&kept, sizeof(kept)) || !b.copies.append(name, strlen(name) + 1)) return false;
  ++b.count;
  b.flushedEach = b.flushedEach && alone;
  return true;
}

// Every copy so far reaches the disk with one flush of the app's file
// system, then their names with the directory's; then each copy is judged
// on its own: one taken away or replaced keeps only its own source.  A
// copy made alone (reclamation's archive of one file) was flushed by
// itself: the app's file system is all of /data, and flushing every app's
// writes would hold the reclamation up on the whole partition's.
bool finish_batch(Batch& b, int channel) {
  FinishReply reply = {};
  bool flushed = b.flushedEach || platform::direct_syncfs(b.dir.get()) == 0;
  reply.durable = flushed && platform::direct_fsync(b.dir.get()) == 0;
  reply.copies = b.count;
  cached_owner_name(reply.ownerName);
  if (!send_packet(channel, &reply, sizeof(reply))) return false;
  CopyResult chunk[kResultChunk];
  size_t inChunk = 0;
  for (size_t at = 0; at < b.copies.size();) {
    Kept kept;
    memcpy(&kept, b.copies.data() + at, sizeof(kept));
    const char* name = b.copies.data() + at + sizeof(kept);
    at += sizeof(kept) + strlen(name) + 1;
    if (kept.result.step == static_cast<uint8_t>(CopyStep::None) &&
        !copy_still_placed(b.dir.get(), name, kept.placed, own_uid()))
      kept.result.step = static_cast<uint8_t>(CopyStep::Check);
    chunk[inChunk++] = kept.result;
    if (inChunk == kResultChunk || at == b.copies.size()) {
      if (!send_packet(channel, chunk, inChunk * sizeof(CopyResult))) return false;
      inChunk = 0;
    }
  }
  return true;
}

// The copier's own end, with its cause: what its parent cannot see.
int gave_up(const Batch& b, int err) {
  platform::logE("copy session %s: %s\n", b.dirPath, strerror(err));
  return 1;
}

int serve_copies(int channel, void* arg) {
  Batch b;
  b.dirPath = static_cast<const char*>(arg);
  b.dir = open_copy_dir(b.dirPath);
  if (!b.dir) return gave_up(b, errno);
  remove_dead_temps(b.dir.get());
  Request req;
  for (;;) {
    int fd = -1;
    ssize_t n = recv_packet(channel, &req, sizeof(req), &fd);
    platform::UniqueFd src(fd);
    if (n == 0) return 0;
    if (n < 0) return gave_up(b, errno);
    req.name[sizeof(req.name) - 1] = '\0';
    if ((req.op == kCopyOp || req.op == kCopyAloneOp) && src) {
      if (!copy_one(b, src.get(), req.name, req.op == kCopyAloneOp)) return gave_up(b, ENOMEM);
    } else if (req.op == kFinishOp) {
      return finish_batch(b, channel) ? 0 : gave_up(b, errno);
    } else {
      return gave_up(b, EPROTO);
    }
  }
}

}  // namespace

CopySession::CopySession(const char* dirPath)
    : child_(dirPath, serve_copies, const_cast<char*>(dirPath)) {}

bool CopySession::copy(int src, const char* name, Flush flush) {
  Request req = {};
  req.op = flush == Flush::Alone ? kCopyAloneOp : kCopyOp;
  if (!child_ || !platform::bformat(req.name, "%s", name)) return false;
  // No answer is waited for: the child answers once, at the end.
  if (!child_.send(&req, sizeof(req), src)) return false;
  ++copies_;
  return true;
}

CopySession::End CopySession::finish(platform::GrowBuffer* results) {
  Request req = {};
  req.op = kFinishOp;
  FinishReply reply;
  bool answered = child_ && child_.send(&req, sizeof(req)) &&
                  child_.receive(&reply, sizeof(reply)) == static_cast<ssize_t>(sizeof(reply)) &&
                  reply.copies == copies_;
  size_t got = 0;
  while (answered && got < copies_) {
    CopyResult chunk[kResultChunk];
    ssize_t n = child_.receive(chunk, sizeof(chunk));
    if (n <= 0 || n % sizeof(CopyResult) != 0 || !results->append(chunk, static_cast<size_t>(n))) break;
    got += static_cast<size_t>(n) / sizeof(CopyResult);
  }
  bool ended = child_.finish();
  whole_ = answered && got == copies_ && ended;
  if (!whole_) return End::NoAnswer;
  // The next session (a fork of this process) starts with the name found.
  remember_owner_name(reply.ownerName);
  return reply.durable != 0 ? End::Durable : End::NotDurable;
}

const char* CopySession::failure() const {
  return child_.failure() ? child_.failure() : kNoWholeAnswer;
}
