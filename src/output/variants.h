// The SNPs and indels of one alignment against the first file, as VCF and the comparison
// summary count them. Positions are on the forward strand of the first file's record,
// 0-based; alleles are upper case in its forward orientation (the query complemented on a
// reverse alignment). An indel is anchored on the base before it and shifted left while the
// reference allows, never across another variant of the alignment nor out of it. Pairs with a
// base other than A, C, G, T (or U) are no SNPs.
#pragma once

#include <string>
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

// The variants of h (an alignment on the first-file store first), by increasing position.
std::vector<variant> hit_variants(const sequence_store& first, const aligned_hit& h);
