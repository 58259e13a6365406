// The SNPs and indels of one alignment against the first file, as VCF and the comparison
// summary count them. Positions are on the forward strand of the first file's record,
// 0-based; alleles are upper case in its forward orientation (the query complemented on a
// reverse alignment). An indel is anchored on the base before it and shifted left while the
// reference allows, as VCF normalisers shift it: the gap moves in the alignment's rows, so a
// mismatch it passes over moves to the other side of it (a deletion) or joins it (an
// insertion, whose bases then take the query base it passed), and the rows stay an alignment
// of the same two sequences. The gap never passes the alignment's first pair nor a gap of the
// other text. Pairs with a base other than A, C, G, T (or U) are no SNPs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output/hit.h"

enum class variant_kind { kSnp, kInsertion, kDeletion };

struct variant {
  variant_kind kind;
  long pos;          // first base of ref (the anchor of an indel), 0-based
  std::string ref;   // reference allele
  std::string alt;   // alternative allele
  long query_pos;    // 0-based query position (forward strand) of the base paired with pos
};

// Bases whose pairing is a toss-up between repeat copies: another alignment of the run, not
// the one a kept alignment comes from, pairs them on that genome with other bases than the
// kept one does and scores at least kDoubtShare tenths of it. Their variants are reported as ambiguous and left out of
// the counts. Intervals [b, e) of record << 32 | offset (forward strand), merged and sorted.
constexpr int kDoubtShare = 9;

struct doubtful_bases {
  std::vector<std::pair<std::int64_t, std::int64_t>> first, second;

  // True when base p of first record r1 or base q of second record r2 is doubtful.
  bool holds(int r1, long p, int r2, long q) const;
};

// The variants of two alignment rows in target-forward order ('-' in gaps, the first column
// a pair): the target row starts at t_begin, the query's first base is at q_first and the
// query position moves by q_step (-1 on a reverse alignment) per query base.
std::vector<variant> row_variants(std::string target_row, std::string query_row, long t_begin,
                                  long q_first, long q_step);

// The variants of h, by increasing position.
std::vector<variant> hit_variants(const aligned_hit& h);
