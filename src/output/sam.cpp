// SAM, and BAM as BGZF blocks deflated with zlib: the first file's records are the
// references (@SQ), the second file's the reads. A primary line holds the whole read (soft
// clips), so that the reads can be rebuilt from the primaries; supplementary and secondary
// lines hold the aligned part only (hard clips, as minimap2 writes them: a whole query record
// per line would repeat megabases), CIGAR with =/X/I/D,
// NM, AS (drav's score), ev (E-value, as text: BAM's float cannot hold the small ones) and
// bs (bit score). Per read, its best-scoring alignment is primary; the others are
// supplementary when at most half of their read interval is covered by the primary and the
// supplementary ones before them, else secondary.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/messages.h"
#include "output/formats.h"
#include "output/formats_impl.h"
#include "output/writer.h"
#include "sequence/alphabet.h"

namespace {

constexpr int kFlagReverse = 16;
constexpr int kFlagSecondary = 256;
constexpr int kFlagSupplementary = 2048;

// Read intervals already taken, merged: begin -> end.
struct coverage {
  std::map<long, long> parts;

  long covered(long b, long e) const {
    long sum = 0;
    auto it = parts.upper_bound(b);
    if (it != parts.begin()) --it;
    for (; it != parts.end() && it->first < e; ++it)
      sum += std::max(0L, std::min(e, it->second) - std::max(b, it->first));
    return sum;
  }
  void add(long b, long e) {
    auto it = parts.upper_bound(b);
    if (it != parts.begin() && std::prev(it)->second >= b) --it;
    while (it != parts.end() && it->first <= e) {
      b = std::min(b, it->first);
      e = std::max(e, it->second);
      it = parts.erase(it);
    }
    parts.emplace(b, e);
  }
};

// FLAG bits 256 (secondary) and 2048 (supplementary) per list index.
std::vector<int> placement_flags(const std::vector<const MA*>& list, int reads) {
  std::vector<int> flags(list.size(), 0);
  std::vector<std::vector<std::size_t>> per_read(static_cast<std::size_t>(reads));
  for (std::size_t i = 0; i < list.size(); ++i) per_read[list[i]->chunk2].push_back(i);
  for (std::vector<std::size_t>& hits : per_read) {
    std::stable_sort(hits.begin(), hits.end(), [&list](std::size_t x, std::size_t y) {
      return list[x]->score > list[y]->score;
    });
    coverage taken;
    for (std::size_t k = 0; k < hits.size(); ++k) {
      const MA* a = list[hits[k]];
      long b = a->left2, e = a->right2;
      if (k > 0) {
        if (2 * taken.covered(b, e) > e - b) {
          flags[hits[k]] = kFlagSecondary;
          continue;
        }
        flags[hits[k]] = kFlagSupplementary;
      }
      taken.add(b, e);
    }
  }
  return flags;
}

std::string header_text(const result_context& ctx) {
  std::string text = "@HD\tVN:1.6\tSO:unsorted\n";
  char number[32];
  for (int c = 0; c < ctx.first.nbchunks; ++c) {
    text += "@SQ\tSN:";
    text += chunk_id(&ctx.first, c);
    std::snprintf(number, sizeof number, "\tLN:%d\n", ctx.first.chunksize[c]);
    text += number;
  }
  const std::string cl = ctx.opt.argv ? command_line_text(ctx.opt.argc, ctx.opt.argv, ctx.opt.argv_left_out) : "drav";
  text += "@PG\tID:drav\tPN:drav\tVN:" + std::string(kDravVersion) + "\tCL:" + cl + "\n";
  return text;
}

// The fields of one alignment line.
struct sam_line {
  std::string_view qname;
  int flag;
  int tid;
  long pos;  // 0-based
  long ref_span;
  std::vector<std::uint32_t> cigar;  // length << 4 | op, BAM's op codes
  std::string seq;                   // upper case, U as T
  long nm, as;
  char ev[32];
  float bs;
};

constexpr char kCigarOps[] = "MIDNSHP=X";
constexpr int kOpDel = 2, kOpRefSkip = 3, kOpSoftClip = 4, kOpHardClip = 5, kOpEqual = 7,
              kOpDiff = 8, kOpIns = 1;

// The query record on the strand aligned (reverse complement on '-').
std::string whole_read(const aligned_hit& h) {
  std::string bases;
  bases.reserve(static_cast<std::size_t>(h.query_size));
  if (h.reverse)
    for (long q = h.query_size - 1; q >= 0; --q) bases.push_back(kAlphabet[code_complement[h.text2[q]]]);
  else
    for (long q = 0; q < h.query_size; ++q) bases.push_back(kAlphabet[h.text2[q]]);
  return bases;
}

sam_line make_line(const aligned_hit& h, int placement) {
  sam_line s;
  s.qname = h.query_id;
  s.flag = (h.reverse ? kFlagReverse : 0) | placement;
  s.tid = h.ma->chunk1;
  s.pos = h.t_begin;
  s.ref_span = h.t_end - h.t_begin;
  long lead = h.q_strand_begin(), trail = h.query_size - lead - (h.q_end - h.q_begin);
  const std::uint32_t clip = placement == 0 ? kOpSoftClip : kOpHardClip;
  if (lead > 0) s.cigar.push_back(static_cast<std::uint32_t>(lead) << 4 | clip);
  for (const column_run& r : h.runs) {
    int op = r.op == '=' ? kOpEqual : r.op == 'X' ? kOpDiff : r.op == 'I' ? kOpIns : kOpDel;
    s.cigar.push_back(static_cast<std::uint32_t>(r.length) << 4 | static_cast<std::uint32_t>(op));
  }
  if (trail > 0) s.cigar.push_back(static_cast<std::uint32_t>(trail) << 4 | clip);
  s.seq = placement == 0 ? whole_read(h) : hit_query_bases(h);
  for (char& ch : s.seq) {
    ch = static_cast<char>(ch & ~0x20);  // letters only: upper case
    if (ch == 'U') ch = 'T';             // neither SAM's nor BAM's codes have U
  }
  s.nm = h.edit_distance();
  s.as = h.ma->score;
  std::snprintf(s.ev, sizeof s.ev, "%.3g", h.evalue);
  s.bs = static_cast<float>(h.bits);
  return s;
}

void write_sam_line(output_sink& out, const sequence_store& first, const sam_line& s) {
  std::string_view rname = chunk_id(&first, s.tid);
  out.printf("%.*s\t%d\t%.*s\t%ld\t255\t", static_cast<int>(s.qname.size()), s.qname.data(), s.flag,
             static_cast<int>(rname.size()), rname.data(), s.pos + 1);
  for (std::uint32_t c : s.cigar) out.printf("%u%c", c >> 4, kCigarOps[c & 15]);
  out.puts("\t*\t0\t0\t");
  out.write(s.seq.data(), s.seq.size());
  out.printf("\t*\tNM:i:%ld\tAS:i:%ld\tev:Z:%s\tbs:f:%g\n", s.nm, s.as, s.ev,
             static_cast<double>(s.bs));
}

// BGZF: gzip members of at most 64 KiB with the block size in a "BC" extra field, then an
// empty member as the end-of-file marker.
class bgzf_writer {
 public:
  explicit bgzf_writer(output_sink& out) : out_sink_(out) { pending_.reserve(kInput); }

