// tools.h - the tools of the device toolbox, one function each.
#pragma once

#include <string>

namespace toolbox {

// Each takes the tool's own arguments (argv[0] is the tool name) and the
// device root, and returns the exit status.
int ls_main(int argc, char** argv, const std::string& root);
int lsof_main(int argc, char** argv, const std::string& root);
int df_main(int argc, char** argv, const std::string& root);
int chown_main(int argc, char** argv, const std::string& root);
int cat_main(int argc, char** argv, const std::string& root);

}  // namespace toolbox
