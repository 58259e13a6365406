#include "sequence/loader.h"

#include <sys/mman.h>

#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/messages.h"
#include "sequence/alphabet.h"
#include "sequence/base_counts.h"
#include "sequence/file_text.h"

namespace {

// Byte classes: a letter's class is its code (0..31); the others follow.
constexpr std::uint8_t kBlank = 32;   // ' ', '\t'
constexpr std::uint8_t kEol = 33;     // '\n', '\r'
constexpr std::uint8_t kHeader = 34;  // '>', '#', ':'
constexpr std::uint8_t kOther = 35;   // ignored with a warning

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (auto& x : t) x = kOther;
  for (int i = 0; i < kCodeCount; ++i) t[static_cast<std::uint8_t>(kAlphabet[i])] = i;
  t[' '] = t['\t'] = kBlank;
  t['\n'] = t['\r'] = kEol;
  t['>'] = t['#'] = t[':'] = kHeader;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClass = make_classes();

// Codes are counted in blocks while they are still in cache.
constexpr std::int64_t kCountBlock = 1 << 16;

// Line and column of a position, for the rare messages: every '\n' or '\r' ends a line and
// every other character (header lines are never asked about) takes one column.
struct line_tracker {
  const std::uint8_t* text;
  std::size_t pos = 0;         // counted up to here
  long line = 1;               // line at pos
  std::size_t line_begin = 0;  // first position of that line

  void locate(std::size_t p, long* out_line, long* out_column) {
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

#if defined(__SSE2__)
// The common letters A C G T N in either case, handled 16 at a time; all other bytes go through
// the class table one by one.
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

// Bits set in a 16-bit mask (the baseline instruction set has no popcount instruction).
constexpr std::array<std::uint8_t, 256> make_bit_counts() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>((i & 1) + t[i >> 1]);
  return t;
}
constexpr std::array<std::uint8_t, 256> kBitCount = make_bit_counts();
inline int bits16(unsigned m) { return kBitCount[m & 255] + kBitCount[m >> 8]; }
#endif

// The code array: large ones on huge pages where the system offers them (a page fault per
// 4 KiB otherwise costs as much as the whole encoding).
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

struct first_pass {
  std::int64_t letters;
  std::int64_t headers;
};

// Validation and counting: header characters only in column 1, one warning per invalid byte.
first_pass validate_text(const char* file_name, const std::uint8_t* t, std::size_t n) {
  first_pass r{0, 0};
  bool warned[256] = {};
  line_tracker lines{t};
  std::size_t p = 0;
  while (p < n) {
#if defined(__SSE2__)
    while (p + 16 <= n) {
      const common_letters v = classify16(t + p);
      const int run = leading_run(v.letters | v.eols);
      r.letters += bits16(v.letters & ((1u << run) - 1));
      p += static_cast<std::size_t>(run);
      if (run < 16) break;
    }
    if (p >= n) break;
#endif
    const std::uint8_t c = t[p];
    const std::uint8_t k = kClass[c];
    if (k < kCodeCount) {
      ++r.letters;
      ++p;
    } else if (k == kBlank || k == kEol) {
      ++p;
    } else if (k == kHeader) {
      if (p > 0 && kClass[t[p - 1]] != kEol) {
        long line, column;
        lines.locate(p, &line, &column);
        loader_error(
            "file \"%s\" : invalid header char '%c' on Unix line %ld (Windows line %ld), column "
            "%ld\n",
            file_name, c, line, (line + 1) / 2, column);
      }
      ++r.headers;
      const std::size_t e = line_end(t, p, n);
      p = e < n ? e + 1 : n;
    } else {
      if (!warned[c]) {
        warned[c] = true;
        long line, column;
        lines.locate(p, &line, &column);
        loader_warning(
            "file \"%s\" : invalid character '%c' (\"0x%2X\") on Unix line %ld (Windows line %ld), "
            "column %ld (ignored and not reported anymore on this file)\n",
            file_name, c, static_cast<unsigned>(c), line, (line + 1) / 2, column);
      }
      ++p;
    }
  }
  return r;
}

char* copy_name(const char* s, std::size_t len) {
  char* name = static_cast<char*>(xmalloc(len + 1, "chunkname[j]", "CreateData"));
  std::memcpy(name, s, len);
  name[len] = '\0';
  return name;
}

// Chunk name from the rest of a header line: blanks and tabs to '_', at most kChunkNameMax.
char* header_name(const std::uint8_t* s, std::size_t len) {
  if (len > static_cast<std::size_t>(kChunkNameMax)) len = kChunkNameMax;
  char* name = copy_name(reinterpret_cast<const char*>(s), len);
  for (std::size_t i = 0; i < len; ++i)
    if (name[i] == ' ' || name[i] == '\t') name[i] = '_';
  return name;
}

struct encoder {
  sequence_store* store;
  std::int64_t capacity;  // bytes of store->data
  base_counter counts;
};

// Encoding: letters to codes, chunk tables, composition.
void encode_text(const char* file_name, const std::uint8_t* t, std::size_t n, encoder* e) {
  sequence_store* st = e->store;
  std::uint8_t* data = st->data;
  std::int64_t w = 0, c = 0, s = 0, counted = 0;
  std::size_t p = 0;
  while (p < n) {
#if defined(__SSE2__)
    while (p + 16 <= n && w + 16 <= e->capacity) {
      const common_letters v = classify16(t + p);
      const int run = leading_run(v.letters);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(data + w), v.codes);
      w += run;
      p += static_cast<std::size_t>(run);
      if (run < 16) break;
    }
    if (w - counted >= kCountBlock) {
      e->counts.add(data + counted, w - counted);
      counted = w;
    }
    if (p >= n) break;
#endif
    const std::uint8_t k = kClass[t[p]];
    if (k < kCodeCount) {
      data[w++] = k;
      ++p;
    } else if (k != kHeader) {
      ++p;
    } else {
      // Letters before the first header still count in the composition, but not in the store.
      e->counts.add(data + counted, w - counted);
      e->counts.break_run();
      if (c == 0) {
        w = 0;
      } else if (w > s) {
        st->chunksize[c - 1] = static_cast<int>(w - s);
      } else {
        --c;  // the previous header had no letters: this one replaces it
        std::free(st->chunkname[c]);
      }
      st->chunkstart[c] = static_cast<int>(w);
      const std::size_t end = line_end(t, p, n);
      st->chunkname[c] = header_name(t + p + 1, end - p - 1);
      ++c;
      s = w;
      counted = w;
      p = end < n ? end + 1 : n;
    }
  }
  e->counts.add(data + counted, w - counted);

