// Fuzz target: the multi-FASTA loader on arbitrary bytes.
// Input: one control byte, then the file text. Control bits 0-1 choose the wrapping: 0 the text
// as it is (which may itself start like gzip), 1 gzip, 2 gzip in two members, 3 gzip cut short
// (always an error). Bits 2-4 choose how many segments (1 to 8) the in-memory loader walks in
// parallel.
// The file goes through a memfd and CreateData; the result is compared with a plain one-walk
// reading of the same rules, and CreateDataFromText on the unwrapped text must agree with it.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "sequence/alphabet.h"
#include "sequence/fastq.h"
#include "sequence/file_text.h"
#include "sequence/loader.h"

namespace {

constexpr const char* kMemfdName = "drav-fuzz-loader";
int g_fd = -1;
char g_path[64];

// The loader's rules, one character at a time.
struct expected_store {
  bool error = false;
  std::vector<std::uint8_t> data;
  std::vector<std::string> names;
  std::vector<int> sizes, starts;
  int base[4] = {};
  int tri[64] = {};
};

int letter_code(std::uint8_t c) {
  for (int i = 0; i < kCodeCount; ++i)
    if (static_cast<std::uint8_t>(kAlphabet[i]) == c) return i;
  return -1;
}

bool is_eol(std::uint8_t c) { return c == '\n' || c == '\r'; }
bool is_header(std::uint8_t c) { return c == '>' || c == '#' || c == ':'; }

expected_store read_reference(const char* file_name, const std::uint8_t* t, std::size_t n) {
  expected_store r;
  long letters = 0, column = 1, foreign = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint8_t c = t[p];
    if (letter_code(c) >= 0) {
      ++letters;
      ++column;
    } else if (is_eol(c)) {
      column = 1;
    } else if (is_header(c)) {
      if (column != 1) {
        r.error = true;
        return r;
      }
      while (p < n && !is_eol(t[p])) ++p;
    } else {
      ++column;
      const std::uint8_t lower = c | 0x20;
      if (lower >= 'a' && lower <= 'z' && lower != 'x') ++foreign;
    }
  }
  // Empty, or not DNA: more than a tenth of the sequence letters are not nucleotide codes.
  if (letters == 0 || foreign * 10 > letters + foreign) {
    r.error = true;
    return r;
  }

  std::vector<std::uint8_t> data(static_cast<std::size_t>(letters));
  std::size_t w = 0, s = 0;
  int c = 0;
  std::vector<std::string> names;
  std::vector<int> sizes, starts;
  int bases = 0;
  unsigned key = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const int code = letter_code(t[p]);
    if (code >= 0) {
      data[w++] = static_cast<std::uint8_t>(code);
      const int letter = code & 15;
      if (letter <= 3 || letter == 7) {
        const unsigned b = code_base[code];
        ++r.base[b];
        key = (key * 4 + b) & 63;
        if (++bases >= 3) ++r.tri[key];
      }
    } else if (is_header(t[p])) {
      if (c == 0) {
        w = 0;
      } else if (w > s) {
        sizes[c - 1] = static_cast<int>(w - s);
      } else {
        --c;
        names.pop_back();
        sizes.pop_back();
        starts.pop_back();
      }
      std::size_t e = p + 1;
      while (e < n && !is_eol(t[e])) ++e;
      std::string name(reinterpret_cast<const char*>(t + p + 1), e - p - 1);
      if (name.size() > static_cast<std::size_t>(kChunkNameMax)) name.resize(kChunkNameMax);
      for (char& ch : name)
        if (ch == ' ' || ch == '\t') ch = '_';
      name = name.c_str();  // the store keeps C strings
      names.push_back(name);
      starts.push_back(static_cast<int>(w));
      sizes.push_back(0);
      ++c;
      s = w;
      bases = 0;
      p = e;
    }
  }
  if (c > 0 && w > s) {
    sizes[c - 1] = static_cast<int>(w - s);
  } else if (c > 1) {
    --c;
    names.pop_back();
    sizes.pop_back();
    starts.pop_back();
  } else {
    names = {file_name};
    sizes = {static_cast<int>(letters)};
    starts = {0};
    c = 1;
  }
  const std::size_t size = static_cast<std::size_t>(starts.back()) + sizes.back();
  r.data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
  r.names = names;
  r.sizes = sizes;
  r.starts = starts;
  const int at = r.base[0] + r.base[3], cg = r.base[1] + r.base[2];
  r.base[0] = r.base[3] = at;
  r.base[1] = r.base[2] = cg;
  int old[64];
  std::memcpy(old, r.tri, sizeof old);
  for (int x = 0; x < 64; ++x) {
    const int rc = (3 - (x & 3)) * 16 + (3 - (x >> 2 & 3)) * 4 + (3 - (x >> 4));
    r.tri[x] += old[rc];
  }
  return r;
}

