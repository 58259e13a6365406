/*
 * Reduces a run's result list to its one-to-one subset when the options ask for it, and later
 * writes the summary from that subset; both steps share one test, so they agree on whether the
 * list was already reduced.
 */
#include "engine/comparison.h"

#include <vector>

#include "align/assemble.h"
#include "output/formats.h"
#include "output/summary.h"
#include "postproc/one_to_one.h"

namespace {

bool list_is_one_to_one(const run_options& o) { return o.one_to_one != 0 || o.display == kDisplayVcf; }

}  // namespace

// True with -y alone too, although the result list then stays whole.
bool wants_one_to_one_set(const run_options& o) { return list_is_one_to_one(o) || o.summary_name != nullptr; }

void apply_one_to_one(const result_context& ctx, MA_list* result, comparison_notes* notes) {
  if (list_is_one_to_one(ctx.opt)) *notes = keep_one_to_one(ctx, result);
}

void write_comparison_summary(const result_context& ctx, run_sinks* sinks, const MA* head) {
  if (sinks->summary == nullptr) return;
  const run_options& o = ctx.opt;
  std::vector<const MA*> set;
  // The new pieces go when the summary is written, or when its writer fails.
  struct owned_pieces {
    one_to_one_set set;
    ~owned_pieces() {
      for (MA* m : set.pieces) free_alignment(m);
    }
  } owned;
  one_to_one_set& found = owned.set;
  result_context with_notes = ctx;
  if (list_is_one_to_one(o)) {
    // A second search here would see only the subset, so its notes would miss the whole result.
    for (const MA* a = head; a; a = a->next) set.push_back(a);
  } else {
    found = find_one_to_one(ctx, head);
    set.assign(found.kept.begin(), found.kept.end());
    // Points into owned, which outlives the summarize() call below.
    with_notes.notes = &found.notes;
  }
  FILE* f = sinks->summary;
  sinks->summary = nullptr;  // closed by the writer, even on its error path
  write_summary(ctx, f, o.summary_name, summarize(with_notes, set));
}