  void put(const void* p, std::size_t n) {
    const auto* s = static_cast<const unsigned char*>(p);
    while (n > 0) {
      std::size_t k = std::min(n, kInput - pending_.size());
      pending_.insert(pending_.end(), s, s + k);
      s += k;
      n -= k;
      if (pending_.size() == kInput) flush_block();
    }
  }
  void i32(std::int64_t v) { le(static_cast<std::uint32_t>(v), 4); }
  void u16(unsigned v) { le(v, 2); }
  void u8(unsigned v) { le(v, 1); }
  void str(std::string_view s) { put(s.data(), s.size()); }

  void finish() {
    if (!pending_.empty()) flush_block();
    flush_block();  // the empty end-of-file block
  }

 private:
  static constexpr std::size_t kInput = 0xff00;   // uncompressed bytes per block
  static constexpr std::size_t kBlock = 0x10000;  // largest block
  static constexpr std::size_t kFrame = 18 + 8;   // header and trailer

  void le(std::uint32_t v, int bytes) {
    unsigned char b[4];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    put(b, static_cast<std::size_t>(bytes));
  }

  // Raw deflate of the pending bytes into out_ + 18; its size, or 0 when it does not fit.
  std::size_t deflate_into(int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      alloc_error("z_stream", "bgzf_writer");
    z.next_in = pending_.data();
    z.avail_in = static_cast<uInt>(pending_.size());
    z.next_out = out_ + 18;
    z.avail_out = static_cast<uInt>(kBlock - kFrame);
    int rc = deflate(&z, Z_FINISH);
    std::size_t size = rc == Z_STREAM_END ? z.total_out : 0;
    deflateEnd(&z);
    return size;
  }

