// reclaim.cpp - making room on the partition by removing the oldest
// capture file of each tag that no process holds.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <optional>

#include "capture/active_files.h"
#include "capture/names.h"
#include "capture/service.h"
#include "files/copy.h"
#include "files/paths.h"
#include "files/presence.h"
#include "platform/bounded.h"
#include "platform/platform.h"
#include "probes/capture_files.h"
#include "probes/capture_listing.h"
#include "probes/df_probe.h"
#include "probes/holders.h"

namespace {

// The archive copy is made only while /data keeps more than this free.
constexpr int kArchiveAboveMB = 100;
// Files tried per tag and call: one that cannot be removed gives way to
// the next oldest, and a partition full of such files still ends the call.
constexpr int kCandidatesPerTag = 4;

constexpr int64_t kMiB = int64_t{1} << 20;

enum class Reclaim { Removed, Held, Active, Failed };

// What one pass knows of /data: the reading it was given, less what its
// archive copies have taken since, so a second copy is weighed as a fresh
// reading would weigh it.  A reading that failed is not "no room": /data
// is read once more for the pass, and while it is still unknown the copy
// is tried, its own ENOSPC saying whether there was room.
struct DataRoom {
  const DfSnapshot& df;
  std::optional<DfSnapshot> again;
  int64_t archived = 0;

  bool allows_copy() {
    std::optional<int> free = df.dataFree();
    if (!free) {
      if (!again) again = DfSnapshot::take();
      free = again->dataFree();
    }
    if (!free) {
      platform::logE("freeLoggerPartitionSpace reading of /data failed: trying the archive copy\n");
      return true;
    }
    return (int64_t{*free} * kMiB - archived) / kMiB > kArchiveAboveMB;
  }
};

// The archive copy, tried once more with a new child when it fails: a
// copier the app stopped or killed, or a passing fault, does not cost the
// file its copy.  False, with the cause in |*why|, when both failed.
bool archive(const char* srcPath, const char* name, CopyCause* why) {
  char desPath[platform::kPathSize];
  if (!platform::bformat(desPath, "%s%s", paths::kLogCopyDir, name)) {
    why->set("its name is too long");
    return false;
  }
  if (copyFile(srcPath, desPath, why)) return true;
  platform::logE("freeLoggerPartitionSpace archive copy of %s failed: %s, trying again\n", srcPath,
                 why->text);
  return copyFile(srcPath, desPath, why);
}

// Archives (when /data has room) and removes one capture file, adding its
// bytes to |*freed| once it is gone.
Reclaim reclaim_one(const LsofReading& held, const ActiveFiles& active, DataRoom& data,
                    CaptureListing& listing, const char* name, int64_t* freed) {
  char srcPath[platform::kPathSize];
  if (!platform::bformat(srcPath, "%s%s", paths::kLoggerDir, name)) return Reclaim::Failed;
  platform::logE("freeLoggerPartitionSpace name=%s\n", srcPath);
  if (get_pid_by_file_name(srcPath, held) != -1) return Reclaim::Held;
  if (active.contains(srcPath)) {
    platform::logE("freeLoggerPartitionSpace kept %s: its capture service runs\n", srcPath);
    return Reclaim::Active;
  }

  struct stat st;
  int64_t bytes = platform::lstat(srcPath, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  bool archived = true;
  CopyCause why;
  // An app directory that cannot be read is tried: the copy's own failure
  // then decides, and is logged.
  if (present_unless_absent(paths::kLogCopyDir, "freeLoggerPartitionSpace") && data.allows_copy()) {
    archived = archive(srcPath, name, &why);
    // Even a failed copy may have written some of it.
    data.archived += bytes;
  }
  // Making room comes first: a failed archive copy does not keep the file.
  if (platform::remove(srcPath) == 0) {
    if (!archived)
      platform::logE("freeLoggerPartitionSpace %s removed without its archive copy: %s\n", srcPath, why.text);
    *freed += bytes;
    listing.forget(name);
    return Reclaim::Removed;
  }
  platform::logE("freeLoggerPartitionSpace not removed: %s: %s\n", srcPath, strerror(errno));
  return Reclaim::Failed;
}

}  // namespace

int freeLoggerPartitionSpace(const DfSnapshot& df) {
  int64_t freed = 0;
  return freeLoggerPartitionSpace(df, &freed);
}

int freeLoggerPartitionSpace(const DfSnapshot& df, int64_t* freed) {
  int result = -1;
  DataRoom data{df, std::nullopt, 0};
  // Only its C string is read: an empty one until a name is found.
  char name[platform::kPathSize];
  name[0] = '\0';
  // One lsof for the pass: each run walks every process of the phone.  The
  // capture services open only new files, so an old file found free stays
  // free while the pass goes on.
  LsofReading held(paths::kLoggerDir);
  // The files the running services write stay, whatever lsof showed.
  ActiveFiles active;
  // One listing for the pass as well, taken where the first tag's search
  // starts: the files it removes are forgotten as they go.
  CaptureListing listing(paths::kLoggerDir);
  // Both tags every time: a held kernlog file must not keep mainlog's.
  for (const char* tag : {paths::kKernelTag, paths::kMainTag}) {
    // The N newest of a tag while N of its services run, by the listing.
    int keepNewest = running_capture_services(tag);
    for (int passed = 0; passed < kCandidatesPerTag; ++passed) {
      if (findOldestFileName(held, listing, name, sizeof(name), tag, passed, keepNewest) <= 0)
        break;
      Reclaim r = reclaim_one(held, active, data, listing, name, freed);
      if (r == Reclaim::Removed) result = 0;
      // A file a service writes, like one that cannot go, gives way to the
      // next oldest.
      if (r == Reclaim::Removed || r == Reclaim::Held) break;
    }
  }
  return result;
}
