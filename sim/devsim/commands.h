// commands.h - the subcommands of privlog-devsim.
#pragma once

#include <string>
#include <vector>

namespace devsim {

// Each takes the arguments after the subcommand and returns the exit status.
int create_main(const std::vector<std::string>& args);
int boot_main(const std::vector<std::string>& args);
int request_main(const std::vector<std::string>& args);
int logcat_main(const std::vector<std::string>& args);
int status_main(const std::vector<std::string>& args);
int plot_main(const std::vector<std::string>& args);

// The capture service of |kind| (kernel, main, private) in device |root|.
int run_service(const std::string& kind, const std::string& root);
// The logcat of a box's /system/bin: a capture service's writer, run by
// logger_capture.sh with the example services' arguments.
int logcat_writer_main(const std::vector<std::string>& args);

// The device root of a DIR argument, absolute; "" when DIR is no folder.
std::string absolute_dir(const std::string& dir);
// Where the built privlog, toolbox and devsim live (next to this binary).
std::string bin_dir();

}  // namespace devsim
