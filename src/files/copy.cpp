// copy.cpp - not built yet.
#include "files/copy.h"

bool copyFile(const char*, const char*) { return false; }
void getLogCopyServiceUserIdName() {}
