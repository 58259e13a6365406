// The avx2 kernel set: the banded programme on 8 lanes (kernels_vector.inc); the other kernels
// are the scalar ones.
#include "align/kernel_set.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#define KV_LANES 8
#define KV_SET_FUNCTION avx2_kernel_set
#define KV_SET_NAME "avx2"
#include "align/kernels_vector.inc"
#undef KV_SET_NAME
#undef KV_SET_FUNCTION
#undef KV_LANES
#else
const kernel_set* avx2_kernel_set() { return nullptr; }
#endif
