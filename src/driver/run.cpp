/*
 * Takes a command line through a whole run: defaults are set, options parsed and published in the
 * shared globals, the outputs opened, and one of four modes run. Only after the mode returns is
 * the dot plot closed and the output files committed, so a run that throws leaves the commit
 * undone. The caller then turns the error into text and an exit status, and the shared state can
 * be put back to its defaults.
 */
#include "driver/run.h"

#include <cstdio>
#include <memory>

#include "core/messages.h"
#include "core/output_files.h"
#include "core/params.h"
#include "driver/cmdline.h"
#include "driver/comparison.h"
#include "driver/driver.h"
#include "driver/workflow.h"
#include "scoring/matrix.h"
#include "seeds/search_context.h"
#include "seeds/seed_patterns.h"
#include "sequence/alphabet.h"

int report_error(const drav_error& e) {
  if (e.status() != 0) discard_output_files();  // the targets keep what they held
  // The exchange reads and clears the flag in one step, so an open line of dots gets its newline
  // once.
  if (e.closes_line() && gv_line_open.exchange(0) == 1) std::fputc('\n', stderr);
  std::fputs(e.text().c_str(), stderr);
  std::fflush(nullptr);
  return e.status();
}

void reset_run_state() {
  discard_output_files();
  if (gv_output != nullptr && gv_output != stdout) std::fclose(gv_output);
  if (gv_dotplot != nullptr) std::fclose(gv_dotplot);
  if (gv_summary != nullptr) std::fclose(gv_summary);
  set_default_params();
  g_derived.seeds = default_seed_set();
  g_search_shared.second_keys.clear();
  g_search_shared.growth_warned = false;
  gv_line_open = 0;
}

namespace {

// Each branch returns, so the refusals stand before the mode they guard: -u together with -U or -Y
// must be caught before run_merge.
int run(const run_options& o, const run_hooks& hooks) {
  if ((o.merge_list || o.shard) && wants_one_to_one_set(o))
    print_error("--one-to-one, --summary and -d vcf need one run on the whole inputs: they "
                "cannot be combined with -Y or -u");
  if (o.merge_list) {
    if (o.stats_only || o.shard) print_error("-u cannot be combined with -U or -Y");
    return run_merge(o);
  }
  if (o.stats_only) return run_stats_only(o);
  if (o.shard) check_shard_options(o);
  return run_driver(o, hooks.results);
}

}  // namespace

int drav_main(int argc, char** argv, const run_hooks& hooks) {
  set_default_params();
  g_derived.seeds = default_seed_set();
  const auto parsed = std::make_unique<run_options>();
  parse_command_line(argc, argv, parsed.get());
  const run_options& options = *parsed;
  g_options = options;  // transitional: the subsystems that still read g_options
  g_sinks = open_run_outputs(options);  // transitional: the writers take their streams there
  if (hooks.output != nullptr && options.output_name == nullptr) g_sinks.output = hooks.output;
  const int status = run(options, hooks);
  // A run that ended well replaces its -o and -D targets (a plot never drawn stays empty).
  if (g_sinks.dotplot != nullptr) {
    // fclose ends the stream even when it fails, so the shared pointer is dropped first and
    // nothing can close it again. A failed close means buffered plot data was lost, and it ends
    // the run before the commit.
    FILE* f = g_sinks.dotplot;
    g_sinks.dotplot = nullptr;
    if (std::fclose(f) != 0) print_error("Can't write dot plot file \"%s\"", options.dotplot_name);
  }
  if (const char* failed = commit_output_files())
    print_error("Can't write output file \"%s\"", failed);
  return status;
}
