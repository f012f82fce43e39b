// capture_files.cpp - capture files on the partition, oldest and newest.
//
// ls lists the partition in the capture files' age order: first is oldest.
// A file some process holds (per lsof) is in use: the lines of lsof that
// count are those of files held under /logger/, whatever |dir| is.
#include "probes/capture_files.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string_view>

#include "files/paths.h"
#include "platform/bounded.h"
#include "platform/line_reader.h"
#include "platform/platform.h"
#include "platform/text_view.h"
#include "probes/holders.h"
#include "probes/capture_listing.h"
#include "probes/in_use_list.h"
#include "probes/lsof_line.h"

namespace {

// Names of the files a reading of lsof shows held under the partition,
// read by the lines' fields.  A line whose fields do not parse is read at
// its columns, taken as fgets reads it into a line buffer: a line too long
// for one read is read as several, each with its own name field.
void collect_in_use(InUseList& list, const LsofReading& held) {
  held.for_each_line([&list](std::string_view line) {
    LsofLine fields = parse_lsof_line(line);
    if (fields.kind == LsofLineKind::kFile) {
      if (!list.full()) list.add(fields.name);
      return;
    }
    if (fields.kind == LsofLineKind::kUnreadable) return;
    for (std::string_view rest = line; !rest.empty() && !list.full();) {
      std::string_view piece = head(rest, platform::kOutputLineSize - 1);
      rest.remove_prefix(piece.size());
      list.add(lsof_name_field(fgets_view(piece, platform::kOutputLineSize)));
    }
  });
}

// Copies a whole entry into |ret|; an entry too long for it is skipped
// whole rather than cut into another name.
bool copy_entry(char* ret, size_t size, std::string_view entry) {
  if (entry.size() >= size) {
    platform::logE("entry skipped, longer than %zu: %.*s\n", size == 0 ? 0 : size - 1,
                   static_cast<int>(entry.size()), entry.data());
    return false;
  }
  memcpy(ret, entry.data(), entry.size());
  ret[entry.size()] = '\0';
  return true;
}

// Whether privlog can take |entry| of |dir| as a capture file: a regular
// file (not a link, FIFO or directory under a capture name) whose path on
// the partition and whose archive copy's path both fit a path buffer.  An
// entry it could never take would be found again on every call and hold
// its tag up for good.
bool usable_entry(const char* dir, std::string_view entry) {
  char srcPath[platform::kPathSize];
  char desPath[platform::kPathSize];
  int n = static_cast<int>(entry.size());
  if (!platform::bformat(srcPath, "%s%.*s", dir, n, entry.data()) ||
      !platform::bformat(desPath, "%s%.*s", paths::kLogCopyDir, n, entry.data())) {
    platform::logE("entry skipped, path too long: %.*s\n", n, entry.data());
    return false;
  }
  struct stat st;
  if (platform::lstat(srcPath, &st) != 0 || !S_ISREG(st.st_mode)) {
    platform::logE("entry skipped, not a regular file: %s\n", srcPath);
    return false;
  }
  return true;
}

}  // namespace

int findOldestFileName(char* ret, size_t size, const char* dir, const char* tag) {
  return findOldestFileName(ret, size, dir, tag, 0);
}

int findOldestFileName(char* ret, size_t size, const char* dir, const char* tag, int passed) {
  LsofReading held(paths::kLoggerDir);
  return findOldestFileName(held, ret, size, dir, tag, passed);
}

int findOldestFileName(const LsofReading& held, char* ret, size_t size, const char* dir,
                       const char* tag, int passed, int keepNewest) {
  CaptureListing listing(dir);
  return findOldestFileName(held, listing, ret, size, tag, passed, keepNewest);
}

int findOldestFileName(const LsofReading& held, CaptureListing& listing, char* ret, size_t size,
                       const char* tag, int passed, int keepNewest) {
  const char* dir = listing.dir();
  InUseList usingFileName;
  collect_in_use(usingFileName, held);
  int result = -1;
  char found[platform::kPathSize];
  found[0] = '\0';  // only its C string is read
  int newer = 0;  // usable entries after the one found
  size_t room = size < sizeof(found) ? size : sizeof(found);
  listing.walk(tag, [&](std::string_view entry) {
    // A file found while the newest are kept is taken once enough later
    // ones show it is not among them.
    if (found[0] != '\0') {
      if (!usable_entry(dir, entry) || ++newer < keepNewest) return true;
      result = 1;
      return false;
    }
    if (usingFileName.contains(entry) || !usable_entry(dir, entry)) return true;
    if (passed > 0) {
      --passed;
      return true;
    }
    if (!copy_entry(found, room, entry)) return true;
    if (keepNewest > 0) return true;
    result = 1;
    return false;
  });
  if (result == 1) {
    memcpy(ret, found, strlen(found) + 1);
  } else if (found[0] != '\0') {
    platform::logE("findOldestFileName kept %s: the newest %s file, its service runs\n", found, tag);
  }
  platform::logE("findOldestFileName tag=%s, ret=%s\n    usingFileName=%s\n", tag, ret,
                 usingFileName.c_str());
  return result;
}

int findNewestFileName(char* ret, size_t size, const char* dir, const char* tag) {
  LsofReading held(paths::kLoggerDir);
  return findNewestFileName(held, ret, size, dir, tag);
}

int findNewestFileName(const LsofReading& held, char* ret, size_t size, const char* dir,
                       const char* tag, const char* after) {
  CaptureListing listing(dir);
  return findNewestFileName(held, listing, ret, size, tag, after);
}

int findNewestFileName(const LsofReading& held, CaptureListing& listing, char* ret, size_t size,
                       const char* tag, const char* after) {
  const char* dir = listing.dir();
  InUseList usingFileName;
  collect_in_use(usingFileName, held);
  char last[platform::kPathSize];
  char lastHeld[platform::kPathSize];
  last[0] = lastHeld[0] = '\0';  // only their C strings are read
  size_t room = size < sizeof(last) ? size : sizeof(last);
  // From the last entry back: the newest usable entry is the first found,
  // and after it only held entries can change the answer, so only they are
  // looked at (a stat each), up to the newest usable one.  A partition of
  // a thousand files is not stat'ed through on every search.
  listing.walk_back(tag, [&](std::string_view entry) {
    if (after && sorts_before(entry, after)) return true;
    bool inUse = usingFileName.contains(entry);
    if (!inUse && last[0] != '\0') return true;
    char* into = inUse ? lastHeld : last;
    if (!usable_entry(dir, entry) || !copy_entry(into, room, entry)) return true;
    // A held one ends the search: it is the answer, whatever follows.
    return !inUse;
  });
  const char* newest = lastHeld[0] != '\0' ? lastHeld : last;
  int result = -1;
  if (newest[0] != '\0') {
    memcpy(ret, newest, strlen(newest) + 1);
    result = 1;
  }
  platform::logE("findNewestFileName tag=%s, ret=%s\n    usingFileName=%s\n", tag, ret,
                 usingFileName.c_str());
  return result;
}

bool capture_file_entry(const char* dir, std::string_view entry) {
  return usable_entry(dir, entry);
}
