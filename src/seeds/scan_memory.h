// The memory a strand's scan takes, known before it starts: for the check that a run fits.
#pragma once

#include <cstdint>

#include "seeds/hit_scan.h"

struct scan_bytes {
  std::uint64_t allocated;  // all of it
  std::uint64_t written;    // the part written whatever the hits (the per-diagonal arrays are
                            // written only where hits fall)
};

// What one strand's scan holds at its peak for a first text of lenA letters: the key tables
// and lists of every pattern, the counts of the one being filed and the per-diagonal arrays.
// The tuples and alignments come on top; they depend on the hits.
scan_bytes scan_table_bytes(const scan_setup& s, long long lenA);
