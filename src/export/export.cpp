// export.cpp - export of the capture files to the log copy app.
#include "export/export.h"

#include "export/export_batch.h"
#include "files/paths.h"
#include "files/presence.h"
#include "platform/bounded.h"
#include "platform/platform.h"
#include "probes/listing.h"

void export_all_logs() {
  // The dump and the listing read different things: ls runs while cat
  // writes, and nothing of the listing is used before the dump has ended.
  platform::StartedTool oops = start_oops_dump();
  copy_all_log_to_sdcard(paths::kLoggerDir, &oops);
}

platform::StartedTool start_oops_dump() {
  const char* const argv[] = {platform::kToolCat, paths::kOopsLog, nullptr};
  // The dump goes to our standard output; its outcome is not looked at.
  return platform::start_tool(argv);
}

void copy_all_log_to_sdcard(const char* dir, platform::StartedTool* before) {
  Listing ls(dir);
  if (before) before->wait();
  if (!ls) {
    ls.close_reporting("copy_all_log_to_sdcard");
    return;
  }
  // Kept between entries: with the log copy dir absent the line shows the
  // paths of the last entry copied.
  char srcPath[platform::kPathSize];
  char desPath[platform::kPathSize];
  srcPath[0] = desPath[0] = '\0';
  // Sources leave the partition only once their copies are safe and no
  // capture service still writes them; the batch decides that for all.
  ExportBatch batch;
  while (std::optional<std::string_view> entry = ls.next()) {
    if (!paths::has_capture_tag(*entry)) continue;
    if (present_unless_absent(paths::kLogCopyDir, "copy_all_log_to_sdcard")) {
      int n = static_cast<int>(entry->size());
      if (platform::bformat(srcPath, "%s%.*s", dir, n, entry->data()) &&
          platform::bformat(desPath, "%s%.*s", paths::kLogCopyDir, n, entry->data())) {
        batch.copy(srcPath, desPath + sizeof(paths::kLogCopyDir) - 1);
      } else {
        // A name too long for the paths is neither copied nor shown cut.
        srcPath[0] = desPath[0] = '\0';
      }
    }
    platform::logE("copy_all_log_to_sdcard srcPath=%s, desPath=%s\n", srcPath, desPath);
  }
  ls.close_reporting("copy_all_log_to_sdcard");
  batch.finish();
}
