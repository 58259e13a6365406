/*
 * Carries one run from its argument list to its exit status. drav_main parses the options, opens
 * the outputs and hands the shared records to run, which picks the merge, the statistics alone or
 * the full comparison; only after a normal return are the named outputs put in place. Failures
 * travel as thrown drav_error objects, past a guard that closes the open streams, to a caller that
 * can pass them to report_error.
 */
#include "engine/run.h"

#include <cstdio>
#include <memory>

#include "core/messages.h"
#include "core/output_files.h"
#include "engine/cmdline.h"
#include "engine/comparison.h"
#include "engine/driver.h"
#include "engine/run_records.h"
#include "engine/workflow.h"
#include "scoring/matrix.h"
#include "seeds/seed_patterns.h"
#include "sequence/alphabet.h"

int report_error(const drav_error& e, progress_line* progress) {
  if (e.closes_line() && progress != nullptr) progress->close();
  std::fputs(e.text().c_str(), stderr);
  std::fflush(nullptr);
  return e.status();
}

namespace {

// The run's streams that a failed run leaves open are closed when it ends (the caller's own
// stream stays the caller's).
class open_streams {
 public:
  open_streams(run_sinks& sinks, FILE* callers) : sinks_(sinks), callers_(callers) {}
  open_streams(const open_streams&) = delete;
  open_streams& operator=(const open_streams&) = delete;
  // Works through a reference, so it sees a stream that drav_main has already closed and set to
  // null. Standard output and the caller's stream are left open.
  ~open_streams() {
    if (sinks_.output != nullptr && sinks_.output != stdout && sinks_.output != callers_) std::fclose(sinks_.output);
    if (sinks_.dotplot != nullptr) std::fclose(sinks_.dotplot);
    if (sinks_.summary != nullptr) std::fclose(sinks_.summary);
    sinks_ = run_sinks{};
  }

 private:
  run_sinks& sinks_;
  FILE* callers_;
};

int run(run_records& records, const run_hooks& hooks) {
  const run_options& o = records.options;
  if ((o.merge_list || o.shard) && wants_one_to_one_set(o))
    print_error("--one-to-one, --summary and -d vcf need one run on the whole inputs: they "
                "cannot be combined with -Y or -u");
  // Tested before stats_only, so that -u together with -U is refused rather than one of them being
  // ignored.
  if (o.merge_list) {
    if (o.stats_only || o.shard) print_error("-u cannot be combined with -U or -Y");
    return run_merge(o, records.sinks);
  }
  if (o.stats_only) return run_stats_only(o, records.derived.seeds, records.sinks);
  if (o.shard) check_shard_options(o);
  return run_driver(records, hooks.results, hooks.first);
}

}  // namespace

int drav_main(int argc, char** argv, const run_hooks& hooks) {
  const auto records = std::make_unique<run_records>();  // off the stack: 32 KB of file names
  progress_line own_line;
  records->progress = hooks.progress != nullptr ? hooks.progress : &own_line;
  // Set before parsing, as the parser works on these same options.
  records->options.first_read = hooks.first != nullptr;
  parse_command_line(argc, argv, &records->options);
  const run_options& options = records->options;
  // Later steps read the seeds from derived, where -p auto can replace them.
  records->derived.seeds = options.seeds;
  run_sinks& sinks = records->sinks;
  sinks = open_run_outputs(options, &records->files);
  if (hooks.output != nullptr && options.output_name == nullptr) sinks.output = hooks.output;
  const open_streams streams(sinks, hooks.output);
  const int status = run(*records, hooks);
  // A run that ended well replaces its -o and -D targets (a plot never drawn stays empty).
  if (sinks.dotplot != nullptr) {
    FILE* f = sinks.dotplot;
    // Cleared before fclose, so that the guard cannot close it a second time if the error below is
    // thrown. The result is checked because buffered data may fail to reach the disk only now.
    sinks.dotplot = nullptr;
    if (std::fclose(f) != 0) print_error("Can't write dot plot file \"%s\"", options.dotplot_name);
  }
  // Comes after the plot is closed, so that its file is complete when it replaces the target.
  if (const char* failed = records->files.commit())
    print_error("Can't write output file \"%s\"", failed);
  return status;
}
