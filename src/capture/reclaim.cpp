// reclaim.cpp - making room on the partition by removing the oldest
// capture file of each tag that no process holds.
#include <string.h>

#include "capture/names.h"
#include "capture/service.h"
#include "files/copy.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "platform/platform.h"
#include "probes/capture_files.h"
#include "probes/df_probe.h"
#include "probes/holders.h"

namespace {

// The archive copy is made only while /data keeps more than this free.
constexpr int kArchiveAboveMB = 100;

// Archives (when /data has room) and removes one capture file; true only
// when it is gone.
bool reclaim_one(const char* name) {
  char srcPath[platform::kPathSize] = {};
  if (!platform::bformat(srcPath, "%s%s", paths::kLoggerDir, name)) return false;
  platform::logE("freeLoggerPartitionSpace name=%s\n", srcPath);
  if (get_pid_by_file_name(srcPath) != -1) return false;

  if (platform::exists(paths::kLogCopyDir) && getDataPartitionFreeSize() > kArchiveAboveMB) {
    char desPath[platform::kPathSize] = {};
    // Making room comes first: a failed archive copy does not keep the file.
    if (platform::bformat(desPath, "%s%s", paths::kLogCopyDir, name)) copyFile(srcPath, desPath);
  }
  return platform::remove(srcPath) == 0;
}

}  // namespace

int freeLoggerPartitionSpace() {
  int result = -1;
  char name[platform::kPathSize] = {};
  // Both tags every time: a held kernlog file must not keep mainlog's.
  for (const char* tag : {paths::kKernelTag, paths::kMainTag}) {
    if (findOldestFileName(name, sizeof(name), paths::kLoggerDir, tag) <= 0) continue;
    if (reclaim_one(name)) result = 0;
  }
  return result;
}
