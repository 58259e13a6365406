// The result records: display_list writes the header of the display mode (-d) and one record
// per alignment of the final list, at most -O of them, through the result writer.
//   0  positions            1  positions, names, scores, statistics and the alignment text
//   2  blast-like, 12 cols  3  light tabular, 9 cols   4  BED   5  PSL, 21 cols
// and the standard formats that -d takes by name (formats.h).
// Reads the run parameters, the sequence stores (g_store1, g_store2, g_data_rev), Lambda and
// K and the statistics that the filter stored in each MA. Main thread only.
#pragma once

#include <cstdint>

#include "align/ma.h"

// Writes the header of gv_display, then the records of the list at head (may be null).
void display_list(const MA* head);

// Codes 16 and up (lower case) in text[start, start + length); 0 when length <= 0.
long count_lowercase(const std::uint8_t* text, long start, long length);
// Codes 6 and 22 (N, n) in text[start, start + length); 0 when length <= 0.
long count_n(const std::uint8_t* text, long start, long length);

// t! / (a! b! c! 3^t) with t = a + b + c: the chance of the split (a, b, c) of t mutations
// over the three codon positions. Always finite: large counts go through lgamma.
double triplet_multinomial(long a, long b, long c);
