// copy_session.h - copies into an app's directory, written by a child
// that is the directory's owner, in batches made durable at once.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "files/app_owner.h"
#include "platform/grow_buffer.h"

// The parent opens each source and passes its descriptor; the child, as
// the app's user with no capability, writes the copy (the app's from its
// creation) and logs its hand-over line.  Once a hand-over list is full
// and at the end, every copy so far is made durable together (one flush
// of the app's file system), then the directory's entries, then the list
// is handed over with one chown; at the end each copy is checked once
// more.  A failed copy, or a child that could not start, is only a copy
// that did not pass: the caller keeps its source.
class CopySession {
 public:
  // |dirPath| is the app's directory as a device path ending in "/".
  explicit CopySession(const char* dirPath);
  CopySession(const CopySession&) = delete;
  CopySession& operator=(const CopySession&) = delete;

  // Copies |src| as |name|; true once the copy is in place, |*bytes| what
  // it holds.
  bool copy(int src, const char* name, off_t* bytes);
  // Durable, handed over and checked: appends to |passed| one byte per
  // copy made, 1 for each that is still the copy put in place and the
  // app's.  False when the copies are not known to be durable (or the
  // child gave no whole answer): then every source stays.
  bool finish(platform::GrowBuffer* passed);

 private:
  OwnerChild child_;
  size_t copies_ = 0;
};
