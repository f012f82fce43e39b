// capture_files.h - capture files on the partition, oldest and newest.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/platform.h"

class CaptureListing;
class LsofReading;

// Both finders take only entries privlog can reclaim: regular files whose
// partition and archive copy paths fit a path buffer; others are passed
// over, so they never hold a tag up.
//
// Oldest entry of |dir| containing |tag| that no process holds; 1 and the
// name in |ret| (|size| bytes), or -1 with |ret| untouched.
int findOldestFileName(char* ret, size_t size, const char* dir, const char* tag);
// The same with the |passed| oldest such entries passed over: the next
// candidates when the oldest could not be removed.
int findOldestFileName(char* ret, size_t size, const char* dir, const char* tag, int passed);
// Newest entry containing |tag|: the last one held open (the file being
// written; a reader may hold older ones), else the last one.  Entries that
// sort before |after|, when given, are passed over: once a rotation has
// made the services write new files, the file being written is not older
// than the one written before it.
int findNewestFileName(char* ret, size_t size, const char* dir, const char* tag);
// The finders with the held files from a reading of lsof taken for the
// decision at hand (the forms above take one each).
// The |keepNewest| newest entries of the tag are never the result, whether
// held or not: the files the running services write.
int findOldestFileName(const LsofReading& held, char* ret, size_t size, const char* dir,
                       const char* tag, int passed, int keepNewest = 0);
int findNewestFileName(const LsofReading& held, char* ret, size_t size, const char* dir,
                       const char* tag, const char* after = nullptr);
// The same over a listing shared by the finders of one decision (its
// directory is theirs), so a decision over both tags lists it once.
int findOldestFileName(const LsofReading& held, CaptureListing& listing, char* ret, size_t size,
                       const char* tag, int passed, int keepNewest = 0);
int findNewestFileName(const LsofReading& held, CaptureListing& listing, char* ret, size_t size,
                       const char* tag, const char* after = nullptr);
// Whether privlog takes |entry| of |dir| as a capture file: a regular file
// (not a link, FIFO or directory under a capture name) whose path on the
// partition and whose archive copy's path both fit a path buffer.  Logs
// why when not.
bool capture_file_entry(const char* dir, std::string_view entry);
// Size in bytes of the regular file at |path|; 0 when there is none (a
// FIFO, device or directory counts 0).  Measured without opening: an open
// of a FIFO planted under a capture name waits for a writer, and a device
// has no size to seek to.  Inlined into the monitor's poll, whose frame
// is guarded anyway: the stat needs no guarded frame of its own.
inline __attribute__((always_inline)) int64_t get_file_size(const char* path) {
  struct stat st;
  if (platform::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}
