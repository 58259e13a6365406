// The sse4.1 kernel set: the banded programme on 4 lanes (kernels_vector.inc); the other kernels
// are the scalar ones.
#include "align/kernel_set.h"

#if defined(__SSE4_1__)
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#define KV_LANES 4
#define KV_SET_FUNCTION sse41_kernel_set
#define KV_SET_NAME "sse4.1"
#include "align/kernels_vector.inc"
#undef KV_SET_NAME
#undef KV_SET_FUNCTION
#undef KV_LANES
#else
const kernel_set* sse41_kernel_set() { return nullptr; }
#endif
