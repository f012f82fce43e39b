// copy.h - byte copies of files: capture files into the log copy app's
// directory (whole, durable and handed over), others rewritten in place.
#pragma once

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string_view>

#include "platform/platform.h"

// The source file a copy was read from and how many of its bytes the
// copy holds: what its removal is checked against.
struct CopiedSource {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t bytes = 0;
};

// The file a copy was put in place as: what the check after the hand-over
// finds again under the copy's name.
struct PlacedCopy {
  dev_t dev = 0;
  ino_t ino = 0;
};

// The step at which a copy did not pass, and its errno (0 when the step
// has none): what its log line names.
enum class CopyStep : uint8_t { None, Target, Create, Copy, Close, Rename, Memory, Check };
struct CopyFault {
  CopyStep step = CopyStep::None;
  int err = 0;
};

// A failed copy's cause as a log line shows it, e.g. "its copy failed:
// rename: No space left on device".
struct CopyCause {
  // Only its C string is read: empty until a cause is set.
  CopyCause() { text[0] = '\0'; }
  char text[96];
  void set(const char* cause);
  void set(const CopyFault& fault);
};

// Opens a capture file to be copied: only a regular file, never through a
// link planted under its name.  |st| may be null.
platform::UniqueFd open_source(const char* srcPath, struct stat* st);

// Opens the directory copies go into; only a real directory, never a link
// planted in its place, and only while it is still the directory whose
// owner the child became (errno EPERM for one swapped in).  |dirPath| may
// end in "/".
platform::UniqueFd open_copy_dir(const char* dirPath);

// Copies the source |src| into |dir| as |name|: written under a temporary
// name and renamed into place, so the app never finds a partial copy under
// a capture name and a failed copy leaves nothing.  Not yet durable: the
// caller makes a batch durable at once, unless |flush| asks for this copy's
// bytes to reach the disk before its name is given.  Refused when |name| is something
// other than a regular file with one link, or is the source itself.  True
// once the copy is in place; |*bytes| is how many bytes it holds, and
// otherwise |*fault| tells where it failed.
bool copy_into(int src, int dir, const char* name, off_t* bytes, PlacedCopy* placed,
               CopyFault* fault, bool flush = false);

// Whether |name| in |dir| is still the copy put in place, owned by |uid|.
bool copy_still_placed(int dir, const char* name, const PlacedCopy& placed, uid_t uid);

// The process a temporary copy's name belongs to; none for other names.
std::optional<pid_t> temp_copy_pid(std::string_view name);
// The name of the directory entry at |*at| of |records| (what one
// getdents64 read), with |*at| moved to the next; nothing at the end, at
// a record that does not fit, or at a name without its terminator (which
// the buffer holds right after the name).
std::optional<std::string_view> next_dirent_name(std::string_view records, size_t* at);
// Removes the temporaries of processes that are gone (killed mid-copy),
// and any written before this boot.
void remove_dead_temps(int dir);
// The same in the app directory |dirPath|, through a child that is its
// owner; a missing directory is left alone.
void remove_dead_copies(const char* dirPath);

// Removes |srcPath| only while it is still the file that was copied and
// holds no more bytes than the copy: a file that grew or was replaced by
// another under its name after the copy is kept for the next export.
bool remove_copied_source(const char* srcPath, const CopiedSource& source);

// True when every byte was read and written and both files closed cleanly.
// A capture destination (the path holds a tag) goes through a copy
// session in its directory with its own hand-over, durable before this
// returns; any other is rewritten in place, keeping its owner and mode.
// Callers that only need a best-effort copy may ignore the result; a
// capture copy that failed says why in |*why| when given.
bool copyFile(const char* srcPath, const char* desPath, CopyCause* why = nullptr);
// At most the first |limit| bytes of the source |src|, rewritten in place
// into |desPath| (no hand-over).
bool copy_head(int src, const struct stat& srcSt, const char* desPath, off_t limit);
