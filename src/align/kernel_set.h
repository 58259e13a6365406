// The extension kernels of one instruction set as a table of function pointers, each with the
// signature and the results of the *_kernel function of align/kernels.h. The scalar set is
// the reference; the SSE4.1 and AVX2 sets (built only on x86) give the same results. The run
// uses one set, chosen once by the CPU's features (core/cpu_features.h).
#pragma once

#include <cstdint>
#include <vector>

#include "align/kernels.h"

struct cpu_feature_bits;

struct kernel_set {
  const char* name;  // "scalar", "sse4.1" or "avx2"
  int (*ungapped_score)(const int* const* M, const std::uint8_t* text1, int p1,
                        const std::uint8_t* text2, int p2, int length);
  void (*hop_extend_right)(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                           const std::uint8_t* text2, int p2, int n2, int xdrop, int* best,
                           int* end1, int* end2);
  void (*hop_extend_left)(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                          const std::uint8_t* text2, int p2, int n2, int xdrop, int* best,
                          int* begin1, int* begin2);
  void (*band_extend_right)(const kernel_costs& c, band_work w, const std::uint8_t* text1,
                            int p1, int n1, const std::uint8_t* text2, int p2, int n2,
                            int xdrop, int* best, int* end1, int* end2);
  void (*band_extend_left)(const kernel_costs& c, band_work w, const std::uint8_t* text1,
                           int p1, int n1, const std::uint8_t* text2, int p2, int n2,
                           int xdrop, int* best, int* begin1, int* begin2);
  int (*band_bridge)(const kernel_costs& c, band_work w, const std::uint8_t* text1, int p1,
                     int L1, const std::uint8_t* text2, int p2, int L2, int floor);
};

const kernel_set& scalar_kernel_set();
const kernel_set* sse41_kernel_set();  // nullptr where not built
const kernel_set* avx2_kernel_set();   // nullptr where not built

// The sets this build has and the features allow, scalar first, best last.
std::vector<const kernel_set*> usable_kernel_sets(const cpu_feature_bits& f);

// The best usable set for cpu_features(), chosen on the first call and then fixed for the
// process (a cache that runs on any thread read).
const kernel_set& active_kernels();
