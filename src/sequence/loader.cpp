#include "sequence/loader.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/messages.h"
#include "core/search_index.h"
#include "sequence/alphabet.h"
#include "sequence/base_counts.h"
#include "sequence/byte_classes.h"
#include "sequence/fastq.h"
#include "sequence/file_text.h"

// Both passes run over segments of the text that start at the beginning of a line, in parallel
// for large texts; the segments' results are then joined in file order, so the store, the
// messages and their order are those of one sequential walk whatever the segment count.

namespace {


constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::int64_t kCountBlock = 1 << 16;         // codes counted while still in cache
constexpr std::int64_t kScratch = 2 * kCountBlock;    // letters before the first header
constexpr std::size_t kSegmentMin = std::size_t{8} << 20;
constexpr int kSegmentsMax = 8;

constexpr std::array<std::uint8_t, 256> make_bit_counts() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 1; i < 256; ++i) t[i] = static_cast<std::uint8_t>((i & 1) + t[i >> 1]);
  return t;
}
constexpr std::array<std::uint8_t, 256> kBitCount = make_bit_counts();
// Bits set in a 16-bit mask (the baseline instruction set has no popcount).
inline int bits16(unsigned m) { return kBitCount[m & 255] + kBitCount[m >> 8]; }

#if defined(__SSE2__)
// The common letters A C G T N in either case, 16 at a time; other bytes go one by one.
struct common_letters {
  unsigned letters;  // bit i: byte i is a common letter
  unsigned eols;     // bit i: byte i is '\n'
  __m128i codes;     // codes of the common letters (other lanes undefined)
};

inline common_letters classify16(const std::uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lo = _mm_or_si128(v, _mm_set1_epi8(0x20));
  const __m128i ea = _mm_cmpeq_epi8(lo, _mm_set1_epi8('a'));
  const __m128i ec = _mm_cmpeq_epi8(lo, _mm_set1_epi8('c'));
  const __m128i eg = _mm_cmpeq_epi8(lo, _mm_set1_epi8('g'));
  const __m128i et = _mm_cmpeq_epi8(lo, _mm_set1_epi8('t'));
  const __m128i en = _mm_cmpeq_epi8(lo, _mm_set1_epi8('n'));
  const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(ea, ec), _mm_or_si128(eg, et)), en);
  // A 0, C 1, G 2, T 3, N 6; lower case + 16 (bit 0x20 of the byte moved to 0x10).
  __m128i code = _mm_and_si128(ec, _mm_set1_epi8(1));
  code = _mm_or_si128(code, _mm_and_si128(eg, _mm_set1_epi8(2)));
  code = _mm_or_si128(code, _mm_and_si128(et, _mm_set1_epi8(3)));
  code = _mm_or_si128(code, _mm_and_si128(en, _mm_set1_epi8(6)));
  code = _mm_or_si128(code, _mm_srli_epi16(_mm_and_si128(v, _mm_set1_epi8(0x20)), 1));
  common_letters r;
  r.letters = static_cast<unsigned>(_mm_movemask_epi8(any));
  r.eols = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
  r.codes = code;
  return r;
}

// Number of leading bits set in the 16-bit mask m.
inline int leading_run(unsigned m) { return __builtin_ctz(~m | 0x10000u); }
#endif

// Line and column of a position, for the rare messages: every '\n' or '\r' ends a line and
// every other character takes one column (header lines are never asked about).
struct line_tracker {
  const std::uint8_t* text;
  std::size_t pos = 0;         // counted up to here
  long line = 1;               // line at pos
  std::size_t line_begin = 0;  // first position of that line

  void locate(std::size_t p, long* out_line, long* out_column) {
#if defined(__SSE2__)
    for (; pos + 16 <= p; pos += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
      const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
      if (m) {
        line += bits16(m);
        line_begin = pos + static_cast<std::size_t>(32 - __builtin_clz(m));
      }
    }
#endif
    for (; pos < p; ++pos) {
      if (kClass[text[pos]] == kEol) {
        ++line;
        line_begin = pos + 1;
      }
    }
    *out_line = line;
    *out_column = static_cast<long>(p - line_begin) + 1;
  }
};

