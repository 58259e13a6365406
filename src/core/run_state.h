// Run-level data that the scoring set-up still reads and leaves here: the one or two sequence
// stores while it runs, and the expected trinucleotide pair frequencies it computes (the run
// copies them into its index).
#pragma once

#include <cstdint>

#include "sequence/store.h"

extern sequence_store* g_store1;        // first (indexed) file
extern sequence_store* g_store2;        // second (scanned) file; == g_store1 with one file
extern double g_tri_pair_freq[64][64];  // expected trinucleotide pair frequencies
