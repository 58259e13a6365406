#include "driver/run.h"

#include "driver/params.h"

int drav_main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  set_default_params();
  return 0;
}