// Position of the '\n' or '\r' ending the line that holds p, or n.
std::size_t line_end(const std::uint8_t* t, std::size_t p, std::size_t n) {
  while (p < n && kClass[t[p]] != kEol) ++p;
  return p;
}

char* copy_name(const char* s, std::size_t len) {
  char* name = static_cast<char*>(xmalloc(len + 1, "chunkname[j]", "CreateData"));
  std::memcpy(name, s, len);
  name[len] = '\0';
  return name;
}

// Length of the first word of a header or file name: up to the first blank or tab.
int first_word_length(const char* s, std::size_t len) {
  if (len > static_cast<std::size_t>(kChunkNameMax)) len = kChunkNameMax;
  std::size_t i = 0;
  while (i < len && s[i] != ' ' && s[i] != '\t') ++i;
  return static_cast<int>(i);
}

// Chunk name from the rest of a header line: blanks and tabs to '_', at most kChunkNameMax.
char* header_name(const std::uint8_t* s, std::size_t len) {
  if (len > static_cast<std::size_t>(kChunkNameMax)) len = kChunkNameMax;
  char* name = copy_name(reinterpret_cast<const char*>(s), len);
  for (std::size_t i = 0; i < len; ++i)
    if (name[i] == ' ' || name[i] == '\t') name[i] = '_';
  return name;
}

// The code array: large ones on huge pages where the system offers them (a page fault per
// 4 KiB costs more than the encoding itself).
std::uint8_t* allocate_codes(std::int64_t letters) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const auto bytes = static_cast<std::size_t>(letters);
  if (bytes < 4 * kHuge) return static_cast<std::uint8_t*>(xmalloc(bytes, "data", "CreateData"));
  void* p = std::aligned_alloc(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
  if (!p) alloc_error("data", "CreateData");
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return static_cast<std::uint8_t*>(p);
}

struct header_record {
  std::int64_t w;  // write position when the header was met
  char* name;
  int idlength;
};

struct segment {
  std::size_t begin, end;  // text range; begin is 0 or just after a line end
  // first pass
  std::int64_t letters = 0;
  std::int64_t headers = 0;
  std::int64_t letters_before_header = 0;  // letters before the segment's first header
  std::size_t header_error = kNone;        // a header character past column 1
  std::int64_t foreign_letters = 0;        // letters that are not nucleotide codes (X aside)
  std::size_t first_seen[256];             // first position of each invalid byte, or kNone
  // second pass
  bool writing = false;  // letters go to data (else they are only counted)
  std::int64_t out_begin = 0, out_end = 0;
  std::vector<header_record> heads;
  base_counter counts;
};

// First pass: letters and headers, the first position of every invalid byte value; stops at a
// misplaced header character (nothing after it is ever reported).
void validate_segment(const std::uint8_t* t, segment* sg) {
  std::fill(std::begin(sg->first_seen), std::end(sg->first_seen), kNone);
  std::int64_t letters = 0, headers = 0;
  std::size_t p = sg->begin;
  const std::size_t n = sg->end;
  while (p < n) {
#if defined(__SSE2__)
    while (p + 16 <= n) {
      const common_letters v = classify16(t + p);
      const int run = leading_run(v.letters | v.eols);
      letters += bits16(v.letters & ((1u << run) - 1));
      p += static_cast<std::size_t>(run);
      if (run < 16) break;
    }
    if (p >= n) break;
#endif
    const std::uint8_t c = t[p];
    const std::uint8_t k = kClass[c];
    if (k < kCodeCount) {
      ++letters;
      ++p;
    } else if (k == kBlank || k == kEol) {
      ++p;
    } else if (k == kHeader) {
      if (p > 0 && kClass[t[p - 1]] != kEol) {
        sg->header_error = p;
        break;
      }
      if (headers++ == 0) sg->letters_before_header = letters;
      const std::size_t e = line_end(t, p, n);
      p = e < n ? e + 1 : n;
    } else {
      if (sg->first_seen[c] == kNone) sg->first_seen[c] = p;
      // X masks bases in some files; other letters (E, F, I, L, P, Q...) are amino acids.
      const std::uint8_t lower = c | 0x20;
      if (lower >= 'a' && lower <= 'z' && lower != 'x') ++sg->foreign_letters;
      ++p;
    }
  }
  sg->letters = letters;
  sg->headers = headers;
  if (headers == 0) sg->letters_before_header = letters;
}

