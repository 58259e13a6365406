#include "driver/run.h"

#include <cstdio>

#include "core/messages.h"
#include "core/output_files.h"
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
  if (e.status() != 0) discard_output_files();  // the targets keep what they held
  if (e.closes_line() && gv_line_open.exchange(0) == 1) std::fputc('\n', stderr);
  std::fputs(e.text().c_str(), stderr);
  std::fflush(nullptr);
  return e.status();
}

void reset_run_state() {
  out_discard();
  discard_output_files();
  if (gv_output != nullptr && gv_output != stdout) std::fclose(gv_output);
  if (gv_dotplot != nullptr) std::fclose(gv_dotplot);
  if (gv_summary != nullptr) std::fclose(gv_summary);
  set_default_params();
  install_default_motifs();
  release_second_indexes();
  gv_line_open = 0;
}

namespace {

int run(int argc, char** argv) {
  set_default_params();
  install_default_motifs();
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

}  // namespace

int drav_main(int argc, char** argv) {
  const int status = run(argc, argv);
  // A run that ended well replaces its -o and -D targets (a plot never drawn stays empty).
  if (gv_dotplot != nullptr) {
    FILE* f = gv_dotplot;
    gv_dotplot = nullptr;
    if (std::fclose(f) != 0) print_error("Can't write dot plot file \"%s\"", gv_dotplot_name);
  }
  if (const char* failed = commit_output_files())
    print_error("Can't write output file \"%s\"", failed);
  return status;
}
