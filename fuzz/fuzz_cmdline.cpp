// Fuzz target: the command line on arbitrary argument vectors.
// The input is split at NUL bytes into arguments (after the command name). The run happens in a
// private scratch directory holding two small FASTA files, "a" and "b.fa"; every '/' in an
// argument becomes '_', so that file names and -o stay inside it. After a normal return every
// run parameter and the seed set must be within their documented ranges.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "engine/cmdline.h"
#include "engine/run.h"
#include "harness.h"
#include "output/formats.h"
#include "scoring/matrix.h"
#include "seeds/seed_patterns.h"

namespace {

// Splitting stops once this many arguments are collected, and the rest of the input is ignored.
constexpr int kMaxArgs = 64;
const char* const kFixtures[][2] = {
    {"a", ">one\nACGTACGTTGCAACGTAGGT\n"},
    {"b.fa", ">two\nTTGCAACGTAGGTACGTACG\n>three\nACGTNNNNACGT\n"},
};

// The names are relative, so the working directory must already be the scratch directory.
void write_fixtures() {
  for (const auto& f : kFixtures) {
    FILE* out = std::fopen(f[0], "w");
    if (!out) std::abort();
    std::fputs(f[1], out);
    std::fclose(out);
  }
}

// Removes whatever -o created and puts the fixtures back (-o may have emptied them).
void clean_scratch() {
  DIR* d = opendir(".");
  if (!d) std::abort();
  // Names are collected first and unlinked after closedir, so the directory does not change while
  // it is being read.
  std::vector<std::string> doomed;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    doomed.push_back(name);
  }
  closedir(d);
  for (const std::string& name : doomed) unlink(name.c_str());
  write_fixtures();
}