// Second pass: codes into data[out_begin, out_end) (or a scratch buffer before the first
// header of the file), composition, header records.
void encode_segment(const std::uint8_t* t, segment* sg, std::uint8_t* data) {
  // On the heap: the loader runs on the main thread, which may have a small stack (ulimit -s).
  // No more than the letters it will hold (a file's first line is mostly its header), and 16
  // bytes for the last vector store.
  std::unique_ptr<std::uint8_t[]> scratch_block(
      sg->writing ? nullptr : new std::uint8_t[std::min(kScratch, sg->letters_before_header) + 16]);
  std::uint8_t* const scratch = scratch_block.get();
  std::uint8_t* dst = sg->writing ? data : scratch;
  std::int64_t w = sg->writing ? sg->out_begin : 0;
  std::int64_t limit = sg->writing ? sg->out_end : kScratch;
  std::int64_t counted = w;
  auto flush = [&] {
    sg->counts.add(dst + counted, w - counted);
    if (dst == scratch) w = 0;
    counted = w;
  };
  std::size_t p = sg->begin;
  const std::size_t n = sg->end;
  while (p < n) {
#if defined(__SSE2__)
    while (p + 16 <= n && w + 16 <= limit) {
      const common_letters v = classify16(t + p);
      const int run = leading_run(v.letters);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + w), v.codes);
      w += run;
      p += static_cast<std::size_t>(run);
      if (run < 16) break;
    }
#endif
    if (w - counted >= kCountBlock) flush();
    if (p >= n) break;
    const std::uint8_t k = kClass[t[p]];
    if (k < kCodeCount) {
      dst[w++] = k;
      ++p;
    } else if (k != kHeader) {
      ++p;
    } else {
      flush();
      sg->counts.break_run();
      if (!sg->writing) {
        // Letters before the first header of the file count in the composition only.
        sg->writing = true;
        dst = data;
        w = counted = sg->out_begin;
        limit = sg->out_end;
      }
      const std::size_t e = line_end(t, p, n);
      const char* head = reinterpret_cast<const char*>(t + p + 1);
      sg->heads.push_back({w, header_name(t + p + 1, e - p - 1), first_word_length(head, e - p - 1)});
      p = e < n ? e + 1 : n;
    }
  }
  flush();
}

// Runs job(i) for i in [0, count), in parallel where threads can be had.
template <class Job>
void run_segments(int count, Job job) {
  std::vector<std::thread> threads;
  for (int i = 1; i < count; ++i) {
    try {
      threads.emplace_back(job, i);
    } catch (...) {
      job(i);
    }
  }
  job(0);
  for (auto& th : threads) th.join();
}

std::vector<segment> split_text(const std::uint8_t* t, std::size_t n, int segments) {
  segments = std::max(1, segments);
  std::vector<segment> segs(static_cast<std::size_t>(segments));
  std::size_t begin = 0;
  for (int i = 0; i < segments; ++i) {
    std::size_t end = n;
    if (i + 1 < segments) {
      end = std::max(begin, n / static_cast<std::size_t>(segments) * (i + 1));
      end = line_end(t, end, n);
      if (end < n) ++end;
    }
    segs[i].begin = begin;
    segs[i].end = end;
    begin = end;
  }
  return segs;
}