void check_store(const sequence_store* st, const expected_store& want) {
  FUZZ_CHECK(st->nbchunks == static_cast<int>(want.names.size()));
  FUZZ_CHECK(st->size == static_cast<int>(want.data.size()));
  FUZZ_CHECK(std::memcmp(st->data, want.data.data(), want.data.size()) == 0);
  for (int i = 0; i < st->nbchunks; ++i) {
    FUZZ_CHECK(st->chunkstart[i] == want.starts[i]);
    FUZZ_CHECK(st->chunksize[i] == want.sizes[i]);
    FUZZ_CHECK(st->chunksize[i] >= 1);
    FUZZ_CHECK(std::strcmp(st->chunkname[i], want.names[i].c_str()) == 0);
  }
  FUZZ_CHECK(std::memcmp(st->base_count, want.base, sizeof want.base) == 0);
  FUZZ_CHECK(std::memcmp(st->trinucleotide_count, want.tri, sizeof want.tri) == 0);
}

std::vector<std::uint8_t> gzip(const std::uint8_t* p, std::size_t n) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::vector<std::uint8_t> out(deflateBound(&zs, n) + 32);
  zs.next_in = const_cast<Bytef*>(p);
  zs.avail_in = static_cast<uInt>(n);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

void write_memfd(const std::vector<std::uint8_t>& bytes) {
  if (ftruncate(g_fd, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = pwrite(g_fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(done));
    if (r <= 0) std::abort();
    done += static_cast<std::size_t>(r);
  }
}

// True while a mapping of the memfd remains: a load, at either end, unmaps its file.
bool memfd_mapped() {
  const std::string maps = read_text("/proc/self/maps");
  return maps.find(kMemfdName) != std::string::npos;
}

// One load; -1 with the store checked against want, or the exit status.
template <class Load>
int load_and_check(Load load, const expected_store* want) {
  sequence_store* st = nullptr;
  const int status = run_until_exit([&] { st = load(); });
  if (status < 0) {
    if (want) check_store(st, *want);
    free_store(st);
  }
  return status;
}

void run_input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const int mode = data[0] & 3;
  // Half the inputs walk one segment: every thread a run starts costs the sanitizer runtime
  // some memory for the rest of the process.
  static const int kSegments[8] = {1, 1, 1, 1, 2, 3, 5, 8};
  const int segments = kSegments[data[0] >> 2 & 7];
  const std::uint8_t* text = data + 1;
  const std::size_t n = size - 1;

  std::vector<std::uint8_t> file;
  if (mode == 0) {
    file.assign(text, text + n);
  } else if (mode == 1 || mode == 3) {
    file = gzip(text, n);
    if (mode == 3) file.resize(file.size() - 1 - data[0] % 17);  // gzip adds 18 bytes
  } else {
    file = gzip(text, n / 2);
    const std::vector<std::uint8_t> second = gzip(text + n / 2, n - n / 2);
    file.insert(file.end(), second.begin(), second.end());
  }
  write_memfd(file);

  // Plain text that starts like gzip is inflated by the loader, FASTQ is read as the FASTA of
  // its records: only their status is checked. A file must also start as a sequence text.
  const bool raw_gzip = mode == 0 && n >= 2 && text[0] == 0x1f && text[1] == 0x8b;
  const bool fastq = starts_as_fastq(text, n);
  expected_store want = read_reference(g_path, text, n);
  want.error = want.error || !sequence_text_start_ok(text, n);
  const bool status_only = raw_gzip || fastq;
  const int status =
      load_and_check([] { return CreateData(g_path, 4); }, status_only ? nullptr : &want);
  FUZZ_CHECK(status == -1 || status == 1);
  FUZZ_CHECK(!memfd_mapped());
  if (mode == 3) FUZZ_CHECK(status == 1);
  if (mode != 3 && !status_only) FUZZ_CHECK((status == 1) == want.error);

  // The in-memory loader over the unwrapped text, walked in pieces.
  const char* name = "fuzz input";
  const expected_store named = read_reference(name, text, n);
  const int again = load_and_check(
      [&] { return CreateDataFromText(name, text, n, kStoreLettersMax, segments); },
      fastq ? nullptr : &named);
  if (!fastq) FUZZ_CHECK((again == 1) == named.error);
  FUZZ_CHECK(again == -1 || again == 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_fd = memfd_create(kMemfdName, MFD_CLOEXEC);
  if (g_fd < 0) std::abort();
  std::snprintf(g_path, sizeof g_path, "/proc/self/fd/%d", g_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_input(data, size);
  return 0;
}
