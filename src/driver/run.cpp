#include "driver/run.h"

#include <cstdio>

#include "core/messages.h"
#include "core/params.h"
#include "driver/cmdline.h"
#include "driver/comparison.h"
#include "driver/driver.h"
#include "driver/workflow.h"
#include "output/writer.h"
#include "scoring/matrix.h"
#include "seeds/second_keys.h"
#include "seeds/seed_patterns.h"
#include "sequence/alphabet.h"

int report_error(const drav_error& e) {
  if (e.closes_line() && gv_line_open.exchange(0) == 1) std::fputc('\n', stderr);
  std::fputs(e.text().c_str(), stderr);
  std::fflush(nullptr);
  return e.status();
}

void reset_run_state() {
  out_discard();
  if (gv_output != nullptr && gv_output != stdout) std::fclose(gv_output);
  if (gv_dotplot != nullptr) std::fclose(gv_dotplot);
  set_default_params();
  install_default_motifs();
  init_matrix();
  reset_code_masked();
  release_second_indexes();
  gv_line_open = 0;
}

int drav_main(int argc, char** argv) {
  set_default_params();
  install_default_motifs();
  init_matrix();
  parse_command_line(argc, argv);
  if ((gv_merge_list || gv_shard) && wants_one_to_one_set())
    print_error("--one-to-one, --summary and -d vcf need one run on the whole inputs: they "
                "cannot be combined with -Y or -u");
  if (gv_merge_list) {
    if (gv_stats_only || gv_shard) print_error("-u cannot be combined with -U or -Y");
    return run_merge();
  }
  if (gv_stats_only) return run_stats_only();
  if (gv_shard) check_shard_options();
  return run_driver();
}