// Prints the warnings of the first pass in text order, then the header error if any.
void report_first_pass(const char* file_name, const std::uint8_t* t,
                       const std::vector<segment>& segs) {
  std::size_t error = kNone;
  for (const segment& sg : segs) {
    if (sg.header_error != kNone) {
      error = sg.header_error;
      break;
    }
  }
  std::vector<std::pair<std::size_t, int>> seen;
  for (int c = 0; c < 256; ++c) {
    std::size_t first = kNone;
    for (const segment& sg : segs) first = std::min(first, sg.first_seen[c]);
    if (first < error) seen.emplace_back(first, c);
  }
  std::sort(seen.begin(), seen.end());
  line_tracker lines{t};
  long line, column;
  for (const auto& [pos, c] : seen) {
    lines.locate(pos, &line, &column);
    loader_warning(
        "file \"%s\" : invalid character '%c' (\"0x%2X\") on Unix line %ld (Windows line %ld), "
        "column %ld (ignored and not reported anymore on this file)\n",
        file_name, c, static_cast<unsigned>(c), line, (line + 1) / 2, column);
  }
  if (error != kNone) {
    lines.locate(error, &line, &column);
    loader_error(
        "file \"%s\" : invalid header char '%c' on Unix line %ld (Windows line %ld), column %ld\n",
        file_name, t[error], line, (line + 1) / 2, column);
  }
}

// The first up to two counted bases of a segment before its first header: with the run carried
// in from the segments before, they end trinucleotides that the segment could not see.
int head_bases(const std::uint8_t* t, const segment& sg, unsigned out[2]) {
  int found = 0;
  for (std::size_t p = sg.begin; p < sg.end && found < 2; ++p) {
    const std::uint8_t k = kClass[t[p]];
    if (k == kHeader) break;
    if (k < kCodeCount && kCountBase[k] < 4) out[found++] = kCountBase[k];
  }
  return found;
}

void join_counts(const std::uint8_t* t, const std::vector<segment>& segs, sequence_store* st) {
  std::int64_t base[4] = {}, tri[64] = {};
  unsigned last_two = 0;
  int in_run = 0;
  for (const segment& sg : segs) {
    sg.counts.add_totals(base, tri);
    unsigned head[2];
    const int heads = head_bases(t, sg, head);
    for (int j = 0; j < heads; ++j) {
      if (in_run == 2)
        ++tri[trinucleotide_key(last_two | head[j] << 4)];
      else
        ++in_run;
      last_two = (last_two >> 2 | head[j] << 2) & 15;
    }
    if (sg.headers > 0 || sg.counts.bases_in_run == 2) {
      last_two = sg.counts.last_two;
      in_run = sg.counts.bases_in_run;
    }
  }
  for (int i = 0; i < 4; ++i) st->base_count[i] += static_cast<int>(base[i]);
  for (int i = 0; i < 64; ++i) st->trinucleotide_count[i] += static_cast<int>(tri[i]);
  symmetrise_counts(st->base_count, st->trinucleotide_count);
}

