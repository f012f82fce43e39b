// main.cpp - privlog-devsim, a simulated device for privlog.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devsim/cli.h"
#include "devsim/commands.h"
#include "devsim/exec_as.h"

namespace devsim {

// Picks a subcommand from the command line and hands the remaining arguments to that command's
// entry point, whose return value becomes the exit status. The name the program was started under
// is checked first, then help, then the commands; a missing or unknown command gives 2. The path
// helpers return "" when the path cannot be resolved.
std::string absolute_dir(const std::string& dir) {
  char buf[PATH_MAX];
  if (!realpath(dir.c_str(), buf)) return "";
  return buf;
}

std::string bin_dir() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the length it returns.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "";
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

}  // namespace devsim

namespace {

void usage() { fputs(devsim::help_text("").c_str(), stderr); }

}  // namespace

int main(int argc, char** argv) {
  // Started as a box's /system/bin/logcat.
  const char* base = argc > 0 ? strrchr(argv[0], '/') : nullptr;
  // Tested before the argument count, so a bare logcat reaches its writer instead of the usage
  // text.
  if (argc > 0 && strcmp(base ? base + 1 : argv[0], "logcat") == 0)
    return devsim::logcat_writer_main(std::vector<std::string>(argv + 1, argv + argc));
  if (argc < 2) {
    usage();
    return 2;
  }
  std::string cmd = argv[1];
  std::vector<std::string> args = devsim::split_option_values({argv + 2, argv + argc});
  if (cmd == "-h" || cmd == "--help") {
    fputs(devsim::help_text("").c_str(), stdout);
    return 0;
  }
  // A command without a help text falls through, so an unknown one still ends in the error below.
  if (devsim::wants_help(args) && !devsim::help_text(cmd).empty()) {
    fputs(devsim::help_text(cmd).c_str(), stdout);
    return 0;
  }
  if (cmd == "create") return devsim::create_main(args);
  if (cmd == "boot") return devsim::boot_main(args);
  if (cmd == "request") return devsim::request_main(args);
  if (cmd == "logcat") return devsim::logcat_main(args);
  if (cmd == "status") return devsim::status_main(args);
  if (cmd == "plot") return devsim::plot_main(args);
  // How a box's init starts a service as its rc names it.
  if (cmd == "exec-as") return devsim::exec_as_main(args);
  // How init runs a capture service: service KIND DIR.
  if (cmd == "service" && args.size() == 2) {
    std::string root = devsim::absolute_dir(args[1]);
    return root.empty() ? 1 : devsim::run_service(args[0], root);
  }
  fprintf(stderr, "privlog-devsim: unknown command %s (privlog-devsim --help lists them)\n", cmd.c_str());
  return 2;
}
