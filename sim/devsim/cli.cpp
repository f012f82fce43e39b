// cli.cpp - the device argument, help texts and the boot lock of devsim.
#include "devsim/cli.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/box.h"
#include "common/device_root.h"
#include "common/safe_path.h"
#include "common/settings.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"

namespace devsim {

namespace {

// Answers what the subcommands ask before they do their work: the help text, the checked path of
// the device they were given, and whether a boot of it is running. Help is put together from the
// kCommands table and the option texts. A device folder must pass the trust check before it is
// probed for a device's files. BootLock::take and booted_by share one lock file, where the flock
// tells whether a boot runs and the pid written inside tells which process it is.
struct CommandHelp {
  const char* name;
  const char* synopsis;
  const char* what;
};

// The general help lists the commands in this order. A name here must match the one options_of
// compares with, or its options are left out of the help without any error.
constexpr CommandHelp kCommands[] = {
    {"create", "create DIR [--logger-mb N] [--data-free-mb N] [--rate-kbps N] [--no-logcopy] [--first-boot]\n"
               "                      [--tools toybox|toolbox] [--fs ext4|f2fs]",
     "lays out a new device in DIR (missing or empty; its parent must exist)"},
    {"boot", "boot DIR [--real] [--time-scale X] [--seconds S]",
     "runs the device's init in the foreground: privlog's boot run, the capture services, one status line"},
    {"request", "request DIR flag-on|flag-off|export|get-flag|free-size|stop|total-size|WORD",
     "posts one request as the controller app does, runs privlog and shows the reply"},
    {"logcat", "logcat DIR [--readable] [--last N]", "prints the device's Android log"},
    {"status", "status DIR",
     "the partition, capture files, services, properties, what privlog did in all boots and in the last"},
    {"plot", "plot DIR FILE.svg", "draws the last boot as an SVG picture: use over device time and privlog's work"},
};

// The defaults shown come from a default-constructed Settings, so they follow that struct when it
// changes. Each line ends in a newline, which one_help relies on to indent it. Commands without
// options give an empty string.
std::string options_of(const std::string& cmd) {
  const sim::Settings d;
  if (cmd == "create") {
    return "  --logger-mb N      size of the log partition /logger in MB, at least 1 (default " +
           std::to_string(d.logger_mb) + ")\n" +
           "  --data-free-mb N   free space on /data in MB (default " + std::to_string(d.data_free_mb) + ")\n" +
           "  --rate-kbps N      what each capture service writes, KB per device second (default " +
           std::to_string(d.rate_kbps) + ")\n" +
           "  --no-logcopy       no log copy app on the device (default: installed)\n"
           "  --first-boot       the device boots for the first time: no /data/system.notfirstrun\n"
           "                     (default: it has booted before)\n"
           "  --tools T          the tools privlog runs in a box: toybox (a current device's) or\n"
           "                     toolbox (the simulator's, in the older formats) (default toolbox;\n"
           "                     toybox needs boot --real)\n"
           "  --fs F             the partition's file system in a box: ext4 or f2fs (default ext4)\n";
  }
  if (cmd == "boot") {
    return "  --time-scale X     how long device time takes: privlog's pauses last X times as long\n"
           "                     and capture writes as fast; 0 < X <= 1, smaller is faster\n"
           "                     (default 1: real time; 0.01 makes 1 device hour = 36 s)\n"
           "  --seconds S        stop after S seconds of wall-clock time (default: run until Ctrl-C)\n"
           "  --real             boot in a box (root only): private mounts and pids, /logger a\n"
           "                     loop-mounted image of the partition's size, privlog and capture\n"
           "                     as privlog.rc and the example services name their users; all of\n"
           "                     it gone when the boot ends (default: the folder device)\n";
  }
  if (cmd == "request") {
    return "  WORD               a request word as a number, 0 to 0xffffffff (0x01 flag on, 0x02 flag off,\n"
           "                     0x04 stop, 0x08 export, 0x10 flag reply, 0x20 free size, 0x40 total size)\n";
  }
  if (cmd == "logcat") {
    return "  --readable         each entry with its time of day and its escapes undone, long lines\n"
           "                     broken at blanks (default: the log's own lines)\n"
           "  --last N           only the last N entries (default: all)\n";
  }
  return "";
}

// With alone set this is the full answer for one command, starting with "usage: "; otherwise it is
// an entry of the general list, indented by two blanks.
std::string one_help(const CommandHelp& c, bool alone) {
  std::string out = std::string(alone ? "usage: " : "  ") + "privlog-devsim " + c.synopsis + "\n";
  out += std::string(alone ? "" : "  ") + c.what + "\n";
  std::string opts = options_of(c.name);
  if (!alone) {
    // Indented under its command.
    std::string shifted;
    // Copies line by line with two blanks in front, so an option indented by two ends up at four.
    // Text after the last newline would be dropped.
    for (size_t start = 0, nl; (nl = opts.find('\n', start)) != std::string::npos; start = nl + 1)
      shifted += "  " + opts.substr(start, nl + 1 - start);
    opts = shifted;
  }
  return out + opts;
}

}  // namespace

// A device is a folder with a regular settings file and a privlog that the calling user may
// execute. An empty root is turned down before a path is built from it.
bool is_device(const std::string& root) {
  struct stat st;
  return !root.empty() && stat(sim::to_host(root, sim::kSettingsFile).c_str(), &st) == 0 &&
         S_ISREG(st.st_mode) && access(sim::to_host(root, "/system/bin/privlog").c_str(), X_OK) == 0;
}

// Returns the absolute path, or an empty string once the reason is on stderr, so a caller only has
// to test for empty and stop.
std::string device_root(const char* cmd, const std::string& dir) {
  std::string root = absolute_dir(dir);
  // Before anything in it is read: root takes nothing from a folder that
  // someone else could have written.
  std::string distrust = sim::untrusted_device(root);
  if (!distrust.empty()) {
    fprintf(stderr, "%s: refusing %s as root: %s\n", cmd, dir.c_str(), distrust.c_str());
    return "";
  }
  if (is_device(root)) return root;
  fprintf(stderr, "%s: not a device: %s (privlog-devsim create makes one)\n", cmd, dir.c_str());
  return "";
}

// Looks at every argument, so a help flag counts wherever it stands, even after other options.
bool wants_help(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") return true;
  }
  return false;
}

