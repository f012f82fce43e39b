// df_probe.cpp - sizes of the private log partition and of /data from df.
#include "probes/df_probe.h"

#include <string.h>

#include "platform/bounded.h"
#include "platform/line_reader.h"
#include "platform/platform.h"
#include "probes/df_line.h"

namespace {

// The lines of df that name each partition.
constexpr char kLoggerMount[] = "/logger";
constexpr char kDataMount[] = "/data";

// The number as it stands in the line, for the log line only.
class NumberText {
 public:
  explicit NumberText(const DfReading& r) {
    platform::bformat(text_, "%.*s", static_cast<int>(r.text.size()), r.text.data());
  }
  const char* c_str() const { return text_; }

 private:
  char text_[32] = {};
};

// The first line of df that holds |mount|, as one fgets of it reads;
// false when there is none or df could not be started.  Only the first
// matching mount counts.
bool first_line(const char* mount, char (&szBuf)[platform::kOutputLineSize]) {
  const char* const argv[] = {platform::kToolDf, nullptr};
  platform::Command df = platform::spawn_tool(argv);
  if (!df) return false;
  LineReader lines(df.stream());
  while (std::optional<std::string_view> line = lines.next()) {
    if (!line_contains(*line, mount)) continue;
    std::string_view read = fgets_view(*line, sizeof(szBuf));
    memcpy(szBuf, read.data(), read.size());
    return true;
  }
  return false;
}

// Reads the first df line of |mount| and its size in |field|, and logs the
// number as it stands, the result and the unit letter.
template <typename Log>
std::optional<int> probe(const char* mount, DfField field, Log log,
                         std::optional<int64_t>* usedKiB = nullptr) {
  char szBuf[platform::kOutputLineSize] = {};
  if (usedKiB) *usedKiB = std::nullopt;
  if (!first_line(mount, szBuf)) return std::nullopt;
  DfReading r = parse_df_line(szBuf, field);
  log(NumberText(r).c_str(), r.mb.value_or(0), r.unit);
  if (usedKiB) *usedKiB = parse_df_line(szBuf, DfField::Used).kib;
  return r.mb;
}

// Both free-size probes share this text.
void log_free_size(const char* ret, int size, char unit) {
  platform::logE("getLoggerPartitionFreeSize ret=%s, size=%d, szBuf[28]=%c\n", ret, size, unit);
}

}  // namespace

std::optional<int> probeLoggerPartitionTotalSize() {
  return probe(kLoggerMount, DfField::Size, [](const char* ret, int size, char unit) {
    platform::logE("getLoggerPartitionTotalSize ret=%s, size=%d  szBuf[28]=%c\n", ret, size, unit);
  });
}

std::optional<int> probeLoggerPartitionFreeSize() {
  return probe(kLoggerMount, DfField::Free, log_free_size);
}

std::optional<int> probeLoggerPartitionFreeSize(std::optional<int64_t>* usedKiB) {
  return probe(kLoggerMount, DfField::Free, log_free_size, usedKiB);
}

std::optional<int> probeDataPartitionFreeSize() {
  return probe(kDataMount, DfField::Free, log_free_size);
}

int getLoggerPartitionTotalSize() { return probeLoggerPartitionTotalSize().value_or(0); }
int getLoggerPartitionFreeSize() { return probeLoggerPartitionFreeSize().value_or(0); }
int getDataPartitionFreeSize() { return probeDataPartitionFreeSize().value_or(0); }
