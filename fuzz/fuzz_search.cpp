// Fuzz target: a whole small search, in-process through drav_main.
// The input's first bytes choose an option set from the valid ranges (every -d format, both
// strands or one, seeds, costs, thresholds, windows, rates); the rest becomes one or two tiny
// multi-FASTA files (the second a mutated copy of the first, or letters of its own). Results go
// to a temporary -o file. A run must end normally or with a drav_error of status 1, and a
// normal run on two threads, run again on one (on half of those inputs: each run costs), must
// write the same bytes: whatever the thread timing, the output is that of one thread. A run on
// one thread has no timing to vary (its workers take turns), so it is not repeated.
// A run frees what it allocated at either end: LeakSanitizer checks that too.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "engine/run.h"
#include "harness.h"
#include "scoring/matrix.h"
#include "seeds/second_keys.h"
#include "seeds/seed_patterns.h"
#include "sequence/alphabet.h"

namespace {

constexpr std::size_t kMaxLetters = 240;  // per file: small texts keep the runs fast

std::string g_dir;
std::string g_file1, g_file2, g_out;

struct byte_reader {
  const std::uint8_t* p;
  std::size_t n;
  unsigned byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  unsigned u16() { return byte() | byte() << 8; }
  std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }
  int range(int lo, int hi) { return lo + static_cast<int>(u16() % static_cast<unsigned>(hi - lo + 1)); }
  // 10^x for x uniform in [lo, hi]
  double power(double lo, double hi) { return std::pow(10.0, lo + (hi - lo) * u16() / 65535.0); }
};

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Seeds up to 12 bits: heavier ones are valid, but the key index has 2^bits entries per table
// (three tables per seed and strand), so that 30 bits take 8 GB whatever the sequences, and
// making those tables is most of a small run's cost.
constexpr int kSeedWeightMax = 12;

// 1 to 4 seeds of '#', '@' and '-', each with a match symbol; *lightest is the smallest weight
// and *first the first seed's.
std::string seeds(byte_reader& in, int* lightest, int* first) {
  std::string list;
  const int count = in.range(1, 4);
  for (int s = 0; s < count; ++s) {
    if (s) list += ",";
    const int span = in.range(1, 20);
    int weight = 0;
    std::string seed;
    for (int i = 0; i < span; ++i) {
      const unsigned k = in.byte() % 4;
      char c = k < 2 ? '#' : k == 2 ? '@' : '-';
      if (weight + (c == '#' ? 2 : c == '@' ? 1 : 0) > kSeedWeightMax) c = '-';
      weight += c == '#' ? 2 : c == '@' ? 1 : 0;
      seed += c;
    }
    if (weight == 0) {
      seed[0] = '#';
      weight = 2;
    }
    *lightest = std::min(*lightest, weight);
    if (s == 0) *first = weight;
    list += seed;
  }
  return list;
}

std::vector<std::string> options(byte_reader& in, bool* self, int* lightest) {
  const std::uint32_t mask = in.u32();
  auto on = [&](int bit) { return (mask >> bit & 1) != 0; };
  std::vector<std::string> o = {"-d", std::to_string(in.byte() % 6)};
  auto add = [&](const char* opt, const std::string& value) {
    o.push_back(opt);
    o.push_back(value);
  };
  if (on(0)) add("-r", std::to_string(in.byte() % 3));
  if (on(1)) o.push_back("-l");
  if (on(26)) o.push_back("-R");
  if (on(2)) {
    int v = static_cast<int>(in.byte() % 89);
    if (v % 10 == 9) --v;
    add("-s", std::to_string(v));
  }
  if (on(3)) add("-T", std::to_string(in.byte()));
  if (on(4)) add("-O", std::to_string(1 + in.u16()));
  if (on(5)) add("-S", std::to_string(in.byte() % 4));
  if (on(6)) add("-M", std::to_string(in.byte() % 5));
  if (on(7)) {
    static const int kCounts[] = {1, 2, 3, 4, 16};
    const int count = kCounts[in.byte() % 5];
    std::string v;
    for (int i = 0; i < count; ++i) v += (i ? "," : "") + std::to_string(in.range(-10, 10));
    add("-C", v);
  }
  if (on(8)) add("-G", std::to_string(in.range(-40, 40)) + "," + std::to_string(in.range(-10, 10)));
  if (on(9)) add("-X", std::to_string(in.byte() % 101));
  if (on(10)) add("-E", num(in.power(-100, 10)));
  if (on(11)) add("-L", num(in.power(-9, 9)) + "," + num(in.power(-9, 9)));
  if (on(12)) add("-W", std::to_string(in.range(0, 70000)) + "," + std::to_string(in.range(0, 70000)));
  if (on(13)) add("-w", in.byte() < 32 ? "0" : num(in.power(-2, 16)));
  // The default seeds (18 bits) make and fill 2^18-entry tables in every run, most of a run's
  // cost: they are kept only when three flags are set (short inputs read as zeros).
  int first = 18;  // the default seeds' first weight
  if (!(on(14) && on(22) && on(23))) add("-p", seeds(in, lightest, &first));
  if (on(15)) add("-c", std::to_string(1 + in.byte() % 2));
  if (on(16)) add("-e", num(in.byte() * 6.0 / 255));
  if (on(17)) add("-t", in.byte() < 32 ? "0" : num(in.power(-4, 100)));
  if (on(18)) {
    // The hit distance rho grows as (1 - m)^(-w/2) for the first seed's w bits, and its
    // distribution takes rho^2 log rho to compute: most runs keep rho within a few thousand
    // letters; a rare byte lets -m reach 99 (and rho its limit).
    int m = static_cast<int>(in.byte() % 100);
    if (in.byte() != 255) m = std::min(m, static_cast<int>(100.0 * (1.0 - std::pow(64.0, -2.0 / first))));
    add("-m", std::to_string(m));
  }
  if (on(19)) add("-a", std::to_string(1 + in.byte() % 99));
  if (on(20)) add("-i", std::to_string(in.byte() % 101));
  *self = on(21);
  return o;
}

