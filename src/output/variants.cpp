#include "output/variants.h"

#include "output/reconstruct.h"
#include "sequence/alphabet.h"

namespace {

char upper(char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

bool is_acgt(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T' || c == 'U'; }

// VCF alleles hold A, C, G, T and N only.
char allele_letter(char c) {
  c = upper(c);
  if (c == 'U') return 'T';
  return is_acgt(c) ? c : 'N';
}

}  // namespace

std::vector<variant> hit_variants(const sequence_store& first, const aligned_hit& h) {
  std::vector<variant> out;
  std::string trow, qrow;
  hit_rows(h, &trow, &qrow);
  const std::uint8_t* ref = first.data + first.chunkstart[h.ma->chunk1];
  // REF as the file has it (bcftools checks it against the FASTA), ALT in A, C, G, T, N.
  auto ref_at = [ref](long t) { return upper(kAlphabet[ref[t]]); };
  // Query position of the next query base in target-forward order, and its step.
  const long qstep = h.reverse ? -1 : 1;
  long t = h.t_begin, q = h.reverse ? h.q_end - 1 : h.q_begin;
  long floor = h.t_begin;  // an indel's anchor stays at or after it
  const std::size_t n = trow.size();
  for (std::size_t i = 0; i < n;) {
    if (trow[i] != '-' && qrow[i] != '-') {
      const char x = upper(trow[i]), y = upper(qrow[i]);
      if (is_acgt(x) && is_acgt(y) && allele_letter(x) != allele_letter(y)) {
        out.push_back({variant_kind::kSnp, t, std::string(1, ref_at(t)),
                       std::string(1, allele_letter(y)), q});
        floor = t + 1;
      }
      ++t, q += qstep, ++i;
      continue;
    }
    const bool deletion = qrow[i] == '-';
    std::size_t j = i;
    std::string bases;
    while (j < n && (deletion ? qrow[j] == '-' : trow[j] == '-')) {
      bases += allele_letter(deletion ? trow[j] : qrow[j]);
      ++j;
    }
    const long len = static_cast<long>(bases.size());
    long anchor = t - 1, anchor_q = q - qstep;
    if (deletion) {
      // Deleted ref[anchor + 1, anchor + 1 + len): shift while the last deleted base equals
      // the anchor.
      while (anchor > floor && ref_at(anchor) == ref_at(anchor + len)) --anchor, anchor_q -= qstep;
      std::string r;
      for (long k = anchor; k <= anchor + len; ++k) r += ref_at(k);
      out.push_back({variant_kind::kDeletion, anchor, r, std::string(1, allele_letter(r[0])), anchor_q});
      t += len;
    } else {
      while (anchor > floor && ref_at(anchor) == bases.back()) {
        bases.pop_back();
        bases.insert(bases.begin(), allele_letter(ref_at(anchor)));
        --anchor, anchor_q -= qstep;
      }
      const std::string r(1, ref_at(anchor));
      out.push_back({variant_kind::kInsertion, anchor, r, allele_letter(r[0]) + bases, anchor_q});
      q += qstep * len;
    }
    floor = t;
    i = j;
  }
  return out;
}
