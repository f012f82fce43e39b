// copy_session.h - copies into an app's directory, written by a child
// that is the directory's owner, in batches made durable at once.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "files/app_owner.h"

// The parent opens each source and passes its descriptor; the child, as
// the app's user with no capability, writes the copy (the app's from its
// creation), logs its hand-over line, and at the end of the batch makes
// every copy durable together, syncs the directory, hands the copies over
// with one chown and checks each copy once more.  A failed copy, or a
// child that could not start, is only a copy that did not pass: the
// caller keeps its source.
class CopySession {
 public:
  // The most copies one session takes before it must be finished.
  static constexpr size_t kMaxCopies = 512;

  // |dirPath| is the app's directory as a device path ending in "/".
  explicit CopySession(const char* dirPath);
  CopySession(const CopySession&) = delete;
  CopySession& operator=(const CopySession&) = delete;

  enum class Copy { Done, Failed, Full };
  // Copies |src| as |name|.  Full: nothing copied, this session has no
  // room left; finish it and copy again in a new one.
  Copy copy(int src, const char* name, off_t* bytes);
  size_t copies() const { return copies_; }
  // Durable, handed over and checked: |passed[i]| for the i-th copy that
  // was Done.  False when the batch is not durable (every source stays).
  bool finish(bool* passed, size_t count);

 private:
  OwnerChild child_;
  size_t copies_ = 0;
};
