// jobs.h - the jobs the crash suite breaks: the export request and the
// boot's reclamation with archive copies, each on a device whose partition
// and /data are ext4 images (the folder device) or in a box; what each
// device holds before the job, and the checks after a point and after the
// rerun.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crash/tracer.h"

namespace crash {

enum class JobKind { kExport, kReclaim };
const char* job_name(JobKind k);

// A capture file as it was before the job.
struct CaptureFile {
  std::string name;
  int64_t size = 0;
  uint64_t hash = 0;
  bool held = false;  // a process holds it open all along
};

// What a device holds before the job.
struct Layout {
  JobKind kind;
  std::vector<CaptureFile> files;
};
// |holders|: whether some files are held open by processes of the suite
// (a box has no such processes: its only holders are its capture services).
Layout layout_of(JobKind kind, bool holders = true);

// The bytes of a capture file of the layout: the same for the same name.
std::string capture_bytes(const CaptureFile& f);
uint64_t hash_bytes(const std::string& bytes);

// A device's paths as this process sees them: the folder device's root,
// or a running box's /proc/PID/root.
struct DeviceView {
  std::string root;
  std::string logger() const { return root + "/logger/"; }
  std::string log_copy() const { return root + "/data/data/com.kestronvel.logcopyservice/"; }
  std::string ops() const { return root + "/data/data/com.kestronvel.loggerservice/log_ops.txt"; }
  std::string device_log() const { return root + "/dev/log/main"; }
};

// Every capture file of the layout whole on the partition or whole and the
// app's in the log copy app's directory; no held file gone; no copy under a
// capture name that differs from its source.  What is wrong, one a line.
std::vector<std::string> check_kept(const DeviceView& dev, const Layout& layout);
// After the rerun: the work done and no temporary copy left.
std::vector<std::string> check_finished(const DeviceView& dev, const Layout& layout);

// The messages of the device log, unescaped.
std::vector<std::string> log_messages(const std::string& device_log);
// The messages not in |baseline|: what a faulted run logged of its own.
std::vector<std::string> new_messages(const std::vector<std::string>& messages,
                                      const std::vector<std::string>& baseline);
// Whether one of |messages| not in |baseline| names the fault at |hit|.
bool fault_logged(const Hit& hit, Fault f, const std::vector<std::string>& messages,
                  const std::vector<std::string>& baseline);
// What the job left of the layout's files: their names and sizes on the
// partition and in the log copy app's directory, any temporary, and the
// request word.  A fault after which it is
// the fault-free run's, with no message of its own, changed nothing.
std::string state_signature(const DeviceView& dev, const Layout& layout);

}  // namespace crash
