// copy_session.h - copies into an app's directory, written by a child
// that is the directory's owner, in batches made durable at once.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "files/app_owner.h"
#include "platform/grow_buffer.h"

// One copy's outcome, as the child reports it at the session's end.  No
// member initializers: the packets of them are filled or received whole,
// not zeroed first; one built afresh is value-initialized ({}).
struct CopyResult {
  int64_t bytes;  // what the copy holds
  int32_t err;
  uint8_t step;   // a CopyStep: None when the copy passed
  uint8_t pad[3];
};

// The parent opens each source and passes its descriptor; the child, as
// the app's user with no capability, writes the copy (the app's from its
// creation) and logs its hand-over line.  The copies stream to the child
// without an answer each; at the end every copy is made durable together
// (one flush of the app's file system, or each copy's own for a copy made
// alone, then the directory's entries), each is checked once more, and
// the child answers once for all.  A failed
// copy, or a child that could not start or did not answer, is only a copy
// that did not pass: the caller keeps its source.
class CopySession {
 public:
  enum class End { Durable, NotDurable, NoAnswer };
  // Batch: made durable with the others at the end.  Alone: flushed by
  // itself before it is named, for a batch of one.
  enum class Flush { Batch, Alone };

  // |dirPath| is the app's directory as a device path ending in "/".
  explicit CopySession(const char* dirPath);
  CopySession(const CopySession&) = delete;
  CopySession& operator=(const CopySession&) = delete;

  // Passes |src| to be copied as |name|; false when the child is gone
  // (failure() says why) and the copy will not be made.
  bool copy(int src, const char* name, Flush flush = Flush::Batch);
  // Durable and checked: appends to |results| one CopyResult for each copy
  // passed.  NotDurable when the flush failed (every source then stays),
  // NoAnswer when the child gave no whole answer (failure() says why).
  End finish(platform::GrowBuffer* results);
  // Why the child gave no answer, for a log line.
  const char* failure() const;

 private:
  OwnerChild child_;
  size_t copies_ = 0;
  bool whole_ = true;
};
