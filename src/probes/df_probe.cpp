// df_probe.cpp - sizes of the private log partition and of /data from df.
#include "probes/df_probe.h"

#include <string.h>

#include "platform/bounded.h"
#include "platform/line_reader.h"
#include "platform/wait_status.h"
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

// Keeps |line| as one fgets of it into |szBuf| leaves it.
void keep_line(std::string_view line, char (&szBuf)[platform::kOutputLineSize]) {
  std::string_view read = fgets_view(line, sizeof(szBuf));
  memcpy(szBuf, read.data(), read.size());
  szBuf[read.size()] = '\0';
}

// The size in |field| of a kept line, logged with the number as it stands,
// the result and the unit letter.
template <typename Log>
std::optional<int> size_of(bool has, const char* szBuf, DfField field, Log log) {
  if (!has) return std::nullopt;
  DfReading r = parse_df_line(szBuf, field);
  log(NumberText(r).c_str(), r.mb.value_or(0), r.unit);
  return r.mb;
}

void log_total_size(const char* ret, int size, char unit) {
  platform::logE("getLoggerPartitionTotalSize ret=%s, size=%d  szBuf[28]=%c\n", ret, size, unit);
}

// Both free sizes share this text.
void log_free_size(const char* ret, int size, char unit) {
  platform::logE("getLoggerPartitionFreeSize ret=%s, size=%d, szBuf[28]=%c\n", ret, size, unit);
}

}  // namespace

void DfSnapshot::retake() {
  DfSnapshot& s = *this;
  s.hasLogger_ = s.hasData_ = false;
  const char* const argv[] = {platform::kToolDf, nullptr};
  platform::Command df = platform::spawn_tool(argv);
  if (!df) {
    platform::log_tool_failure("DfSnapshot", "df", nullptr, -1, false);
    return;
  }
  LineReader lines(df.fd());
  // Only the first line of each mount counts; one line may name both.
  while (!(s.hasLogger_ && s.hasData_)) {
    std::optional<std::string_view> line = lines.next();
    if (!line) break;
    if (!s.hasLogger_ && line_contains(*line, kLoggerMount)) {
      keep_line(*line, s.logger_);
      s.hasLogger_ = true;
    }
    if (!s.hasData_ && line_contains(*line, kDataMount)) {
      keep_line(*line, s.data_);
      s.hasData_ = true;
    }
  }
  // A df that ended early is said so; its sizes then read as unknown.  With
  // both lines read, how it ends does not matter.
  if (!(s.hasLogger_ && s.hasData_))
    platform::log_tool_failure("DfSnapshot", "df", nullptr, df.close(), !lines.clean_end());
}

std::optional<int> DfSnapshot::loggerTotal() const {
  return size_of(hasLogger_, logger_, DfField::Size, log_total_size);
}

std::optional<int> DfSnapshot::loggerFree() const {
  return size_of(hasLogger_, logger_, DfField::Free, log_free_size);
}

std::optional<int> DfSnapshot::dataFree() const {
  return size_of(hasData_, data_, DfField::Free, log_free_size);
}

bool DfSnapshot::knowsLoggerTotal() const {
  return hasLogger_ && parse_df_line(logger_, DfField::Size).mb.has_value();
}

std::optional<int64_t> DfSnapshot::loggerUsedKiB() const {
  if (!hasLogger_) return std::nullopt;
  return parse_df_line(logger_, DfField::Used).kib;
}

namespace {

enum class Probe { LoggerTotal, LoggerFree, DataFree };

// One body for the three probes: one snapshot's room on the stack (and
// its guard) in the binary, not three.
std::optional<int> probe(Probe which) {
  DfSnapshot df = DfSnapshot::take();
  switch (which) {
    case Probe::LoggerTotal:
      return df.loggerTotal();
    case Probe::LoggerFree:
      return df.loggerFree();
    case Probe::DataFree:
      break;
  }
  return df.dataFree();
}

}  // namespace

std::optional<int> probeLoggerPartitionTotalSize() { return probe(Probe::LoggerTotal); }
std::optional<int> probeLoggerPartitionFreeSize() { return probe(Probe::LoggerFree); }
std::optional<int> probeDataPartitionFreeSize() { return probe(Probe::DataFree); }

int getLoggerPartitionTotalSize() { return probeLoggerPartitionTotalSize().value_or(0); }
int getLoggerPartitionFreeSize() { return probeLoggerPartitionFreeSize().value_or(0); }
int getDataPartitionFreeSize() { return probeDataPartitionFreeSize().value_or(0); }
