#include "driver/run.h"

#include "core/params.h"
#include "driver/cmdline.h"
#include "driver/driver.h"
#include "scoring/matrix.h"
#include "seeds/seed_patterns.h"

int drav_main(int argc, char** argv) {
  set_default_params();
  install_default_motifs();
  init_matrix();
  parse_command_line(argc, argv);
  return run_driver();
}
