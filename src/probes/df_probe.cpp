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

}  // namespace

std::optional<int> probeLoggerPartitionTotalSize() {
  char szBuf[platform::kOutputLineSize] = {};
  if (!first_line(kLoggerDf, szBuf)) return std::nullopt;
  DfReading r = parse_df_line(szBuf, kDfTotalColumn);
  platform::logE("getLoggerPartitionTotalSize ret=%s, size=%d  szBuf[28]=%c\n",
                 NumberText(r).c_str(), r.mb.value_or(0), r.unit);
  return r.mb;
}

std::optional<int> probeLoggerPartitionFreeSize() {
  char szBuf[platform::kOutputLineSize] = {};
  if (!first_line(kLoggerDf, szBuf)) return std::nullopt;
  DfReading r = parse_df_line(szBuf, kDfFreeColumn);
  platform::logE("getLoggerPartitionFreeSize ret=%s, size=%d, szBuf[28]=%c\n",
                 NumberText(r).c_str(), r.mb.value_or(0), r.unit);
  return r.mb;
}

std::optional<int> probeDataPartitionFreeSize() {
  char szBuf[platform::kOutputLineSize] = {};
  if (!first_line(kDataDf, szBuf)) return std::nullopt;
  DfReading r = parse_df_line(szBuf, kDfFreeColumn);
  // Shares the text of the partition's free-size probe.
  platform::logE("getLoggerPartitionFreeSize ret=%s, size=%d, szBuf[28]=%c\n",
                 NumberText(r).c_str(), r.mb.value_or(0), r.unit);
  return r.mb;
}

int getLoggerPartitionTotalSize() { return probeLoggerPartitionTotalSize().value_or(0); }
int getLoggerPartitionFreeSize() { return probeLoggerPartitionFreeSize().value_or(0); }
int getDataPartitionFreeSize() { return probeDataPartitionFreeSize().value_or(0); }