  void flush_block() {
    std::size_t size = deflate_into(Z_DEFAULT_COMPRESSION);
    if (size == 0) size = deflate_into(0);  // stored blocks always fit
    static const unsigned char kHeader[16] = {31, 139, 8, 4, 0, 0, 0, 0, 0, 255, 6, 0, 'B', 'C', 2, 0};
    std::memcpy(out_, kHeader, sizeof kHeader);
    const std::size_t total = size + kFrame;
    put_le(out_ + 16, total - 1, 2);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, pending_.data(), static_cast<uInt>(pending_.size()));
    put_le(out_ + 18 + size, crc, 4);
    put_le(out_ + 22 + size, pending_.size(), 4);
    out_sink_.write(reinterpret_cast<const char*>(out_), total);
    pending_.clear();
  }

  static void put_le(unsigned char* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
  }

  output_sink& out_sink_;
  std::vector<unsigned char> pending_;
  unsigned char out_[kBlock];
};

// The smallest bin of BAM's index that holds [beg, end).
unsigned reg2bin(long beg, long end) {
  --end;
  if (beg >> 14 == end >> 14) return static_cast<unsigned>(((1 << 15) - 1) / 7 + (beg >> 14));
  if (beg >> 17 == end >> 17) return static_cast<unsigned>(((1 << 12) - 1) / 7 + (beg >> 17));
  if (beg >> 20 == end >> 20) return static_cast<unsigned>(((1 << 9) - 1) / 7 + (beg >> 20));
  if (beg >> 23 == end >> 23) return static_cast<unsigned>(((1 << 6) - 1) / 7 + (beg >> 23));
  if (beg >> 26 == end >> 26) return static_cast<unsigned>(((1 << 3) - 1) / 7 + (beg >> 26));
  return 0;
}

void write_bam_header(bgzf_writer& w, const sequence_store& first, const std::string& text) {
  w.str("BAM\1");
  w.i32(static_cast<std::int64_t>(text.size()));
  w.str(text);
  w.i32(first.nbchunks);
  for (int c = 0; c < first.nbchunks; ++c) {
    std::string_view id = chunk_id(&first, c);
    w.i32(static_cast<std::int64_t>(id.size()) + 1);
    w.str(id);
    w.u8(0);
    w.i32(first.chunksize[c]);
  }
}

