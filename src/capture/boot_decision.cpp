// boot_decision.cpp - not built yet.
#include "capture/boot_decision.h"

void handlerPrivateLog() {}
