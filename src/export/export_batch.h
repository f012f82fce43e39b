// export_batch.h - exported capture files between their copies and the
// one lsof run that decides which of their sources go.
#pragma once

#include <cstddef>
#include <optional>

#include "files/copy.h"
#include "files/copy_session.h"
#include "platform/grow_buffer.h"
#include "platform/platform.h"
#include "probes/holders.h"

// Streams sources to a child that is the log copy app's user and copies
// them into its directory, then, for all of them at once: makes the
// copies durable, checks each copy, asks lsof once who holds the sources
// whose copies passed, and removes each of those nobody holds that is
// still the file copied.  The tools' cost is therefore per export, not
// per file.  Every source that stays for a failure gets a line saying why.
class ExportBatch {
 public:
  ExportBatch() = default;
  ExportBatch(const ExportBatch&) = delete;
  ExportBatch& operator=(const ExportBatch&) = delete;
  ~ExportBatch() { finish(); }

  // Copies |srcPath| to |name| in the log copy app's directory; a source
  // that could not be passed on is kept and not remembered.
  void copy(const char* srcPath, const char* name);
  // Makes the copies durable, hands them over, checks each, looks up the
  // holders and removes the free sources whose copies passed.
  void finish();

 private:
  std::optional<CopySession> session_;
  // Each source passed on: its CopiedSource, then its path and terminator.
  platform::GrowBuffer sources_;
  size_t count_ = 0;
};
