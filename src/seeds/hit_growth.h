// The warning that a scan's hits grow far beyond what texts of its sizes give: repeats, whose
// hits grow with the square of their copies, are then likely to make the run very long.
#pragma once

#include <cstdint>

struct feature;

// Hits that random texts give over `positions` windows of B against a first text of lenA
// letters, with the run's seed patterns.
double expected_hits(long long lenA, long long positions);

// Whether `hits` over `positions` is far beyond that (twenty times, and many).
bool hits_far_beyond(long long hits, long long lenA, long long positions);

// Called by the scan every 32768 positions of B (p = 0 starts a scan; in a chunked scan p counts
// from the start of the whole second text): warns once per process, naming -R.
void note_hit_growth(int p, feature* f);
// The same at the end of a scan (or of a chunk) of `length` positions.
void note_scan_end(int length, feature* f);
