/*
 * Builds the vector feature bits in two steps: CPUID and the saved register state give the raw
 * set, then an environment list clears bits from it. The list can only take away, never add. The
 * result sits in a function-local static, whose initialisation the language makes safe for threads
 * arriving together.
 */
#include "core/cpu_features.h"

#include <cstdint>
#include <cstdlib>

#include "core/messages.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

cpu_feature_bits probe_cpu() {
  cpu_feature_bits f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return f;
  const unsigned highest = a;
  if (highest < 1) return f;
  __cpuid(1, a, b, c, d);
  f.sse41 = (c & bit_SSE4_1) != 0;
  const bool osxsave = (c & bit_OSXSAVE) != 0;
  const bool avx = (c & bit_AVX) != 0;
  // xgetbv is an illegal instruction unless OSXSAVE is set, and leaf 7 may be read only if the
  // highest leaf reaches it, so both are tested first.
  if (highest >= 7 && osxsave && avx) {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    const bool ymm_saved = (lo & 0x6) == 0x6;  // XMM and YMM state
    __cpuid_count(7, 0, a, b, c, d);
    f.avx2 = ymm_saved && (b & bit_AVX2) != 0 && f.sse41;
  }
#endif
  return f;
}

bool disable_cpu_features(cpu_feature_bits* f, const std::string& list, std::string* bad) {
  std::size_t at = 0;
  // at may equal the size, so an empty list or trailing comma gives an empty name, which is passed
  // over: "avx2," reads avx2 at 0, nothing at 5, and stops at 6.
  while (at <= list.size()) {
    std::size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(at, end - at);
    if (name == "avx2") {
      f->avx2 = false;
    } else if (name == "sse4.1") {
      f->sse41 = false;
      f->avx2 = false;
    } else if (!name.empty()) {
      *bad = name;
      return false;
    }
    at = end + 1;
  }
  return true;
}

const cpu_feature_bits& cpu_features() {
  static const cpu_feature_bits features = [] {
    cpu_feature_bits f = probe_cpu();
    if (const char* list = std::getenv("DRAV_DISABLE_CPU_FEATURES")) {
      std::string bad;
      if (!disable_cpu_features(&f, list, &bad))
        print_error("DRAV_DISABLE_CPU_FEATURES: unknown feature %s (known: avx2, sse4.1)",
                    bad.c_str());
    }
    return f;
  }();
  return features;
}
