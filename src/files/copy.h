// copy.h - byte copies of files: capture files into the log copy app's
// directory (whole, on disk and handed over), others rewritten in place.
#pragma once

#include <sys/types.h>

#include "files/hand_over.h"
#include "platform/platform.h"

// The source file a copy was read from and how many of its bytes the
// copy holds: what its removal is checked against.
struct CopiedSource {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t bytes = 0;
};

// Opens the directory copies go into; only a real directory, never a link
// planted in its place.  |dirPath| may end in "/".
platform::UniqueFd open_copy_dir(const char* dirPath);

// Copies |srcPath| into |dir| as |name|: written under a temporary name,
// flushed to disk and then renamed into place, so the app never finds a
// partial copy under a capture name and a failed copy leaves nothing.
// Refused when |name| is something other than a regular file with one
// link, or is the source itself.  True once the copy is in place.
bool copy_into(const char* srcPath, int dir, const char* name, CopiedSource* source);

// Removes |srcPath| only while it is still the file that was copied and
// holds no more bytes than the copy: a file that grew or was replaced by
// another under its name after the copy is kept for the next export.
bool remove_copied_source(const char* srcPath, const CopiedSource& source);

// True when every byte was read and written and both files closed cleanly.
// A capture destination (the path holds a tag) gets copy_into and its own
// hand-over; any other is rewritten in place, keeping its owner and mode.
// Callers that only need a best-effort copy may ignore the result.
bool copyFile(const char* srcPath, const char* desPath);
// At most the first |limit| bytes of |srcPath|, rewritten in place into
// |desPath| (no hand-over).
bool copy_head(const char* srcPath, const char* desPath, off_t limit);
