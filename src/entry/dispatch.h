// dispatch.h - one run of privlog: the mode from the command line, and one
// pending request of the controller app.
#pragma once

// The whole program; always returns 1, the process's exit status.
int privlog_main(int argc, char** argv);
// Serves the first set bit of the request word, then clears the word;
// privlog_main calls it once the partition was found.
void handlerOps();
