// Multi-FASTA loading into a sequence store.
// The text is read once into memory (plain, gzip or a pipe alike, see file_text.h) and then
// walked twice: the first pass validates it and counts the letters, the second encodes them.
// Header lines start with '>', '#' or ':' in column 1 and name the following chunk (blanks and
// tabs become '_', at most 1024 characters); letters before the first header and chunks without
// letters are dropped; a file without a header chunk is one chunk named by the file name.
// Characters outside the 32-letter alphabet are skipped with one warning per byte value; a text
// whose letters are mostly not nucleotide codes (see not_dna) is refused. FASTQ is read as the
// FASTA of its records (see fastq.h).
// Failures (unreadable file, header character past column 1, no letter, more letters than
// 32-bit positions address) end the run with a loader error, status 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sequence/store.h"

constexpr int kChunkNameMax = 1024;                    // characters kept of a header line
constexpr std::int64_t kStoreLettersMax = 2147483647;  // positions are 32-bit

// A text is not DNA when more than a tenth of the letters of its sequence lines are not
// nucleotide codes (X, a masking letter, is neither): N and IUPAC codes pass, protein fails.
bool not_dna(std::int64_t codes, std::int64_t foreign);

// Pieces of a text of `size` bytes walked in parallel: by size, at most the cores and `threads`
// (the most threads the load may run at once, the calling one included).
int load_segments(std::size_t size, int threads);

// Loads one file, on at most `threads` threads; returns only on success.
sequence_store* CreateData(const char* file_name, int threads);

// The same over a text already in memory; file_name names it in messages and in the fallback
// chunk name. letters_max is the largest letter count accepted; segments is the number of
// pieces walked in parallel (see load_segments); the result never depends on it.
sequence_store* CreateDataFromText(const char* file_name, const std::uint8_t* text,
                                   std::size_t size, std::int64_t letters_max = kStoreLettersMax,
                                   int segments = 1);

// A copy of st that owns its own arrays (free_store releases it).
sequence_store* copy_store(const sequence_store& st);

// Releases a store made by CreateData or CreateDataFromText (a run holds its stores in
// search_index, which frees them).
void free_store(sequence_store* st);

// out[i][j] = count1[i] * count2[j] / (T1 * T2), the sums T of the 64 trinucleotide counts;
// all zero when either store has no trinucleotide.
void trinucleotide_pair_freq(const sequence_store* first, const sequence_store* second,
                             double out[64][64]);
