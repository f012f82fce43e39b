// ops.h - the request bits of the controller app's request word.
#pragma once

#include <stdint.h>

enum : int32_t {
  OPS_FLAG_ON = 0x01,
  OPS_FLAG_OFF = 0x02,
  OPS_STOP_CAPTURE = 0x04,
  OPS_EXPORT_LOGS = 0x08,
  OPS_GET_FLAG = 0x10,
  OPS_GET_FREE_SIZE = 0x20,
  OPS_GET_TOTAL_SIZE = 0x40,
};
