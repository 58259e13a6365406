// Extension kernels of the assembly: the ungapped score of a tuple, the greedy diagonal-hopping
// extensions, the banded X-drop extensions and the banded global score of the gap between two
// tuples. Every kernel comes twice: a *_kernel function that takes everything it reads as
// arguments (texts, matrix, gap costs, delta, floor, work rows), allocates nothing and touches
// no global, and a wrapper under the plain name that runs the active kernel set, the banded
// ones in the work record's buffer.
//
// Conventions: text1 is the indexed text, text2 the scanned one; positions are 0-based.
// ungapped_score reads M[text2][text1], every other kernel M[text1][text2]. Gap costs are
// non-positive and added: a gap of length L costs open + (L - 1) * ext. xdrop is an absolute
// floor (a running score below -xdrop is dead), not a drop from the best. When text1 and
// text2 share memory, a pair of one and the same byte is never aligned. The extension kernels
// raise *best (the caller passes 0) and move the begins (left) or exclusive ends (right) only
// on a strict improvement, and only to a position that ends with an aligned pair.
#pragma once

#include <cstdint>

struct feature;

// Minus infinity of every dynamic programme: adding scores to it never overflows 32 bits.
constexpr std::int32_t kMinusInfinity = -1056964608;  // 0xC1000000

// What the kernels read from the run parameters.
struct kernel_costs {
  const int* const* matrix;  // 32 x 32, M[code][code]
  int gap_open;              // -G: gap opening cost
  int gap_ext;               // -G: gap extension cost
  int delta;                 // hit distance across diagonals: the band spans 2 * delta + 3 diagonals
};

// Scratch rows of the banded kernels: four rows of one width must fit in capacity entries.
struct band_work {
  std::int32_t* cells;
  int capacity;
};

// Sum over i < length of M[text2[p2+i]][text1[p1+i]]; 0 when length <= 0.
int ungapped_score_kernel(const int* const* M, const std::uint8_t* text1, int p1,
                          const std::uint8_t* text2, int p2, int length);

// Greedy extensions hopping over the shifts 0, +1, -1, ..., +-delta. p1/p2 are the first
// position after the alignment (right) or its first position (left); n1/n2 the room.
void hop_extend_right_kernel(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                             const std::uint8_t* text2, int p2, int n2, int xdrop, int* best,
                             int* end1, int* end2);
void hop_extend_left_kernel(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                            const std::uint8_t* text2, int p2, int n2, int xdrop, int* best,
                            int* begin1, int* begin2);

// The same three, comparing 8 letters at a time (align/kernels_words.cpp); the kernels above
// are their reference, letter by letter. No kernel set runs them: on whole genomes most hop
// passes end on their first letters and most tuples are 8 to 15 letters long, where the
// letter loops are faster.
int ungapped_score_words(const int* const* M, const std::uint8_t* text1, int p1,
                         const std::uint8_t* text2, int p2, int length);
void hop_extend_right_words(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                            const std::uint8_t* text2, int p2, int n2, int xdrop, int* best,
                            int* end1, int* end2);
void hop_extend_left_words(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                           const std::uint8_t* text2, int p2, int n2, int xdrop, int* best,
                           int* begin1, int* begin2);

// Banded affine-gap extensions; cells of both ends of the band are removed while their match
// score of this and the previous layer are below -xdrop, and the kernel ends when only the
// centre diagonal is left. Does nothing when four rows of 2 * delta + 3 do not fit in w.
void band_extend_right_kernel(const kernel_costs& c, band_work w, const std::uint8_t* text1,
                              int p1, int n1, const std::uint8_t* text2, int p2, int n2,
                              int xdrop, int* best, int* end1, int* end2);
void band_extend_left_kernel(const kernel_costs& c, band_work w, const std::uint8_t* text1,
                             int p1, int n1, const std::uint8_t* text2, int p2, int n2,
                             int xdrop, int* best, int* begin1, int* begin2);

// Best global score of text1[p1, p1+L1) against text2[p2, p2+L2) in a band widened by
// |L1 - L2| towards the target; -floor when the band dies before the last layer, minus
// infinity when the target's diagonal was removed or the rows (|L1 - L2| + 2 * delta + 3
// wide) do not fit in w. Never below kMinusInfinity.
int band_bridge_kernel(const kernel_costs& c, band_work w, const std::uint8_t* text1, int p1,
                       int L1, const std::uint8_t* text2, int p2, int L2, int floor);

// The same with the costs c, the banded ones in f->buffer01.
int ungapped_score(const kernel_costs& c, const std::uint8_t* text1, int p1, const std::uint8_t* text2, int p2,
                   int length);
void hop_extend_right(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1, const std::uint8_t* text2,
                      int p2, int n2, int xdrop, int* best, int* end1, int* end2);
void hop_extend_left(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1, const std::uint8_t* text2,
                     int p2, int n2, int xdrop, int* best, int* begin1, int* begin2);
void band_extend_right(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1, const std::uint8_t* text2,
                       int p2, int n2, int xdrop, int* best, int* end1, int* end2, feature* f);
void band_extend_left(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1, const std::uint8_t* text2,
                      int p2, int n2, int xdrop, int* best, int* begin1, int* begin2, feature* f);
int band_bridge(const kernel_costs& c, const std::uint8_t* text1, int p1, int L1, const std::uint8_t* text2, int p2,
                int L2, int floor, feature* f);