  if (c > 0 && w > s) {
    st->chunksize[c - 1] = static_cast<int>(w - s);
  } else if (c > 1) {
    --c;
    std::free(st->chunkname[c]);
    st->chunkname[c] = nullptr;
  } else {
    // No header followed by a letter: the whole file is one chunk named after it.
    if (c == 1) {
      std::free(st->chunkname[0]);
    } else {
      st->chunkname = static_cast<char**>(xcalloc(1, sizeof(char*), "chunkname", "CreateData"));
      st->chunksize = static_cast<int*>(xcalloc(1, sizeof(int), "chunksize", "CreateData"));
      st->chunkstart = static_cast<int*>(xcalloc(1, sizeof(int), "chunkstart", "CreateData"));
    }
    st->chunkname[0] = copy_name(file_name, std::strlen(file_name));
    st->chunksize[0] = static_cast<int>(e->capacity);
    st->chunkstart[0] = 0;
    c = 1;
  }
  st->nbchunks = static_cast<int>(c);
  st->size = st->chunkstart[c - 1] + st->chunksize[c - 1];
}

}  // namespace

sequence_store* CreateDataFromText(const char* file_name, const std::uint8_t* text,
                                   std::size_t size, std::int64_t letters_max) {
  const first_pass scan = validate_text(file_name, text, size);
  if (scan.letters == 0) loader_error("empty file \"%s\"\n", file_name);
  if (scan.letters > letters_max)
    loader_error("file \"%s\" : %lld letters, more than the %lld that can be indexed\n",
                 file_name, static_cast<long long>(scan.letters),
                 static_cast<long long>(letters_max));

  auto* st = static_cast<sequence_store*>(xcalloc(1, sizeof(sequence_store), "store", "CreateData"));
  st->data = allocate_codes(scan.letters);
  if (scan.headers > 0) {
    const auto h = static_cast<std::size_t>(scan.headers);
    st->chunkname = static_cast<char**>(xcalloc(h, sizeof(char*), "chunkname", "CreateData"));
    st->chunksize = static_cast<int*>(xcalloc(h, sizeof(int), "chunksize", "CreateData"));
    st->chunkstart = static_cast<int*>(xcalloc(h, sizeof(int), "chunkstart", "CreateData"));
  }
  encoder e{st, scan.letters, {}};
  encode_text(file_name, text, size, &e);
  e.counts.store_symmetric(st->base_count, st->trinucleotide_count);
  return st;
}

sequence_store* CreateData(const char* file_name) {
  file_text text;
  read_file_text(file_name, &text);
  sequence_store* st = CreateDataFromText(file_name, text.bytes, text.size);
  release_file_text(&text);
  return st;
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
