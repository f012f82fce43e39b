// file.h - owners for the simulator's stdio streams and descriptors: the
// same owners the command uses.
#pragma once

#include "platform/unique.h"

namespace sim {

using File = platform::UniqueFile;
using Fd = platform::UniqueFd;

}  // namespace sim