void write_bam_record(bgzf_writer& w, const sam_line& s) {
  // BAM holds at most 65535 CIGAR operations; longer ones go to the CG tag, with a
  // placeholder "<read>S<span>N" in the record, as the format defines.
  const bool long_cigar = s.cigar.size() > 0xffff;
  std::vector<std::uint32_t> placeholder;
  if (long_cigar)
    placeholder = {static_cast<std::uint32_t>(s.seq.size()) << 4 | kOpSoftClip,
                   static_cast<std::uint32_t>(s.ref_span) << 4 | kOpRefSkip};
  const std::vector<std::uint32_t>& cigar = long_cigar ? placeholder : s.cigar;
  constexpr std::string_view kCodes = "=ACMGRSVTWYHKDBN";
  std::string packed((s.seq.size() + 1) / 2, '\0');
  for (std::size_t i = 0; i < s.seq.size(); ++i) {
    std::size_t code = kCodes.find(s.seq[i]);
    if (code == std::string_view::npos) code = 15;
    packed[i / 2] = static_cast<char>(packed[i / 2] | (code << (i % 2 ? 0 : 4)));
  }
  const std::size_t ev_len = std::strlen(s.ev) + 1;
  std::size_t tags = (3 + 4) * 2 + 3 + ev_len + 3 + 4;
  if (long_cigar) tags += 3 + 1 + 4 + 4 * s.cigar.size();
  const std::size_t size = 32 + s.qname.size() + 1 + 4 * cigar.size() + packed.size() +
                           s.seq.size() + tags;
  w.i32(static_cast<std::int64_t>(size));
  w.i32(s.tid);
  w.i32(s.pos);
  w.u8(static_cast<unsigned>(s.qname.size() + 1));
  w.u8(255);
  w.u16(reg2bin(s.pos, s.pos + std::max(1L, s.ref_span)));
  w.u16(static_cast<unsigned>(cigar.size()));
  w.u16(static_cast<unsigned>(s.flag));
  w.i32(static_cast<std::int64_t>(s.seq.size()));
  w.i32(-1);
  w.i32(-1);
  w.i32(0);
  w.str(s.qname);
  w.u8(0);
  for (std::uint32_t c : cigar) w.i32(c);
  w.str(packed);
  w.str(std::string(s.seq.size(), '\xff'));
  w.str("NMi");
  w.i32(s.nm);
  w.str("ASi");
  w.i32(s.as);
  w.str("evZ");
  w.put(s.ev, ev_len);
  w.str("bsf");
  std::uint32_t bits;
  std::memcpy(&bits, &s.bs, sizeof bits);
  w.i32(bits);
  if (long_cigar) {
    w.str("CGBI");
    w.i32(static_cast<std::int64_t>(s.cigar.size()));
    for (std::uint32_t c : s.cigar) w.i32(c);
  }
}

}  // namespace

std::string command_line_text(int argc, char* const* argv, command_line_filter left_out) {
  std::string text;
  for (int i = 0; i < argc; ++i) {
    const int skip = i > 0 && left_out ? left_out(argc, argv, i) : 0;
    if (skip > 0) {
      i += skip - 1;
      continue;
    }
    if (i > 0) text += ' ';
    for (const char* p = argv[i]; *p; ++p) text += (*p == '\t' || *p == '\n' || *p == '\r') ? ' ' : *p;
  }
  return text;
}

// The references must be told apart by name in formats that name them (SAM and BAM, VCF).
void check_reference_names(const sequence_store& first, const char* format) {
  std::set<std::string_view> seen;
  for (int c = 0; c < first.nbchunks; ++c) {
    std::string_view id = chunk_id(&first, c);
    if (!seen.insert(id).second)
      print_error("The first file's identifiers must be unique for %s (\"%.*s\" repeats)", format,
                  static_cast<int>(id.size()), id.data());
  }
}

void write_sam(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list,
               bool bam) {
  const std::string text = header_text(ctx);
  const std::vector<int> flags = placement_flags(list, ctx.second.nbchunks);
  if (!bam) {
    out.write(text.data(), text.size());
    for (std::size_t i = 0; i < list.size(); ++i)
      write_sam_line(out, ctx.first, make_line(make_hit(ctx, list[i]), flags[i]));
    return;
  }
  auto w = std::make_unique<bgzf_writer>(out);
  write_bam_header(*w, ctx.first, text);
  for (std::size_t i = 0; i < list.size(); ++i) write_bam_record(*w, make_line(make_hit(ctx, list[i]), flags[i]));
  w->finish();
}
