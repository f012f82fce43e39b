// main.cpp - privlog-toolbox, a multi-call binary like a device toolbox.
//
// Linked into a device's system/bin as ls, lsof, df, chown and cat; each
// maps device paths through $PRIVLOG_ROOT and prints the device formats.
#include <stdio.h>
#include <string.h>

#include "common/device_root.h"
#include "common/init_sync.h"
#include "common/settings.h"
#include "toolbox/tools.h"

namespace {

struct Tool {
  const char* name;
  int (*run)(int, char**, const std::string&);
};
constexpr Tool kTools[] = {{"ls", toolbox::ls_main},
                           {"lsof", toolbox::lsof_main},
                           {"df", toolbox::df_main},
                           {"chown", toolbox::chown_main},
                           {"cat", toolbox::cat_main}};

const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 1) return 1;
  const char* name = base_name(argv[0]);
  // Called by its own name: the tool is the first argument.
  if (strcmp(name, "privlog-toolbox") == 0) {
    if (argc < 2) {
      fprintf(stderr, "usage: privlog-toolbox ls|lsof|df|chown|cat [ARG...]\n");
      return 1;
    }
    --argc;
    ++argv;
    name = base_name(argv[0]);
  }
  for (const Tool& t : kTools) {
    if (strcmp(name, t.name) != 0) continue;
    std::string root = sim::device_root();
    // What the tool shows is the device after init acted on the control
    // properties written so far, unless the device plays a late init.
    if (sim::load_settings(root).init_start_delay_ms == 0) sim::wait_for_init(root);
    return t.run(argc, argv, root);
  }
  fprintf(stderr, "privlog-toolbox: unknown tool %s\n", name);
  return 1;
}
