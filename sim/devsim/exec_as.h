// exec_as.h - how a box's init starts a service as its rc names it: the
// user, the groups and exactly the capabilities, ambient so that what the
// service runs gets them too.
#pragma once

#include <string>
#include <vector>

#include "common/rc_services.h"

namespace devsim {

// The argv that runs |argv| as |id| through "privlog-devsim exec-as".
std::vector<std::string> exec_as_argv(const std::string& devsim, const sim::Identity& id,
                                      const std::vector<std::string>& argv);

// exec-as UID GIDS CAPS PATH [ARG...]: takes the identity and execs PATH;
// returns only on failure.
int exec_as_main(const std::vector<std::string>& args);

}  // namespace devsim
