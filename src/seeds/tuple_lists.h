// Pipelined hand-over of the scan's tuple lists to the assembly: every 32768 scan positions a
// sub-thread of the strand assembles the lists the scan has left more than gv_lag behind; at
// the end of a scan every remaining list is assembled on the strand thread.
#pragma once

#include <cstdint>

struct feature;
struct tuple_list;

// Run by the scan after all patterns of a position p that is a multiple of 32768 (0 included);
// total is the length of the whole second text.
void pipeline_step(int p, int total, feature* f);
// Run by the scan after its last position (after each chunk in the chunked scan).
void final_step(const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB, feature* f);
