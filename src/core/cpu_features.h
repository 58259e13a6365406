// The instruction sets the vector kernels may use: what the CPU offers and the OS saves on a
// context switch (OSXSAVE and XCR0 for the 256-bit registers), minus what the environment
// variable DRAV_DISABLE_CPU_FEATURES names (a comma-separated list of "avx2" and "sse4.1", so
// that tests and benchmarks can force a lower kernel set on one machine). Disabling sse4.1
// disables avx2 too. An unknown name ends the run with an error.
#pragma once

#include <string>

struct cpu_feature_bits {
  bool sse41 = false;  // SSE4.1
  bool avx2 = false;   // AVX2, with the OS saving the ymm registers
};

// What this CPU and OS support (no environment).
cpu_feature_bits probe_cpu();

// Clears the features named in list; false with the offending name in *bad on an unknown one.
bool disable_cpu_features(cpu_feature_bits* f, const std::string& list, std::string* bad);

// probe_cpu() minus DRAV_DISABLE_CPU_FEATURES, computed on the first call: the process's one
// cache of it, immutable once made (a first call that ends with the error leaves none, and the
// next call tries again), read by runs on any thread.
const cpu_feature_bits& cpu_features();
