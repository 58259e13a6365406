#include "output/variants.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

char upper(char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

bool is_acgt(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T' || c == 'U'; }

// VCF alleles hold A, C, G, T and N only.
char allele_letter(char c) {
  c = upper(c);
  if (c == 'U') return 'T';
  return is_acgt(c) ? c : 'N';
}

bool is_pair(const std::string& t, const std::string& q, std::size_t i) {
  return t[i] != '-' && q[i] != '-';
}

// Moves every gap run as far left as a normaliser would move its VCF record. A run [i, j)
// takes one step over the pair at i - 1 when the reference base there (the anchor) equals the
// last deleted base, or for an insertion the last inserted base; the step rotates the gapped
// row over [i - 1, j). Runs of the same text that meet merge and go on together.
void shift_gaps_left(std::string& t, std::string& q) {
  const std::size_t n = t.size();
  for (std::size_t i = 1; i < n; ++i) {
    if (is_pair(t, q, i)) continue;
    const bool deletion = q[i] == '-';
    std::string& gapped = deletion ? q : t;
    std::size_t j = i;
    while (j < n && gapped[j] == '-' && (deletion ? t[j] : q[j]) != '-') ++j;
    for (;;) {
      const std::string& last = deletion ? t : q;  // the row holding the gap's bases
      std::size_t k = 0;
      while (i - k > 1 && is_pair(t, q, i - k - 1) &&
             upper(t[i - k - 1]) == (deletion ? upper(last[j - k - 1]) : allele_letter(last[j - k - 1])))
        ++k;
      if (k == 0) break;
      std::rotate(gapped.begin() + static_cast<std::ptrdiff_t>(i - k),
                  gapped.begin() + static_cast<std::ptrdiff_t>(i),
                  gapped.begin() + static_cast<std::ptrdiff_t>(j));
      i -= k, j -= k;
      while (i > 1 && gapped[i - 1] == '-' && (deletion ? t[i - 1] : q[i - 1]) != '-') --i;
    }
    i = j - 1;
  }
}

}  // namespace

std::vector<variant> row_variants(std::string trow, std::string qrow, long t_begin,
                                  long q_first, long q_step) {
  shift_gaps_left(trow, qrow);
  std::vector<variant> out;
  long t = t_begin, q = q_first;
  long anchor_q = q_first;  // query base of the last pair: an indel's anchor is paired with it
  const std::size_t n = trow.size();
  for (std::size_t i = 0; i < n;) {
    if (is_pair(trow, qrow, i)) {
      const char x = upper(trow[i]), y = upper(qrow[i]);
      if (is_acgt(x) && is_acgt(y) && allele_letter(x) != allele_letter(y))
        out.push_back({variant_kind::kSnp, t, std::string(1, x), std::string(1, allele_letter(y)), q});
      anchor_q = q;
      ++t, q += q_step, ++i;
      continue;
    }
    // REF as the file has it (bcftools checks it against the FASTA), ALT in A, C, G, T, N.
    const bool deletion = qrow[i] == '-';
    std::size_t j = i;
    std::string bases;
    while (j < n && (deletion ? qrow[j] == '-' && trow[j] != '-' : trow[j] == '-' && qrow[j] != '-')) {
      bases += deletion ? upper(trow[j]) : allele_letter(qrow[j]);
      ++j;
    }
    const long len = static_cast<long>(bases.size());
    // The anchor: the last target base before the gap (a pair's, or one of a deletion just
    // before an insertion).
    std::size_t a = i - 1;
    while (trow[a] == '-') --a;
    const std::string anchor(1, upper(trow[a]));
    if (deletion) {
      out.push_back({variant_kind::kDeletion, t - 1, anchor + bases, std::string(1, allele_letter(anchor[0])), anchor_q});
      t += len;
    } else {
      out.push_back({variant_kind::kInsertion, t - 1, anchor, allele_letter(anchor[0]) + bases, anchor_q});
      q += q_step * len;
    }
    i = j;
  }
  return out;
}

std::vector<variant> hit_variants(const aligned_hit& h) {
  std::string trow, qrow;
  hit_rows(h, &trow, &qrow);
  return row_variants(std::move(trow), std::move(qrow), h.t_begin,
                      h.reverse ? h.q_end - 1 : h.q_begin, h.reverse ? -1 : 1);
}

namespace {

bool inside(const std::vector<std::pair<std::int64_t, std::int64_t>>& parts, std::int64_t x) {
  auto it = std::upper_bound(parts.begin(), parts.end(), std::make_pair(x, INT64_MAX));
  return it != parts.begin() && std::prev(it)->second > x;
}

}  // namespace

bool doubtful_bases::holds(int r1, long p, int r2, long q) const {
  return inside(first, std::int64_t{r1} << 32 | p) || inside(second, std::int64_t{r2} << 32 | q);
}
