// df_probe.cpp - sizes of the private log partition and of /data from df.
#include "probes/df_probe.h"

#include "platform/bounded.h"
#include "platform/platform.h"
#include "probes/df_line.h"

namespace {

constexpr char kLoggerDf[] = "df | grep /logger";
constexpr char kDataDf[] = "df | grep /data";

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

// The first line of |command|'s output; false when it printed nothing or
// could not be started.  Only the first matching mount counts.
bool first_line(const char* command, char (&szBuf)[platform::kOutputLineSize]) {
  platform::Command df = platform::popen(command);
  return df && df.gets(szBuf, sizeof(szBuf)) != nullptr;
}

// Reads the first line of |command| and its size in |field|, and logs the
// number as it stands, the result and the unit letter.
template <typename Log>
std::optional<int> probe(const char* command, DfField field, Log log) {
  char szBuf[platform::kOutputLineSize] = {};
  if (!first_line(command, szBuf)) return std::nullopt;
  DfReading r = parse_df_line(szBuf, field);
  log(NumberText(r).c_str(), r.mb.value_or(0), r.unit);
  return r.mb;
}

// Both free-size probes share this text.
void log_free_size(const char* ret, int size, char unit) {
  platform::logE("getLoggerPartitionFreeSize ret=%s, size=%d, szBuf[28]=%c\n", ret, size, unit);
}

}  // namespace

std::optional<int> probeLoggerPartitionTotalSize() {
  return probe(kLoggerDf, DfField::Size, [](const char* ret, int size, char unit) {
    platform::logE("getLoggerPartitionTotalSize ret=%s, size=%d  szBuf[28]=%c\n", ret, size, unit);
  });
}

std::optional<int> probeLoggerPartitionFreeSize() {
  return probe(kLoggerDf, DfField::Free, log_free_size);
}

std::optional<int> probeDataPartitionFreeSize() {
  return probe(kDataDf, DfField::Free, log_free_size);
}

int getLoggerPartitionTotalSize() { return probeLoggerPartitionTotalSize().value_or(0); }
int getLoggerPartitionFreeSize() { return probeLoggerPartitionFreeSize().value_or(0); }
int getDataPartitionFreeSize() { return probeDataPartitionFreeSize().value_or(0); }