// The chunk table from the header records in file order, as one walk would build it: a header
// that follows a header without letters replaces it; an empty last chunk is dropped; without a
// header followed by a letter the whole file is one chunk named after it.
void build_chunks(const char* file_name, std::vector<segment>& segs, std::int64_t written,
                  std::int64_t letters, sequence_store* st) {
  std::int64_t c = 0, s = 0;
  if (written > 0) {
    for (segment& sg : segs) {
      for (const header_record& h : sg.heads) {
        if (c > 0) {
          if (h.w > s) {
            st->chunksize[c - 1] = static_cast<int>(h.w - s);
          } else {
            --c;
            std::free(st->chunkname[c]);
          }
        }
        st->chunkstart[c] = static_cast<int>(h.w);
        st->chunkname[c] = h.name;
        st->idlength[c] = h.idlength;
        ++c;
        s = h.w;
      }
    }
  } else {
    for (segment& sg : segs)
      for (const header_record& h : sg.heads) std::free(h.name);
  }
  if (c > 0 && written > s) {
    st->chunksize[c - 1] = static_cast<int>(written - s);
  } else if (c > 1) {
    --c;
    std::free(st->chunkname[c]);
    st->chunkname[c] = nullptr;
  } else {
    if (!st->chunkname) {
      st->chunkname = static_cast<char**>(xcalloc(1, sizeof(char*), "chunkname", "CreateData"));
      st->chunksize = static_cast<int*>(xcalloc(1, sizeof(int), "chunksize", "CreateData"));
      st->chunkstart = static_cast<int*>(xcalloc(1, sizeof(int), "chunkstart", "CreateData"));
      st->idlength = static_cast<int*>(xcalloc(1, sizeof(int), "idlength", "CreateData"));
    }
    st->chunkname[0] = copy_name(file_name, std::strlen(file_name));
    st->idlength[0] = first_word_length(file_name, std::strlen(file_name));
    st->chunksize[0] = static_cast<int>(letters);
    st->chunkstart[0] = 0;
    c = 1;
  }
  st->nbchunks = static_cast<int>(c);
  st->size = st->chunkstart[c - 1] + st->chunksize[c - 1];
}

}  // namespace

sequence_store* CreateDataFromText(const char* file_name, const std::uint8_t* text,
                                   std::size_t size, std::int64_t letters_max, int segments) {
  if (starts_as_fastq(text, size)) {
    std::string fasta;
    fasta.reserve(size / 2 + 64);
    fastq_reader reader(file_name);
    reader.feed(text, size, &fasta);
    reader.finish();
    return CreateDataFromText(file_name, reinterpret_cast<const std::uint8_t*>(fasta.data()),
                              fasta.size(), letters_max, segments);
  }
  std::vector<segment> segs = split_text(text, size, segments);
  const int count = static_cast<int>(segs.size());
  run_segments(count, [&](int i) { validate_segment(text, &segs[i]); });
  // Counted up to a misplaced header, as one walk would stop there, whatever the segments.
  std::int64_t foreign = 0, codes = 0;
  for (const segment& sg : segs) {
    foreign += sg.foreign_letters;
    codes += sg.letters;
    if (sg.header_error != kNone) break;
  }
  if (not_dna(codes, foreign))
    loader_error("file \"%s\" : not DNA: %lld of its %lld sequence letters are not nucleotide "
                 "codes (a protein file?)\n",
                 file_name, static_cast<long long>(foreign), static_cast<long long>(codes + foreign));
  report_first_pass(file_name, text, segs);

  std::int64_t letters = 0, headers = 0, before_header = 0;
  bool header_seen = false;
  for (const segment& sg : segs) {
    letters += sg.letters;
    headers += sg.headers;
    if (!header_seen) before_header += sg.letters_before_header;
    header_seen = header_seen || sg.headers > 0;
  }
  if (letters == 0) loader_error("empty file \"%s\"\n", file_name);
  if (letters > letters_max)
    loader_error("file \"%s\" : %lld letters, more than the %lld that can be indexed\n",
                 file_name, static_cast<long long>(letters), static_cast<long long>(letters_max));

  auto* st = static_cast<sequence_store*>(xcalloc(1, sizeof(sequence_store), "store", "CreateData"));
  // Freed if the rest of the load fails.
  std::unique_ptr<sequence_store, void (*)(sequence_store*)> owned(st, free_store);
  st->data = allocate_codes(letters);
  if (headers > 0) {
    const auto h = static_cast<std::size_t>(headers);
    st->chunkname = static_cast<char**>(xcalloc(h, sizeof(char*), "chunkname", "CreateData"));
    st->chunksize = static_cast<int*>(xcalloc(h, sizeof(int), "chunksize", "CreateData"));
    st->chunkstart = static_cast<int*>(xcalloc(h, sizeof(int), "chunkstart", "CreateData"));
    st->idlength = static_cast<int*>(xcalloc(h, sizeof(int), "idlength", "CreateData"));
  }

  // Where each segment writes. Letters before the first header are dropped, unless no letter
  // follows any header: then they are the whole (single) chunk.
  const std::int64_t after_header = letters - before_header;
  const bool keep_all = after_header == 0;
  std::int64_t prefix = 0;
  header_seen = false;
  for (segment& sg : segs) {
    if (keep_all) {
      sg.writing = true;
      sg.out_begin = prefix;
    } else {
      sg.writing = header_seen;
      sg.out_begin = header_seen ? prefix - before_header : 0;
    }
    prefix += sg.letters;
    header_seen = header_seen || sg.headers > 0;
    sg.out_end = keep_all ? prefix : std::max<std::int64_t>(0, prefix - before_header);
  }
  run_segments(count, [&](int i) { encode_segment(text, &segs[i], st->data); });

  join_counts(text, segs, st);
  build_chunks(file_name, segs, keep_all ? 0 : after_header, letters, st);
  return owned.release();
}

