// capture_files.cpp - capture files on the partition, oldest and newest.
//
// ls lists the partition in the capture files' age order: first is oldest.
// A file some process holds (per lsof) is in use.
#include "probes/capture_files.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/platform.h"
#include "probes/in_use_list.h"
#include "probes/listing.h"
#include "probes/lsof_line.h"

namespace {

constexpr char kHeldCommand[] = "lsof | grep /logger/";

// Name fields of the files held under /logger/, whatever |dir| is.
void collect_in_use(InUseList& list) {
  platform::Command lsof = platform::popen(kHeldCommand);
  if (!lsof) return;
  char line[platform::kOutputLineSize] = {};
  while (!list.full() && lsof.gets(line, sizeof(line))) list.add(lsof_name_field(line));
}

// Calls |visit| with each entry of |dir| that holds |tag|, in listing
// order, until it returns false.
template <typename Visit>
void walk_listing(const char* dir, const char* tag, Visit visit) {
  Listing ls(dir);
  while (std::optional<std::string_view> entry = ls.next()) {
    if (entry->find(tag) != std::string_view::npos && !visit(*entry)) return;
  }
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

}  // namespace

int findOldestFileName(char* ret, size_t size, const char* dir, const char* tag) {
  InUseList usingFileName;
  collect_in_use(usingFileName);
  int result = -1;
  walk_listing(dir, tag, [&](std::string_view entry) {
    if (usingFileName.contains(entry) || !copy_entry(ret, size, entry)) return true;
    result = 1;
    return false;
  });
  platform::logE("findOldestFileName tag=%s, ret=%s\n    usingFileName=%s\n", tag, ret,
                 usingFileName.c_str());
  return result;
}

int findNewestFileName(char* ret, size_t size, const char* dir, const char* tag) {
  InUseList usingFileName;
  collect_in_use(usingFileName);
  int result = -1;
  walk_listing(dir, tag, [&](std::string_view entry) {
    if (!copy_entry(ret, size, entry)) return true;
    result = 1;
    // The first held one is the file being written.
    return !usingFileName.contains(entry);
  });
  platform::logE("findNewestFileName tag=%s, ret=%s\n    usingFileName=%s\n", tag, ret,
                 usingFileName.c_str());
  return result;
}

int64_t get_file_size(const char* path) {
  // Measured without opening: an open of a FIFO planted under a capture
  // name waits for a writer, and a device has no size to seek to.
  struct stat st;
  if (platform::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}
