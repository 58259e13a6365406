/*
 * Compares the hits a scan has counted with the number expected by chance, and warns when they run
 * far ahead. note_hit_growth sets the baseline on its first call and tests on later ones;
 * note_scan_end tests once more for the positions after the last periodic call.
 */
#include "seeds/hit_growth.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/derived_values.h"
#include "core/feature.h"
#include "core/messages.h"
#include "core/progress.h"
#include "seeds/key_index.h"
#include "seeds/search_context.h"

namespace {

constexpr double kFactor = 20;  // related texts give a few times more hits than random ones
constexpr double kFloor = 1e7;  // below this the run is short whatever the reason

void check(const search_context& run, long long positions, feature* f) {
  const long long hits = static_cast<unsigned>(f->counters.single_hit);  // the count wraps past 2^31
  if (positions <= 0 || run.shared == nullptr) return;
  std::atomic<bool>& warned = run.shared->growth_warned;
  if (warned.load(std::memory_order_relaxed)) return;
  if (!hits_far_beyond(run.derived.seeds, hits - f->growth_start, f->chunk_length, positions)) return;
  // Several threads may pass the load above together; the exchange lets just one of them print.
  if (warned.exchange(true)) return;
  print_warning_on(f->progress != nullptr ? f->progress->line : nullptr,
                   "the seeds hit far more often than in random sequences of these sizes (%lld hits "
                "over %lld positions): repeats are likely, and the run may be very long; -R "
                "(--mask-repeats) masks them before seeding",
                hits - f->growth_start, positions);
}

}  // namespace

// With lenA = 1048576 and one pattern of bitweight 22, a window expects 2^20 / 2^22 = 0.25 hits,
// so 4000000 positions expect 1000000.
double expected_hits(const seed_set& seeds, long long lenA, long long positions) {
  double per_window = 0;
  for (int i = 0; i < seeds.count; ++i) {
    seed_key_plan plan;
    make_key_plan(seeds.pattern[i], static_cast<int>(std::strlen(seeds.pattern[i])), &plan);
    per_window += static_cast<double>(lenA) * std::ldexp(1.0, -plan.bitweight);
  }
  return per_window * static_cast<double>(positions);
}

bool hits_far_beyond(const seed_set& seeds, long long hits, long long lenA, long long positions) {
  return static_cast<double>(hits) > kFloor &&
         static_cast<double>(hits) > kFactor * expected_hits(seeds, lenA, positions);
}

// The baseline keeps hits already counted on this record out of the scan's total.
void note_hit_growth(const search_context& run, int p, feature* f) {
  if (p == 0 || !f->growth_started) {
    f->growth_started = true;
    f->growth_start = static_cast<unsigned>(f->counters.single_hit);
    f->growth_scanned = p;
    return;
  }
  f->growth_scanned = p;
  check(run, p, f);
}

// In a chunked scan length covers the chunk alone, while growth_scanned counts from the text's
// start: 5000 against 98304 keeps 98304.
void note_scan_end(const search_context& run, int length, feature* f) {
  if (f->growth_started) check(run, std::max<long long>(f->growth_scanned, length), f);
}
