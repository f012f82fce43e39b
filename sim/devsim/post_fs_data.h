// post_fs_data.h - what a box's init does on post-fs-data: the commands of
// privlog.rc that concern the log partition.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace devsim {

// Carries out, as root in the box, the "on post-fs-data" commands of
// |rc_text| that name /logger or a path under it: mkdir, chown, chmod and
// restorecon (a no-op: the box has no labels).  Paths are walked without
// following a link at any step, and owners and modes are set on
// descriptors, so a link planted on the partition's seed moves nothing
// outside it.  One line per command, its outcome, for the events.
std::vector<std::string> run_post_fs_data(std::string_view rc_text);

}  // namespace devsim
