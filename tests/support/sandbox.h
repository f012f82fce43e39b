// sandbox.h - a temporary device root for black-box runs of privlog.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The apps' users: run as root, a Sandbox gives each app its directory
// (and what a test writes there), as a phone does.
constexpr uid_t kControllerAppUid = 10054;
constexpr uid_t kLogCopyAppUid = 10055;

// Lays out a device root: system/bin with the host's sh and grep, the
// partition folder logger/, the two apps' data directories (their apps'
// when run as root) and dev/.
// Everything is removed again on destruction.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return root_; }
  // Host path of a device path ("/logger/flag" -> ROOT/logger/flag).
  std::string path(const std::string& device_path) const;

  void write_file(const std::string& device_path, const std::string& bytes) const;
  std::string read_file(const std::string& device_path) const;
  bool exists(const std::string& device_path) const;
  void write_int(const std::string& device_path, int32_t value) const;
  std::optional<int32_t> read_int(const std::string& device_path) const;
  void make_dir(const std::string& device_path) const;
  void remove_all(const std::string& device_path) const;
  void symlink(const std::string& target, const std::string& device_path) const;

  // A stand-in tool: ROOT/system/bin/NAME running the given sh script body.
  void tool(const std::string& name, const std::string& body) const;
  // A tool that prints |text| exactly.
  void tool_prints(const std::string& name, const std::string& text) const;

  void set_property(const std::string& key, const std::string& value) const;
  // The value file of a property; nothing when unset.
  std::optional<std::string> property(const std::string& key) const;
  // The lines of dev/properties.log, without their newlines.
  std::vector<std::string> property_log() const;
  // The messages of dev/log/main, unescaped (so "\n" is a newline again).
  std::vector<std::string> log_messages() const;

  struct Result {
    int status = -1;  // exit status, or -1 when killed or not started
    std::string out, err;
  };
  // Runs the built privlog with |args| in this device, waits for it.
  Result run(const std::vector<std::string>& args = {},
             const std::vector<std::pair<std::string, std::string>>& env = {}) const;
  // Runs any program with PRIVLOG_ROOT set, waits for it.
  Result run_program(const std::vector<std::string>& argv,
                     const std::vector<std::pair<std::string, std::string>>& env = {}) const;

 private:
  std::string root_;
};

// A process that holds a file open until destroyed (a stand-in for a
// capture service).  The file is created when missing.
class Holder {
 public:
  explicit Holder(const std::string& host_path);
  ~Holder();
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  pid_t pid() const { return pid_; }
  bool alive() const;
  void stop();

 private:
  pid_t pid_ = -1;
};

// Points this process's own platform calls at |dev| while it lives, for
// tests that call the library directly.
class ScopedRoot {
 public:
  explicit ScopedRoot(const Sandbox& dev);
  ~ScopedRoot();
  ScopedRoot(const ScopedRoot&) = delete;
  ScopedRoot& operator=(const ScopedRoot&) = delete;
};

// True once the host has no process |pid| (reaped or gone).
bool process_gone(pid_t pid);

}  // namespace testing_support
