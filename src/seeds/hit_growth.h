// The warning that a scan's hits grow far beyond what texts of its sizes give: repeats, whose
// hits grow with the square of their copies, are then likely to make the run very long.
#pragma once

#include <cstdint>

struct feature;
struct search_context;
struct seed_set;

// Hits that random texts give over `positions` windows of B against a first text of lenA
// letters, with the seed patterns of seeds.
double expected_hits(const seed_set& seeds, long long lenA, long long positions);

// Whether `hits` over `positions` is far beyond that (twenty times, and many).
bool hits_far_beyond(const seed_set& seeds, long long hits, long long lenA, long long positions);

// Called by the scan every 32768 positions of B (p = 0 starts a scan; in a chunked scan p counts
// from the start of the whole second text): warns once per run (run.shared's flag, none without
// it), naming -R. The scan's own counts live in f (growth_*).
void note_hit_growth(const search_context& run, int p, feature* f);
// The same at the end of a scan (or of a chunk) of `length` positions.
void note_scan_end(const search_context& run, int length, feature* f);
