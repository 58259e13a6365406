// The avx2 kernel set: the banded programme on 8 lanes (kernels_vector.inc); the other kernels
// are the scalar ones.
#include "align/kernel_set.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#define KV_LANES 8
#include "align/kernels_vector.inc"
#undef KV_LANES

const kernel_set* avx2_kernel_set() {
  static const kernel_set set{"avx2",
                              ungapped_score_kernel,
                              hop_extend_right_kernel,
                              hop_extend_left_kernel,
                              vector_band_extend_right,
                              vector_band_extend_left,
                              vector_band_bridge};
  return &set;
}
#else
const kernel_set* avx2_kernel_set() { return nullptr; }
#endif
