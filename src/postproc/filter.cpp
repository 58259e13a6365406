/*
 * Low-complexity alignments are removed from a strand's list by the entropy of their count tables.
 * For each alignment the score is checked first, then MA_stats refills the tables held in the
 * feature, and the measures taken from them are stored in the alignment. Those tables are scratch
 * space shared by all calls on one feature, so such calls must not overlap.
 */
#include "postproc/filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "align/assemble.h"
#include "core/params.h"
#include "core/run_state.h"
#include "output/reconstruct.h"

namespace {

constexpr double kLn2 = 0.6931471805599453;

}  // namespace

// Shannon entropy in bits: 0 for an empty table or a single used entry, 2 for four equal counts,
// at most 6 for 64 equal ones. Zero counts are skipped because their logarithm is not finite.
double table_entropy(const int counts[64]) {
  double total = 0;
  for (int i = 0; i < 64; i++) total += counts[i];
  if (total == 0) return 0.0;
  double sum = 0;
  for (int i = 0; i < 64; i++) {
    if (counts[i] == 0) continue;
    double p = counts[i] / total;
    sum += p * (std::log(p) / kLn2);
  }
  return -sum;
}

// A diagonal cell weighs its observed share, any other cell its entry in freq, where the count
// only decides whether the cell takes part. Two equal diagonal counts alone give 2 * 0.5 * -1 =
// -1.
double pair_information(const int* const* counts, const double freq[64][64]) {
  double total = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) total += counts[i][j];
  if (total == 0) return 0.0;
  double sum = 0;
  for (int i = 0; i < 64; i++) {
    for (int j = 0; j < 64; j++) {
      if (counts[i][j] == 0) continue;
      double g = i == j ? counts[i][j] / total : freq[i][j];
      if (g > 0) sum += g * (std::log(g) / kLn2);  // g log g tends to 0: an absent pair adds 0
    }
  }
  return sum;
}

filter_params current_filter_params() { return filter_params{gv_entropy_min, g_derived.tri_pair_freq}; }

int filter_alignment(feature* f, MA* a, const std::uint8_t* text1, const std::uint8_t* text2) {
  return filter_alignment_with(f, current_filter_params(), a, text1, text2);
}

int filter_alignment_with(feature* f, const filter_params& par, MA* a, const std::uint8_t* text1,
                          const std::uint8_t* text2) {
  // A score equal to the minimum is rejected too, before the alignment's statistics are touched.
  if (a->score <= f->min_score) return 1;

  std::memset(a->stats, 0, sizeof a->stats);
  std::memset(f->tri_count1, 0, sizeof f->tri_count1);
  std::memset(f->tri_count2, 0, sizeof f->tri_count2);
  std::memset(f->tri_count_match, 0, sizeof f->tri_count_match);
  for (int i = 0; i < 64; i++) std::memset(f->tri_pair_count[i], 0, 64 * sizeof(int));

  MA_stats(text1, text2, 0, a, f, 1);

  // The lowest value decides, so one repetitive table is enough to reject the alignment.
  double h = std::min({static_cast<double>(a->entropy), table_entropy(f->tri_count1),
                       table_entropy(f->tri_count2), table_entropy(f->tri_count_match)});
  a->entropy = static_cast<float>(h);
  a->mutual_info = static_cast<float>(pair_information(f->tri_pair_count, par.tri_pair_freq));
  // An entropy equal to the minimum passes.
  return par.entropy_min > a->entropy ? 1 : 0;
}

int filter_alignments(feature* f, const std::uint8_t* text1, const std::uint8_t* text2_base,
                      const int* chunkstart2) {
  return filter_alignments_with(f, current_filter_params(), text1, text2_base, chunkstart2);
}

int filter_alignments_with(feature* f, const filter_params& par, const std::uint8_t* text1,
                           const std::uint8_t* text2_base, const int* chunkstart2) {
  MA* head = nullptr;
  MA* last = nullptr;
  for (MA* a = f->alignments.head; a;) {
    // Read before the alignment may be freed.
    MA* next = a->next;
    if (filter_alignment_with(f, par, a, text1, text2_base + chunkstart2[a->chunk2])) {
      free_alignment(a);
    } else {
      if (last)
        last->next = a;
      else
        head = a;
      last = a;
    }
    a = next;
  }
  // The last survivor may still point to a freed alignment. If none survived, head and tail both
  // become null.
  if (last) last->next = nullptr;
  f->alignments.head = head;
  f->alignments.tail = last;
  return 0;
}
