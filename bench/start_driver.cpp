// start_driver.cpp - privlog-start: one start of capture and nothing else
// (the free-space loop before the services, then their start), built and
// linked as privlog is, so a start is measured as a whole process.
#include "capture/service.h"

int main() {
  start_save_log_to_private_service();
  return 1;
}