bool in(long v, long lo, long hi) { return v >= lo && v <= hi; }
// A NaN fails both comparisons, so it is caught as out of range.
bool in_real(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Recomputes weight and span from the pattern text and compares them with the stored values. A '#'
// weighs 2, a '@' 1 and a '-' 0, so "#@-#" has weight 5 and span 4.
void check_seeds(const seed_set& seeds) {
  FUZZ_CHECK(in(seeds.count, 1, kMaxSeeds));
  for (int i = 0; i < seeds.count; ++i) {
    const char* m = seeds.pattern[i];
    int weight = 0, span = 0;
    bool match = false;
    for (; m[span] != '\0'; ++span) {
      FUZZ_CHECK(std::strchr("#@-", m[span]) != nullptr);
      weight += m[span] == '#' ? 2 : m[span] == '@' ? 1 : 0;
      match = match || m[span] != '-';
    }
    FUZZ_CHECK(match);
    FUZZ_CHECK(weight <= kMaxSeedWeight);
    FUZZ_CHECK(seeds.bitweight[i] == weight);
    FUZZ_CHECK(seeds.span[i] == span);
    // Patterns must be ordered by span, which is why the first and last spans have to equal
    // span_min and span_max below.
    if (i > 0) FUZZ_CHECK(seeds.span[i - 1] <= span);
  }
  FUZZ_CHECK(seeds.span_min == seeds.span[0]);
  FUZZ_CHECK(seeds.span_max == seeds.span[seeds.count - 1]);
}

// Holds only for options from a normal return; run_input skips it when the parser ended through an
// exit.
void check_params(const run_options& o, const run_sinks& sinks, const std::vector<std::string>& args) {
  // A merge (-u) reads its inputs from its list file.
  FUZZ_CHECK(in(o.file_count, o.merge_list ? 0 : 1, 2));
  FUZZ_CHECK(in(o.space1, 0, 1000000000000000LL) && in(o.space2, 0, 1000000000000000LL));
  for (long long c : o.composition) FUZZ_CHECK(c >= 0);
  for (int i = 0; i < o.file_count; ++i) {
    bool named = false;
    // Compares contents, so a file name must equal one whole argument, after '/' has been
    // replaced.
    for (const std::string& a : args) named = named || a == o.file_names[i];
    FUZZ_CHECK(named);
  }
  FUZZ_CHECK(in(o.display, 0, 5) || (o.display >= kDisplayPaf && o.display <= kDisplayPsl));
  FUZZ_CHECK(in(o.reverse, 0, 2));
  FUZZ_CHECK(in(o.lowercase, 0, 1));
  // The value packs two digits, order in the tens and key in the units, each from 0 to 8: 70 means
  // order 7 and key 0.
  FUZZ_CHECK(in(o.sort, 0, 88) && o.sort % 10 != 9);
  FUZZ_CHECK(o.sort_order == o.sort / 10 && o.sort_key == o.sort % 10);
  // Output goes to stdout exactly when no output name was given.
  FUZZ_CHECK(sinks.output != nullptr && (o.output_name == nullptr) == (sinks.output == stdout));
  FUZZ_CHECK(o.tandem >= 0 && o.ungapped_limit >= 1 && o.chunk >= 0);
  FUZZ_CHECK(in(o.matrix, 0, kPresetCount - 1));
  // The sign rules for the single costs apply only when no matrix was given.
  if (!o.matrix_given) {
    FUZZ_CHECK(o.costs[0] >= 0);
    for (int i = 1; i < 4; ++i) FUZZ_CHECK(o.costs[i] <= 0);
  }
  FUZZ_CHECK(in(o.gap_open, -100000, 0) && in(o.gap_ext, -100000, 0));
  FUZZ_CHECK(in(o.xdrop, 0, 100));
  FUZZ_CHECK(in_real(o.evalue, 1e-100, 1e10));
  // The two values go together: both at -1.0, or both inside the range. One set without the other
  // fails.
  FUZZ_CHECK((o.lambda == -1.0 && o.K == -1.0) ||
             (in_real(o.lambda, 1e-9, 1e9) && in_real(o.K, 1e-9, 1e9)));
  FUZZ_CHECK(o.window_min >= 0 && o.window_max >= 0);
  FUZZ_CHECK(in_real(o.window_coef, 0, 1e16));
  FUZZ_CHECK(in(o.hit_criterion, 1, 2));
  FUZZ_CHECK(in_real(o.entropy_min, 0, 6));
  FUZZ_CHECK(in_real(o.trim, 0, 1e100));
  FUZZ_CHECK(in(o.mutation_rate, 0, 99));
  FUZZ_CHECK(in(o.alpha, 1, 99));
  FUZZ_CHECK(in(o.indel_rate, 0, 100));
  check_seeds(o.seeds);
}

void run_input(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string arg;
  bool output = false;
  // The loop runs one step past the end so that the last argument, which no NUL closes, is stored
  // too. A trailing NUL therefore adds an empty argument.
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      output = output || arg == "-o" || arg == "--output";
      args.push_back(arg);
      arg.clear();
      if (args.size() == kMaxArgs) break;
    } else {
      arg.push_back(data[i] == '/' ? '_' : static_cast<char>(data[i]));
    }
  }
  // The loop above stores one empty argument even for empty input; clearing it leaves just the
  // command name.
  if (size == 0) args.clear();  // no argument at all
  std::vector<char*> argv;
  std::string command = "drav";
  argv.push_back(command.data());
  // argv points into the strings of args and command, so neither may be changed from here on. The
  // closing null is left out of the count passed to the parser.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  run_options o;
  run_sinks sinks;
  output_files files;
  // A status of -1 means that the calls returned normally, 0 or 1 that they ended through an exit.
  // Options, sinks and files live outside the lambda so that they can be checked and released in
  // either case.
  const int status = run_until_exit([&] {
    parse_command_line(static_cast<int>(argv.size() - 1), argv.data(), &o);
    sinks = open_run_outputs(o, &files);
  });
  FUZZ_CHECK(status == -1 || status == 0 || status == 1);
  if (status < 0) check_params(o, sinks, args);
  // stdout must stay open, since the same process goes on to run further inputs.
  if (sinks.output != stdout) std::fclose(sinks.output);
  if (sinks.dotplot != nullptr) std::fclose(sinks.dotplot);
  if (sinks.summary != nullptr) std::fclose(sinks.summary);
  files.discard();
  o.seeds.clear();
  // Comes after the streams are closed, and only for inputs with an output option, as the others
  // leave the fixtures in place.
  if (output) clean_scratch();
}

std::string g_scratch;

// Registered with atexit, which passes no arguments, hence the global path. The fixtures go first,
// by relative name, because rmdir needs an empty directory; the process then leaves it before
// removing it.
void remove_scratch() {
  for (const auto& f : kFixtures) unlink(f[0]);
  if (chdir("/") == 0) rmdir(g_scratch.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_scratch = make_scratch_dir("drav-fuzz-cmdline");
  // The change of directory must come before write_fixtures, and the process stays there for each
  // input that follows.
  if (chdir(g_scratch.c_str()) != 0) std::abort();
  std::atexit(remove_scratch);
  write_fixtures();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_input(data, size);
  return 0;
}
