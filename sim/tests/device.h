// device.h - a simulated device in a temporary folder, for the tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace simtest {

struct Outcome {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out, err;
};
// Runs argv with extra environment entries, waits, captures the output.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

std::string bin(const std::string& name);  // build/bin/NAME
std::string slurp(const std::string& path);
std::vector<std::string> lines(const std::string& text);
void spit(const std::string& path, const std::string& bytes);
int64_t file_size(const std::string& path);  // -1 when missing
std::vector<std::string> list_dir(const std::string& path);  // sorted, no dot names

// A device made by privlog-devsim create in a fresh temporary folder,
// removed with everything in it on destruction.
class Device {
 public:
  explicit Device(const std::vector<std::string>& create_options = {});
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  const std::string& root() const { return root_; }
  std::string path(const std::string& device_path) const { return root_ + device_path; }
  // A tool of the device's system/bin run in the device.
  Outcome tool(const std::vector<std::string>& argv) const;
  Outcome devsim(const std::vector<std::string>& args) const;
  std::vector<std::string> capture_files() const;  // in byte order
  std::vector<std::string> log_messages() const;
  std::vector<std::string> property_log() const;
  std::vector<std::string> events() const;

 private:
  std::string parent_, root_;
};

// privlog-devsim boot running in the background until stopped.
class Boot {
 public:
  Boot(const Device& dev, double time_scale);
  ~Boot();
  Boot(const Boot&) = delete;
  Boot& operator=(const Boot&) = delete;
  // SIGTERM, then waits; the exit status.
  int stop();
  // |sig| (SIGKILL: a boot that crashed), then waits.
  void end_with(int sig);
  bool running();
  const std::string& output();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string out_path_, out_;
};

// Polls |cond| every few milliseconds for up to |seconds|.
bool wait_until(const std::function<bool()>& cond, double seconds);

}  // namespace simtest