bool not_dna(std::int64_t codes, std::int64_t foreign) { return foreign * 10 > codes + foreign; }

int load_segments(std::size_t size, int threads) {
  // Never more threads than allowed, the calling one included.
  const unsigned hw = std::max(1u, std::min(std::thread::hardware_concurrency(),
                                            static_cast<unsigned>(std::max(1, threads))));
  return static_cast<int>(std::min<std::size_t>(
      {size / kSegmentMin + 1, static_cast<std::size_t>(kSegmentsMax), hw}));
}

sequence_store* CreateData(const char* file_name, int threads) {
  held_file_text held;
  const file_text& text = held.text;
  read_file_text(file_name, &held.text, true);
  return CreateDataFromText(file_name, text.bytes, text.size, kStoreLettersMax,
                            load_segments(text.size, threads));
}

void trinucleotide_pair_freq(const sequence_store* first, const sequence_store* second,
                             double out[64][64]) {
  double t1 = 0, t2 = 0;
  for (int i = 0; i < 64; ++i) {
    t1 += first->trinucleotide_count[i];
    t2 += second->trinucleotide_count[i];
  }
  const double total = t1 * t2;
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j)
      out[i][j] = total > 0 ? static_cast<double>(first->trinucleotide_count[i]) *
                                  second->trinucleotide_count[j] / total
                            : 0.0;
}

sequence_store* copy_store(const sequence_store& st) {
  auto* c = static_cast<sequence_store*>(xmalloc(sizeof(sequence_store), "store", "copy_store"));
  *c = st;
  const auto n = static_cast<std::size_t>(st.nbchunks);
  c->data = allocate_codes(st.size);
  std::memcpy(c->data, st.data, static_cast<std::size_t>(st.size));
  const auto ints = [n](const int* from) {
    auto* to = static_cast<int*>(xmalloc(n * sizeof(int), "chunk tables", "copy_store"));
    std::memcpy(to, from, n * sizeof(int));
    return to;
  };
  c->chunksize = ints(st.chunksize);
  c->chunkstart = ints(st.chunkstart);
  c->idlength = ints(st.idlength);
  c->chunkname = static_cast<char**>(xcalloc(n, sizeof(char*), "chunkname", "copy_store"));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t len = std::strlen(st.chunkname[i]) + 1;
    c->chunkname[i] = static_cast<char*>(xmalloc(len, "chunkname", "copy_store"));
    std::memcpy(c->chunkname[i], st.chunkname[i], len);
  }
  return c;
}

void store_deleter::operator()(sequence_store* st) const { free_store(st); }

void free_store(sequence_store* st) {
  for (int i = 0; i < st->nbchunks; ++i) std::free(st->chunkname[i]);
  std::free(st->chunkname);
  std::free(st->chunksize);
  std::free(st->chunkstart);
  std::free(st->idlength);
  std::free(st->data);
  std::free(st);
}