// An empty cmd gives the whole list; an unknown one gives an empty string, which lets the caller
// tell that there is no such command.
std::string help_text(const std::string& cmd) {
  if (cmd.empty()) {
    std::string out = "privlog-devsim: a simulated device to watch privlog at work (host only)\n\n";
    for (const CommandHelp& c : kCommands) out += one_help(c, false) + "\n";
    return out + "privlog-devsim COMMAND --help shows one command.\n";
  }
  for (const CommandHelp& c : kCommands) {
    if (cmd == c.name) return one_help(c, true);
  }
  return "";
}

// The lock lasts as long as fd_ stays open. The kernel drops it when the process ends, however it
// ends, so a leftover lock file does not block the next boot.
bool BootLock::take(const std::string& root) {
  // Close-on-exec: a service that outlives a killed boot must not keep it.
  fd_ = sim::open_under(root, sim::kBootLockFile, O_RDWR | O_CREAT, 0644);
  if (!fd_) return false;
  // Does not wait: a second boot fails at once and learns the holder's pid through booted_by.
  // holder_ can still be 0 if the other boot let go in between.
  if (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    holder_ = booted_by(root);
    fd_ = sim::Fd();
    return false;
  }
  std::string pid = std::to_string(getpid()) + "\n";
  // Emptied first, so that nothing of a longer, older pid stays behind the new one. A reader that
  // comes between the two calls finds no text and gets -1 from booted_by.
  bool ok = ftruncate(fd_.get(), 0) == 0 &&
            pwrite(fd_.get(), pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
  return ok;
}

// Gives 0 when no boot holds the device, the holder's pid when it can be read, and -1 when the
// lock is held but the pid is not there yet. Callers must therefore test for nonzero, not for
// greater than zero.
pid_t booted_by(const std::string& root) {
  sim::Fd fd = sim::open_under(root, sim::kBootLockFile, O_RDONLY);
  // A shared lock is granted only while nobody holds the exclusive one, so getting it means that
  // no boot runs. It goes away again when fd closes on return.
  if (!fd || flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return 0;
  // Held: the holder wrote its pid (or is about to; -1 says "a boot").
  std::string text;
  sim::read_fd(fd.get(), &text);
  // atoi stops at the newline and gives 0 for empty text, which the next line turns into -1.
  pid_t pid = static_cast<pid_t>(atoi(text.c_str()));
  return pid > 0 ? pid : -1;
}

}  // namespace devsim
