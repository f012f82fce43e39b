// box.h - privlog-devsim boot --real: the device in a box.
#pragma once

#include <string>
#include <vector>

namespace devsim {

// Boots the device at |root| in a private mount and pid namespace whose
// root has the device's paths on real file systems; the exit status.
// Its pids start past |pid_base| (0: from 1).
int boot_in_box(const std::string& root, double scale, double seconds, long pid_base);

// Why the device at |root| cannot boot in a box here (no namespaces or
// file system, no device toybox to build); "" when it can.
std::string box_refusal(const std::string& root);

// Runs the rest of this process inside the running box of |root| (its
// mounts and, for the processes it starts, its pids); false when the
// device runs in no box.
bool enter_box(const std::string& root);

// Where the simulator's own programs show in a box (not on PATH).
constexpr char kBoxSimBin[] = "/system/sim";

// The command line that runs |service| of the project's privlog.rc (never
// the device folder's copy, which is only data) in a box as the rc says
// (user, groups, capabilities); empty, and |error| says why, when the rc
// has no such service, names what the device lacks, or would run it as
// root or from outside the system partitions.
std::vector<std::string> rc_service_argv(const std::string& service, std::string* error);

}  // namespace devsim
