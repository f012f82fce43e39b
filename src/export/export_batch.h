// export_batch.h - exported capture files between their copies and the
// one lsof run that decides which of their sources go.
#pragma once

#include <cstddef>

#include "files/copy.h"
#include "files/hand_over.h"
#include "platform/grow_buffer.h"
#include "platform/platform.h"
#include "probes/holders.h"

// Copies sources into the log copy app's directory one by one, then, for
// all of them at once: makes the copies' names durable, hands the copies
// over (one chown per argument list the system takes), asks lsof once who
// holds the sources, and removes each source nobody holds that is still
// the file copied.  The tools' cost is therefore per export, not per file.
class ExportBatch {
 public:
  ExportBatch() = default;
  ExportBatch(const ExportBatch&) = delete;
  ExportBatch& operator=(const ExportBatch&) = delete;
  ~ExportBatch() { finish(); }

  // Copies |srcPath| to |desPath| (in the log copy app's directory, named
  // |name|); a source whose copy failed is kept and not remembered.
  void copy(const char* srcPath, const char* desPath, const char* name);
  // Hands over, looks up the holders and removes the free sources.
  void finish();

 private:
  platform::UniqueFd dir_;
  HandOver handOver_;
  // False once a hand-over of this batch failed: its sources are all kept.
  bool handedOver_ = true;
  // Each copied source: its CopiedSource, then its path and terminator.
  platform::GrowBuffer sources_;
  size_t count_ = 0;
};
