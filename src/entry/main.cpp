// privlog - private log capture on the /logger partition.
//
// privlog           serve one request the controller app posted
// privlog private   boot time: decide whether capture runs, and watch it
#include "entry/dispatch.h"

int main(int argc, char** argv) { return privlog_main(argc, argv); }
