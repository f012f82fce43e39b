// device_tools.h - stand-ins for the device's ls, lsof, df, chown and cat.
//
// DeviceTools installs shell scripts into a Sandbox's system/bin that print
// what the device's tools print, in the device's fixed columns, for the
// files under the sandbox root:
//
//   ls DIR       the entry names of DIR, one a line, in byte order, without
//                dot files (so without . and ..).
//   ls -al DIR   . and .. and every entry: the 10-character mode, a blank,
//                the owner left-aligned in 8 columns from column 11, a blank,
//                the group, the size, a date and the name.  The owner (and
//                group) is "root" unless set_owner() names another.
//   lsof         a header line, then one line per open descriptor of any
//                running process that points under the sandbox root: the
//                command, the pid right-aligned in columns 9 to 14, and the
//                device path as the name from column 81.  set_lsof() makes
//                it print the device's own layout, whose columns widen
//                with a command longer than 9 or a pid longer than 5
//                (the test binary's command has 15 characters), or the
//                header alone, as a policy that hides the services does.
//   df           the text given to set_df() (nothing until then).
//   chown        appends its argv to dev/chown.log (see chown_calls()); as
//                root, after chown_as(), it also applies the call to the
//                mapped paths with the given numeric owner, keeping the
//                caller's flags (so a missing -h follows a link).
//   cat          the host cat on the mapped paths.
//
// device_lines.h formats single lines of the same layouts.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/device_lines.h"
#include "support/sandbox.h"

namespace testing_support {

enum class LsofLayout { kColumns, kDevice, kBlind };

class DeviceTools {
 public:
  explicit DeviceTools(const Sandbox& dev);

  // Owner and group that `ls -al` shows for |device_path|.
  void set_owner(const std::string& device_path, const std::string& owner) const;
  // What df prints.
  void set_df(const std::string& text) const;
  // How lsof prints (kColumns until set).
  void set_lsof(LsofLayout layout) const;
  // Makes chown apply its calls (as root) with this numeric owner.
  void chown_as(uid_t uid, gid_t gid) const;
  // The argv (without "chown") of every chown run so far, in order.
  std::vector<std::vector<std::string>> chown_calls() const;
  // Counts the runs of |tool| from now on (runs() reads the count).
  void count_runs(const std::string& tool) const;
  size_t runs(const std::string& tool) const;

 private:
  const Sandbox& dev_;
};

}  // namespace testing_support
