#include "seeds/hit_growth.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/feature.h"
#include "core/messages.h"
#include "seeds/key_index.h"
#include "seeds/seed_patterns.h"

namespace {

constexpr double kFactor = 20;  // related texts give a few times more hits than random ones
constexpr double kFloor = 1e7;  // below this the run is short whatever the reason

std::atomic<bool> g_warned{false};
// A strand thread runs one scan. Its count of hits when the scan was first heard of: the
// strand's record keeps counting over the chunks of the first file, and a scan that replays its
// hits may start at a later step than 0.
thread_local bool t_started = false;
thread_local long long t_scan_start = 0;
thread_local long long t_scanned = 0;  // positions of B scanned, as far as the scan told

void check(long long positions, feature* f) {
  const long long hits = static_cast<unsigned>(f->single_hit);  // the count wraps past 2^31
  if (positions <= 0 || g_warned.load(std::memory_order_relaxed)) return;
  if (!hits_far_beyond(hits - t_scan_start, f->chunk_length, positions)) return;
  if (g_warned.exchange(true)) return;
  print_warning("the seeds hit far more often than in random sequences of these sizes (%lld hits "
                "over %lld positions): repeats are likely, and the run may be very long; -R "
                "(--mask-repeats) masks them before seeding",
                hits - t_scan_start, positions);
}

}  // namespace

double expected_hits(long long lenA, long long positions) {
  double per_window = 0;
  for (int i = 0; i < gp_motif_count; ++i) {
    seed_key_plan plan;
    make_key_plan(gp_motif[i], static_cast<int>(std::strlen(gp_motif[i])), &plan);
    per_window += static_cast<double>(lenA) * std::ldexp(1.0, -plan.bitweight);
  }
  return per_window * static_cast<double>(positions);
}

bool hits_far_beyond(long long hits, long long lenA, long long positions) {
  return static_cast<double>(hits) > kFloor &&
         static_cast<double>(hits) > kFactor * expected_hits(lenA, positions);
}

void note_hit_growth(int p, feature* f) {
  if (p == 0 || !t_started) {
    t_started = true;
    t_scan_start = static_cast<unsigned>(f->single_hit);
    t_scanned = p;
    return;
  }
  t_scanned = p;
  check(p, f);
}

void note_scan_end(int length, feature* f) {
  if (t_started) check(std::max<long long>(t_scanned, length), f);
}
