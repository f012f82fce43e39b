// export.cpp - export of the capture files to the log copy app.
#include "export/export.h"

#include <string.h>

#include "capture/names.h"
#include "files/copy.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "platform/platform.h"
#include "probes/holders.h"

namespace {

constexpr size_t kListCommandSize = 40;

bool has_tag(const char* name) {
  return strstr(name, paths::kKernelTag) != nullptr || strstr(name, paths::kMainTag) != nullptr;
}

// Drops the last character of a line, taken to be its newline.
void drop_last(char* line) {
  size_t n = strlen(line);
  if (n > 0) line[n - 1] = '\0';
}

}  // namespace

void export_all_logs() {
  dump_oops_log();
  copy_all_log_to_sdcard(paths::kLoggerDir);
}

void dump_oops_log() {
  char command[names::kPathBufSize] = {};
  // The dump goes to our standard output; its outcome is not looked at.
  if (platform::bformat(command, "cat %s", paths::kOopsLog)) platform::system(command);
}

void copy_all_log_to_sdcard(const char* dir) {
  char command[kListCommandSize] = {};
  if (!platform::bformat(command, "ls %s", dir)) return;
  platform::Command ls = platform::popen(command);
  if (!ls) return;

  char line[names::kPathBufSize] = {};
  // Kept between entries: with the log copy dir absent the line shows the
  // paths of the last entry copied.
  char srcPath[names::kPathBufSize] = {};
  char desPath[names::kPathBufSize] = {};
  while (ls.gets(line, sizeof(line))) {
    drop_last(line);
    if (!has_tag(line)) continue;
    if (platform::exists(paths::kLogCopyDir)) {
      if (platform::bformat(srcPath, "%s%s", dir, line) &&
          platform::bformat(desPath, "%s%s", paths::kLogCopyDir, line)) {
        // A source leaves the partition only once its copy is safe, and
        // never while a capture service still writes it.
        if (copyFile(srcPath, desPath) && get_pid_by_file_name(srcPath) == -1) {
          platform::remove(srcPath);
        }
      } else {
        // A name too long for the paths is neither copied nor shown cut.
        srcPath[0] = desPath[0] = '\0';
      }
    }
    platform::logE("copy_all_log_to_sdcard srcPath=%s, desPath=%s\n", srcPath, desPath);
  }
}