char letter(unsigned b) {
  const unsigned kind = b >> 2;
  if (kind == 63) return 'N';
  if (kind == 62) return "RYKM"[b & 3];
  const char c = "ACGT"[b & 3];
  return kind >= 56 ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string fasta(const std::string& letters, int chunks, const char* stem) {
  std::string text;
  const std::size_t per = letters.size() / static_cast<std::size_t>(chunks) + 1;
  for (int c = 0; c < chunks; ++c) {
    text += ">" + std::string(stem) + std::to_string(c) + " part\n";
    const std::string piece = letters.substr(std::min(letters.size(), per * c), per);
    for (std::size_t i = 0; i < piece.size(); i += 60) text += piece.substr(i, 60) + "\n";
  }
  return text;
}

// One in-process run; the status (-1 normal) and the bytes of the -o file.
int search(std::vector<std::string> args, std::string* out) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int returned = 0;
  const int status = run_until_exit(
      [&] { returned = drav_main(static_cast<int>(argv.size() - 1), argv.data()); });
  if (status < 0) FUZZ_CHECK(returned == 0);
  *out = read_text(g_out);
  return status;
}

void run_input(const std::uint8_t* data, std::size_t size) {
  byte_reader in{data, size};
  bool self = false;
  int lightest = 18;  // the default seeds
  std::vector<std::string> opts = options(in, &self, &lightest);
  // A seed of a few bits hits nearly every pair of positions: fewer letters keep such runs as
  // short as the others.
  const std::size_t max_letters = lightest < 8 ? kMaxLetters / 4 : kMaxLetters;
  const unsigned shape = in.byte();
  const int chunks1 = 1 + static_cast<int>(shape % 3);
  const int chunks2 = 1 + static_cast<int>(shape / 3 % 3);
  const bool related = (shape & 64) == 0;
  const bool on_threads = (shape & 32) != 0;
  const bool repeat = on_threads && (shape & 128) != 0;  // the determinism check

  // The rest: letters of the first file, then either edits that turn it into the second or the
  // second's own letters.
  const std::size_t half = in.n / 2;
  std::string s1, s2;
  for (std::size_t i = 0; i < half && s1.size() < max_letters; ++i) s1 += letter(in.byte());
  if (related) {
    std::size_t at = 0;
    while (in.n > 0 && at < s1.size() && s2.size() < max_letters) {
      const unsigned b = in.byte();
      switch (b % 8) {
        case 5: s2 += "ACGT"[b >> 3 & 3]; ++at; break;  // substitution
        case 6: ++at; break;                              // deletion
        case 7: s2 += "ACGT"[b >> 3 & 3]; break;          // insertion
        default: s2 += s1[at++]; break;
      }
    }
    s2 += s1.substr(at, max_letters - std::min(max_letters, s2.size()));
  } else {
    while (in.n > 0 && s2.size() < max_letters) s2 += letter(in.byte());
  }
  if (s1.empty()) return;

  write_text(g_file1, fasta(s1, chunks1, "first"));
  std::vector<std::string> args = {"drav"};
  args.insert(args.end(), opts.begin(), opts.end());
  // Two threads: the strands still run at once, and a run starts fewer threads.
  args.insert(args.end(), {"-P", on_threads ? "2" : "1", "-o", g_out, g_file1});
  if (!self && !s2.empty()) {
    write_text(g_file2, fasta(s2, chunks2, "second"));
    args.push_back(g_file2);
  }

  if (std::getenv("DRAV_FUZZ_SHOW")) {
    for (const std::string& a : args) std::fprintf(stderr, "%s ", a.c_str());
    std::fprintf(stderr, "\n");
  }
  std::string first, again;
  const int status = search(args, &first);
  FUZZ_CHECK(status == -1 || status == 1);
  if (status < 0 && repeat) {
    std::vector<std::string> one_thread = args;
    for (std::size_t i = 0; i + 1 < one_thread.size(); ++i)
      if (one_thread[i] == "-P") one_thread[i + 1] = "1";
    FUZZ_CHECK(search(one_thread, &again) == -1);
    FUZZ_CHECK(first == again);
  }
}

void remove_files() {
  for (const std::string& p : {g_file1, g_file2, g_out}) unlink(p.c_str());
  rmdir(g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = make_scratch_dir("drav-fuzz-search");
  g_file1 = g_dir + "/first.fa";
  g_file2 = g_dir + "/second.fa";
  g_out = g_dir + "/out.txt";
  std::atexit(remove_files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  buffer_discarded_stderr();
  run_input(data, size);
  return 0;
}
