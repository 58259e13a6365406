// The seed set: up to 32 spaced seed patterns over '#' (exact), '@' (transition) and '-' (joker),
// ordered by ascending span; written while the command line is read, read-only afterwards.
#pragma once

#include <cstdint>

#include "driver/params.h"

extern char* gp_motif[kMaxSeeds];          // normalised patterns
extern int gp_motif_count;                 // patterns in use, 1..32
extern int gp_motif_bitweight[kMaxSeeds];  // 2 bits per '#', 1 per '@'
extern int gp_motif_span[kMaxSeeds];       // letters covered by one window
extern int gp_motif_span_min;              // span of entry 0
extern int gp_motif_span_max;              // span of the last entry

// Installs the default set "###-#@-##@##", "###--#-#--#-###" (normalised and measured).
void install_default_motifs();
