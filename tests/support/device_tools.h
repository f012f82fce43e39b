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
//                device path as the name from column 81.
//   df           the text given to set_df() (nothing until then).
//   chown        appends its argv to dev/chown.log (see chown_calls()); as
//                root, after chown_as(), it also applies the call to the
//                mapped paths with the given numeric owner, keeping the
//                caller's flags (so a missing -h follows a link).
//   cat          the host cat on the mapped paths.
//
// The *_line helpers format single lines of the same layouts, with their
// newline, for parser tables and for fixed tool output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/sandbox.h"

namespace testing_support {

class DeviceTools {
 public:
  explicit DeviceTools(const Sandbox& dev);

  // Owner and group that `ls -al` shows for |device_path|.
  void set_owner(const std::string& device_path, const std::string& owner) const;
  // What df prints.
  void set_df(const std::string& text) const;
  // Makes chown apply its calls (as root) with this numeric owner.
  void chown_as(uid_t uid, gid_t gid) const;
  // The argv (without "chown") of every chown run so far, in order.
  std::vector<std::vector<std::string>> chown_calls() const;

 private:
  const Sandbox& dev_;
};

// A df line: |name| left-aligned in 20 columns, two blanks, then Size, Used
// and Free (texts such as "1.5G", right-aligned in 7 columns, so "1023.9M"
// fills them) separated by three blanks, then the block size.
std::string df_line(const std::string& name, const std::string& size, const std::string& used,
                    const std::string& free);
// An lsof line: |command| in columns 0 to 7, |pid| right-aligned in columns
// 9 to 14, |name| from column 81.
std::string lsof_line(pid_t pid, const std::string& name, const std::string& command = "logcat");
// The same with the pid column given as text (cut or padded to 6 columns).
std::string lsof_line_text(const std::string& pid_column, const std::string& name);
// An ls -al line: the mode (10 columns), a blank, |owner| left-aligned in 8
// columns from column 11, a blank, the group, the size, a date, |name|.
std::string ls_al_line(const std::string& owner, const std::string& name,
                       const std::string& mode = "drwxrwx--x");

}  // namespace testing_support
