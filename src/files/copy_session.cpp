// copy_session.cpp - copies into an app's directory, written by a child
// that is the directory's owner, in batches made durable at once.
#include "files/copy_session.h"

#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "files/copy.h"
#include "files/hand_over.h"
#include "platform/bounded.h"
#include "platform/platform.h"

namespace {

enum : uint32_t { kCopyOp = 1, kFinishOp = 2 };
// The checks' results travel in packets of this many copies.
constexpr size_t kResultChunk = 4096;

struct Request {
  uint32_t op = 0;
  char name[platform::kPathSize] = {};
};

struct CopyReply {
  int32_t done = 0;
  int64_t bytes = 0;
};

// Followed by the results, one byte a copy, in packets of kResultChunk.
struct FinishReply {
  int32_t durable = 0;
  uint64_t copies = 0;
  char ownerName[kOwnerNameSize] = {};
};

// What the child keeps of its copies until the session ends.
struct Batch {
  const char* dirPath = nullptr;
  platform::UniqueFd dir;
  HandOver handOver;
  // Each copy: its PlacedCopy, then its name and terminator.
  platform::GrowBuffer copies;
  size_t count = 0;
  bool durable = true;
};

// Every copy so far reaches the disk with one flush of the app's file
// system, then their names with the directory's; then the list is handed
// over.  The copies are the app's from their creation: the hand-over stays
// for what the app has always been shown, and each copy is judged on its
// own at the end, so one path chown could not change keeps only its own
// source.
void hand_over_list(Batch& b) {
  b.durable = syncfs(b.dir.get()) == 0 && fsync(b.dir.get()) == 0 && b.durable;
  b.handOver.run();
}

bool copy_one(Batch& b, int src, const char* name, off_t* bytes) {
  char desPath[platform::kPathSize] = {};
  if (!platform::bformat(desPath, "%s%s", b.dirPath, name)) return false;
  if (!b.handOver.empty() && !b.handOver.has_room(desPath)) hand_over_list(b);
  PlacedCopy placed;
  if (!copy_into(src, b.dir.get(), name, bytes, &placed)) return false;
  b.handOver.add(desPath);
  // A copy that cannot be remembered cannot be checked: it does not pass.
  bool kept = b.copies.append(&placed, sizeof(placed)) && b.copies.append(name, strlen(name) + 1);
  if (kept) ++b.count;
  return kept;
}

bool finish_batch(Batch& b, int channel) {
  hand_over_list(b);
  FinishReply reply;
  reply.durable = b.durable;
  reply.copies = b.count;
  cached_owner_name(reply.ownerName);
  if (!send_packet(channel, &reply, sizeof(reply))) return false;
  uint8_t chunk[kResultChunk] = {};
  size_t inChunk = 0;
  for (size_t at = 0; at < b.copies.size();) {
    PlacedCopy placed;
    memcpy(&placed, b.copies.data() + at, sizeof(placed));
    const char* name = b.copies.data() + at + sizeof(placed);
    at += sizeof(placed) + strlen(name) + 1;
    chunk[inChunk++] = copy_still_placed(b.dir.get(), name, placed, getuid());
    if (inChunk == sizeof(chunk) || at == b.copies.size()) {
      if (!send_packet(channel, chunk, inChunk)) return false;
      inChunk = 0;
    }
  }
  return true;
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
      reply.done = copy_one(b, src.get(), req.name, &bytes);
      reply.bytes = bytes;
      if (!send_packet(channel, &reply, sizeof(reply))) return 1;
    } else if (req.op == kFinishOp) {
      return finish_batch(b, channel) ? 0 : 1;
    } else {
      return 1;
    }
  }
}

}  // namespace

CopySession::CopySession(const char* dirPath)
    : child_(dirPath, serve_copies, const_cast<char*>(dirPath)) {}

bool CopySession::copy(int src, const char* name, off_t* bytes) {
  Request req;
  req.op = kCopyOp;
  CopyReply reply;
  if (!child_ || !platform::bformat(req.name, "%s", name) ||
      !send_packet(child_.channel(), &req, sizeof(req), src) ||
      recv_packet(child_.channel(), &reply, sizeof(reply)) != static_cast<ssize_t>(sizeof(reply)) ||
      !reply.done)
    return false;
  *bytes = static_cast<off_t>(reply.bytes);
  ++copies_;
  return true;
}

bool CopySession::finish(platform::GrowBuffer* passed) {
  if (!child_) return false;
  Request req;
  req.op = kFinishOp;
  FinishReply reply;
  bool answered = send_packet(child_.channel(), &req, sizeof(req)) &&
                  recv_packet(child_.channel(), &reply, sizeof(reply)) ==
                      static_cast<ssize_t>(sizeof(reply)) &&
                  reply.copies == copies_;
  size_t got = 0;
  while (answered && got < copies_) {
    uint8_t chunk[kResultChunk];
    ssize_t n = recv_packet(child_.channel(), chunk, sizeof(chunk));
    if (n <= 0 || !passed->append(chunk, static_cast<size_t>(n))) break;
    got += static_cast<size_t>(n);
  }
  bool ended = child_.finish();
  if (!answered || got != copies_ || !ended) return false;
  // The next session (a fork of this process) starts with the name found.
  remember_owner_name(reply.ownerName);
  return reply.durable != 0;
}
