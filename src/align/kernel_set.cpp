/*
 * Lists the kernel tables this CPU can run, scalar first, and fixes the last one as the process's
 * choice.
 */
#include "align/kernel_set.h"

#include "core/cpu_features.h"

const kernel_set& scalar_kernel_set() {
  // Entries are positional, and the left and right variants share a signature, so a swap would
  // still compile.
  static const kernel_set set{"scalar",
                              ungapped_score_kernel,
                              hop_extend_right_kernel,
                              hop_extend_left_kernel,
                              band_extend_right_kernel,
                              band_extend_left_kernel,
                              band_bridge_kernel};
  return set;
}

std::vector<const kernel_set*> usable_kernel_sets(const cpu_feature_bits& f) {
  std::vector<const kernel_set*> sets{&scalar_kernel_set()};
  // Order matters: active_kernels takes the last entry, and the scalar one keeps the list from
  // being empty.
  if (f.sse41 && sse41_kernel_set() != nullptr) sets.push_back(sse41_kernel_set());
  if (f.avx2 && avx2_kernel_set() != nullptr) sets.push_back(avx2_kernel_set());
  return sets;
}

const kernel_set& active_kernels() {
  static const kernel_set& set = *usable_kernel_sets(cpu_features()).back();
  return set;
}
