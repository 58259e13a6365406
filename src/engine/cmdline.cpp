/*
 * Turns argv into run_options by a left-to-right walk in which a later option overwrites what an
 * earlier one set. One table, kOptions, says how an option is spelled, stored, bounded and
 * explained; the parser, the usage screen and the later walks over argv all read it. A value that
 * is not accepted throws a refusal, which parse_command_line() turns into an error text ending
 * with the usage screen. Output names are checked during the parse, but open_run_outputs() opens
 * the files, so it must come after a successful parse. The options keep pointers into argv, which
 * has to outlive them.
 */
#include "engine/cmdline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/messages.h"
#include "core/output_files.h"
#include "output/formats.h"
#include "scoring/matrix.h"
#include "seeds/seed_patterns.h"
#include "sequence/file_text.h"

namespace {

// Held as a long so that a value is compared with it before being narrowed to int.
constexpr long kIntMax = INT32_MAX;

// A refused command line inside the parse; parse_command_line() adds the usage text of the
// values in force when it was refused.
struct refusal {
  // Owned copies, not pointers: apply_pattern() and apply_display() pass suffixes built in local
  // strings, which are gone once the stack unwinds to the handler.
  std::string prefix, subject, suffix;
};

// The three parts are joined as they are, so the quotes around the subject belong to the end of
// prefix and the start of suffix. Being noreturn, it lets callers use the value right after the
// check and lets the switch in apply_pattern() do without breaks.
[[noreturn]] void refuse(const char* prefix, const char* subject, const char* suffix) {
  throw refusal{prefix, subject, suffix};
}
constexpr long kCostBound = 100000;  // -C and -G values lie in -kCostBound..kCostBound

// Integer value as a 32-bit strtol reads it: leading blanks and sign, trailing text ignored.
int read_int(const char* opt, const char* value) {
  // strtol sets errno on overflow but does not clear it, so a stale ERANGE would refuse a good
  // value.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(value, &end, 10);
  // end == value means that no digits were read. The two INT32 bounds matter where long has 64
  // bits: 3000000000 converts there without ERANGE and would be cut by the cast below. Text after
  // the digits passes, so "12abc" gives 12.
  if (end == value || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    refuse("\"", opt, "\" is not followed by an integer or by an integer outside the range");
  return static_cast<int>(v);
}

// True when value is an integer and nothing else (blanks before it as strtol reads them).
bool whole_int(const char* value) {
  // An empty value or one without digits leaves end at value and gives false; "4x" leaves end at
  // the x and gives false too. Overflow is not looked at here: a number too large passes as whole
  // and is then refused by read_int().
  char* end = nullptr;
  std::strtol(value, &end, 10);
  return end != value && *end == '\0';
}

// Both bounds are inclusive. A value that is no integer is refused by read_int() with its own
// message before the range is looked at.
int read_int_in(const char* opt, const char* value, long lo, long hi) {
  const int v = read_int(opt, value);
  if (v < lo || v > hi) refuse("\"", opt, "\" is followed by an integer outside the range");
  return v;
}

// Bounds are inclusive, and errno is cleared first for the same reason as in read_int().
double read_real_in(const char* opt, const char* value, double lo, double hi) {
  errno = 0;
  const double v = std::strtod(value, nullptr);
  if (errno == ERANGE) refuse("\"", opt, "\" is not followed by a double");
  if (!(v >= lo && v <= hi))  // NaN is refused too
    refuse("\"", opt, "\" is followed by a double outside the range");
  return v;
}

// Needs no special case for the smallest int: it is negative already and returned as it is, and
// the negative of a positive int fits.
int negative_abs(int v) { return v > 0 ? -v : v; }

// A -M or -C replaces the scoring set in force: the matrix of the run is built on the largest
// |score| of every set replaced (the default one included), as each build raised it in turn.
void replace_scoring_set(run_options& o) {
  // Has to run before the new values are stored, since it measures the set about to go.
  // matrix_given tells which one that is: the 16 values or the four costs. The maximum only grows,
  // so after several -M and -C it covers each set that was replaced; the set in force at the end
  // is not included.
  const int m = o.matrix_given ? cost_magnitude(o.matrix_values, 16) : cost_magnitude(o.costs, 4);
  o.replaced_cost_max = std::max(o.replaced_cost_max, m);
}

// The smallest int has no positive counterpart, so it becomes the largest int instead of
// overflowing.
int positive_abs(int v) { return v >= 0 ? v : (v == INT32_MIN ? INT32_MAX : -v); }

// The value packs two digits: the tens choose the order of the records and the units the key
// within it. With -s 74, sort_order and sort_chunk_key become 7 and sort_key becomes 4. There are
// nine keys, 0 to 8, so a value ending in 9, such as 29, is refused although it lies within 0 to
// 89.
void apply_sort(run_options& o, const char* opt, const char* value) {
  const int v = read_int_in(opt, value, 0, 89);
  if (v % 10 == 9) refuse("\"", opt, "\" is followed by integers outside the range");
  o.sort = v;
  o.sort_order = v / 10;
  o.sort_key = v % 10;
  o.sort_chunk_key = v / 10;
}

// A preset is a whole scoring system: four costs, then gap opening and extension. It therefore
// also overwrites the gap costs of a -G to its left, while a -G to its right changes those of the
// preset. The value is checked before replace_scoring_set(), so a refused -M does not touch the
// options.
void apply_matrix(run_options& o, const char* opt, const char* value) {
  const int m = read_int_in(opt, value, 0, kPresetCount - 1);
  replace_scoring_set(o);
  o.matrix = m;
  for (int i = 0; i < 4; ++i) o.costs[i] = kPresets[m][i];
  o.gap_open = kPresets[m][4];
  o.gap_ext = kPresets[m][5];
  // Puts the four costs in force again if an earlier -C gave a full matrix.
  o.matrix_given = 0;
}

// Takes 1 to 4 costs or a full matrix of 16 values; the number of values is known only at the end
// of the list, so they go both to v and, for the first four, straight to o.costs. Costs that the
// list leaves out are derived from those given.
void apply_costs(run_options& o, const char* opt, const char* value) {
  int v[16];
  int count = 0;
  replace_scoring_set(o);
  for (const char* p = value;;) {
    errno = 0;
    char* end = nullptr;
    const long x = std::strtol(p, &end, 10);
    // end == p also catches an empty item: in "5,,-4" the second read starts at a comma, and in
    // "5," it starts at the end of the text.
    if (end == p || errno == ERANGE || x < INT32_MIN || x > INT32_MAX)
      refuse("\"", opt, "\" is not followed by a list of integers");
    // Bounded like the gap costs: the composition correction scales the costs, and larger
    // values would overflow its conversion to int and the extension sums.
    if (x < -kCostBound || x > kCostBound)
      refuse("\"", opt, "\" is followed by integers  outside the range");
    if (count < 4) o.costs[count] = static_cast<int>(x);
    v[count++] = static_cast<int>(x);
    // The search starts at p rather than at end, so what stands between a number and the next
    // comma is skipped: "5x,-4" reads as 5 and -4.
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) break;
    // Reached only when another comma follows, so a list of exactly 16 leaves by the break above,
    // and a 17th value is refused before it could be written past the end of v.
    if (count == 16) refuse(" -\"", opt, "\" has too many arguments");
    p = comma + 1;
  }
  if (count == 16) {
    std::copy(v, v + 16, o.matrix_values);
    o.matrix_given = 1;
    return;
  }
  // Lists of 5 to 15 values are neither costs nor a matrix.
  if (count > 4) refuse(" -\"", opt, "\" has an incorrect number of arguments");
  // The sign checks see the costs in force before the missing ones are filled.
  if (o.costs[0] < 0) {
    print_warning("match costs are converted into positive value");
    // The sign of the match cost must be settled before the missing costs are filled, because with
    // a single value they are its negative: -C -3 warns, becomes 3, and gives 3,-3,-3,-3.
    o.costs[0] = positive_abs(o.costs[0]);
  }
  if (o.costs[1] > 0 || o.costs[2] > 0 || o.costs[3] > 0) {
    print_warning("mismatch costs (transition/transversion/other) are converted into negative "
                  "values");
    // One positive cost sends all three through the conversion; those already negative come out
    // unchanged. With -C 5,4 the 4 becomes -4 here, and the lines below copy it to the last two
    // costs.
    for (int i = 1; i < 4; ++i) o.costs[i] = -positive_abs(o.costs[i]);
  }
  o.matrix_given = 0;
  // At most one of these three cases applies, and with four values none does. For three values the
  // last cost repeats the second, not the third: -C 5,-4,-3 gives 5,-4,-3,-4.
  if (count == 1) o.costs[1] = o.costs[2] = o.costs[3] = -o.costs[0];
  if (count == 2) o.costs[2] = o.costs[3] = o.costs[1];
  if (count == 3) o.costs[3] = o.costs[1];
}

// The numbers are returned as long so that the callers can compare them with their bounds before
// narrowing to int. Text after the second number is not looked at.
void read_int_pair(const char* opt, const char* value, long* a, long* b) {
  if (std::sscanf(value, "%ld,%ld", a, b) != 2)
    refuse("\"", opt, "\" is not followed by an <int>,<int>");
}

void apply_gaps(run_options& o, const char* opt, const char* value) {
  long a = 0, b = 0;
  read_int_pair(opt, value, &a, &b);
  if (a < -kCostBound || a > kCostBound || b < -kCostBound || b > kCostBound)
    refuse("\"", opt, "\" is followed by integers  outside the range");
  o.gap_open = static_cast<int>(a);
  o.gap_ext = static_cast<int>(b);
  // If either cost is positive both are converted, and the one already negative stays: -G 16,-4
  // gives -16 and -4. A cost of zero is kept and gives no warning.
  if (o.gap_open > 0 || o.gap_ext > 0) {
    print_warning("gaps costs are converted into negative values");
    o.gap_open = negative_abs(o.gap_open);
    o.gap_ext = negative_abs(o.gap_ext);
  }
}

void apply_windows(run_options& o, const char* opt, const char* value) {
  long a = 0, b = 0;
  read_int_pair(opt, value, &a, &b);
  // Checked on the long values, before the casts below could cut them; zero is accepted for both.
  if (a < 0 || b < 0 || a > kIntMax || b > kIntMax)
    refuse("\"", opt, "\" is followed by integers  outside the range");
  o.window_min = static_cast<int>(a);
  o.window_max = static_cast<int>(b);
}

// <lambda>,<K> or, as a gapped run reports them, <lambda>,<K>,<slope>,<base> and maybe
// ,<drift>,<start>: slope and base give the length correction of the search space, drift the
// extra fall of ln E per score unit from the score start on.
void apply_lambda(run_options& o, const char* opt, const char* value) {
  double l = 0, k = 0, slope = 0, base = 0, drift = 0, start = 0;
  const int n = std::sscanf(value, "%lf,%lf,%lf,%lf,%lf,%lf", &l, &k, &slope, &base, &drift, &start);
  // sscanf stops at the first field it cannot read, so the count tells which form was given. A
  // count of 3 or 5 is half of a pair and is refused.
  if (n != 2 && n != 4 && n != 6) refuse("\"", opt, "\" is not followed by an <real>,<real>");
  // The tests are written as "not within" because sscanf also reads "nan": every comparison with
  // NaN is false, so the negated form refuses it where a plain "below or above" would let it
  // through.
  if (!(l >= 1e-9 && l <= 1e9 && k >= 1e-9 && k <= 1e9))
    refuse("\"", opt, "\" is followed by integers outside the range");
  if (n >= 4 && !(slope >= 0.0 && slope <= 1e9 && base >= -1e9 && base <= 1e9))
    refuse("\"", opt, "\" is followed by integers outside the range");
  if (n == 6 && !(drift >= 0.0 && drift <= 1e9 && start >= -1e9 && start <= 1e9))
    refuse("\"", opt, "\" is followed by integers outside the range");
  o.lambda = l;
  o.K = k;
  // All six fields are written each time, so a short -L clears the corrections of a longer one
  // before it. A given slope is at least 0, so a negative len_slope can mean "none given";
  // len_base cannot serve for that, as -1 is also a valid base.
  o.len_slope = n >= 4 ? slope : -1.0;
  o.len_base = n >= 4 ? base : -1.0;
  o.tail_drift = n == 6 ? drift : 0.0;
  o.tail_start = n == 6 ? start : 0.0;
}

// The setters of plain flags leave opt and value unused, and have them to fit the function pointer
// in option_def. For an option that takes no value, value is null and must not be read.
void apply_gapped_stats(run_options& o, const char*, const char*) { o.gapped_stats = 1; }
void apply_no_cache(run_options& o, const char*, const char*) { o.no_cache = 1; }

// A value without seed symbols made of letters and digits is meant as a family name.
bool looks_like_name(const char* value) {
  // The cast is needed because isalpha and isalnum are undefined for negative arguments, which a
  // plain char above 127 may be.
  if (!std::isalpha(static_cast<unsigned char>(value[0]))) return false;
  for (const char* c = value; *c != '\0'; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  // A single seed symbol makes the value a pattern: "human" counts as a name, while "T" goes on to
  // set_motifs().
  return std::strpbrk(value, "#@1TXx") == nullptr;
}

// The order of the tests matters. "auto" and the family names are tried first, so a family whose
// name happens to hold a seed symbol is still found. Only a value that looks like a name but
// matches none gets the list of names; the rest is parsed as a pattern, with a message for each
// way that can fail.
void apply_pattern(run_options& o, const char* opt, const char* value) {
  if (std::strcmp(value, "auto") == 0) {
    o.seeds = family_seed_set(find_seed_family("genome"));  // stands until the input sizes are known
    o.seeds.automatic = true;
    return;
  }
  if (const seed_family* family = find_seed_family(value)) {
    o.seeds = family_seed_set(family);
    return;
  }
  if (looks_like_name(value)) {
    std::string names = "\" is not a seed family (auto, genome";
    for (int i = 0; i < kSeedFamilyCount; ++i) names = names + ", " + kSeedFamilies[i].name;
    refuse("pattern \"", value, (names + ")").c_str());
  }
  switch (set_motifs(&o.seeds, value)) {
    case kMotifsOk:
      return;
    case kMotifsNoSymbol:
      refuse("pattern \"", value, "\"  doesn't have any \"#,1\" / \"@,T,X,x\" symbol");
    case kMotifsTooMany:
      refuse("pattern \"", opt, "\" has too many seeds");
    case kMotifsEmpty:
      refuse("pattern \"", value, "\" has an empty seed");
    case kMotifsNoMatch:
      refuse("pattern \"", value, "\" has a seed without any \"#,1\" / \"@,T,X,x\" symbol");
    case kMotifsTooHeavy:
      refuse("pattern \"", value, "\" has a seed heavier than 30 bits");
  }
}

// A format name, or one of the numbered formats.
void apply_display(run_options& o, const char* opt, const char* value) {
  // Names are tried before numbers, so a format with a code outside 0 to 5 can be asked for by
  // name only.
  const int code = display_code(value);
  if (code >= 0) {
    o.display = code;
    return;
  }
  // A number keeps the numeric messages; a word is told the names it could have been.
  const char* p = value;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // A sign counts as the start of a number, so "-1" gets the message about the range and not the
  // list of names.
  if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+') {
    o.display = read_int_in(opt, value, 0, 5);
    return;
  }
  const std::string names = "\" is followed by \"" + std::string(value) +
                            "\", not a format: give 0 to 5 or one of " + display_names();
  refuse("\"", opt, names.c_str());
}

// Comma-separated integers in lo..hi, exactly count of them.
void read_int64_list(const char* opt, const char* value, long long lo, long long hi, int count,
                     long long* out) {
  // Each item must be followed directly by a comma and the last one by the end of the text, so a
  // list that is too short, too long or has blanks before a comma is refused: for two items,
  // "1,2,3" fails at the comma after 2. After the last item p points past the terminating NUL, but
  // the loop ends before it is read.
  const char* p = value;
  for (int i = 0; i < count; ++i) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || (i + 1 < count ? *end != ',' : *end != '\0'))
      refuse("\"", opt, "\" is not followed by the expected list of integers");
    if (v < lo || v > hi) refuse("\"", opt, "\" is followed by integers outside the range");
    out[i] = v;
    p = end + 1;
  }
}

// Leaves room to add such values: even the eight counts of -Z, each up to twice this, sum to at
// most 1.6 * 10^16, far within a long long.
constexpr long long kSpaceMax = 1000000000000000LL;  // 10^15 letters

// Both sizes must be at least 1, unlike the counts of -Z, where a letter may be absent.
void apply_search_space(run_options& o, const char* opt, const char* value) {
  long long v[2];
  read_int64_list(opt, value, 1, kSpaceMax, 2, v);
  o.space1 = v[0];
  o.space2 = v[1];
}

void apply_composition(run_options& o, const char* opt, const char* value) {
  read_int64_list(opt, value, 0, 2 * kSpaceMax, 8, o.composition);
  o.composition_given = 1;
}

void apply_shard(run_options& o, const char* opt, const char* value) {
  long long v[4];
  // The upper bound is what makes the four casts to int below lossless.
  read_int64_list(opt, value, 0, kIntMax, 4, v);
  o.shard = 1;
  o.shard_record1 = static_cast<int>(v[0]);
  o.shard_record2 = static_cast<int>(v[1]);
  o.shard_records1 = static_cast<int>(v[2]);
  o.shard_records2 = static_cast<int>(v[3]);
}

void apply_stats_only(run_options& o, const char*, const char*) { o.stats_only = 1; }
void apply_merge(run_options& o, const char*, const char* value) { o.merge_list = value; }

void apply_lowercase(run_options& o, const char*, const char*) { o.lowercase = 1; }
void apply_mask_repeats(run_options& o, const char*, const char*) { o.mask_repeats = 1; }
// Help and version act as soon as they are met: both calls end in a throw, so arguments further
// right are not looked at, and the defaults that the help shows already include the options to its
// left.
void apply_help(run_options& o, const char*, const char*) { print_usage(o); }
void apply_version(run_options&, const char*, const char*) { print_version(); }
// Declared ahead because the table needs their addresses, while their definitions need the table:
// checking an output name walks argv with option_of().
void apply_output(run_options& o, const char* opt, const char* value);
void apply_quiet(run_options& o, const char*, const char*) { o.quiet = 1; }
void apply_dotplot(run_options& o, const char* opt, const char* value);
void apply_one_to_one(run_options& o, const char*, const char*) { o.one_to_one = 1; }
void apply_summary(run_options& o, const char* opt, const char* value);

// Help writers of the entries whose -h text shows values in force or tables.
void help_presets(FILE* f) {
  auto preset = [f](int i) {
    std::fprintf(f, "%2ld : [%3ld,%3ld,%3ld],(%3ld,%3ld)", static_cast<long>(i),
                 static_cast<long>(kPresets[i][0]), static_cast<long>(kPresets[i][1]),
                 static_cast<long>(kPresets[i][2]), static_cast<long>(kPresets[i][4]),
                 static_cast<long>(kPresets[i][5]));
  };
  // Two presets a row, with the second left out if there is none, so five presets end in a row of
  // one. The row starts are fixed: preset(first) is called without a check, so at least five must
  // exist, and a seventh would not be shown.
  for (int first : {0, 2, 4}) {
    std::fputs("               ", f);
    preset(first);
    if (first + 1 < kPresetCount) {
      std::fputs("  ", f);
      preset(first + 1);
    }
    std::fputs("\n", f);
  }
}

// An entry stores its value through int_target, real_target or apply, tried in that order by
// apply_arguments(). An entry with a name but neither target must have apply set, as it is called
// without a null check. `missing` does double duty: it marks an option that takes a value and
// words the error when there is none.
struct option_def {
  const char* short_name = nullptr;  // null: a row of the -h screen alone (more on an option above)
  const char* long_name = nullptr;
  const char* missing = nullptr;  // suffix of the error for a missing value; nullptr: takes no value
  int run_options::*int_target = nullptr;      // plain integer option, range lo..hi
  double run_options::*real_target = nullptr;  // plain real option, range rlo..rhi
  long lo = 0, hi = 0;
  double rlo = 0, rhi = 0;
  void (*apply)(run_options& o, const char* opt, const char* value) = nullptr;  // any other option
  // drav's additions to the original set: these also read --name=value, and their integers
  // refuse trailing characters (-P 4x). The original ones keep their historical parsing.
  bool added = false;
  // Its -h text, in table order: a blank rule line first where `rule`, then `help`, then what
  // `write_help` writes with the values in force.
  bool rule = false;
  // Empty rather than null, because write_usage() prints it for every entry, including those whose
  // text comes from write_help alone.
  const char* help = "";
  void (*write_help)(FILE* f, const run_options& o) = nullptr;
};

constexpr const char* kNoArgument = "\" found without argument";

// The order is that of the help screen and also gives the indexes of option_at(), so inserting a
// row shifts those after it. The first entry must be a real option, since option_at() falls back
// on it. Names must be unique, because the search stops at the first match.
const option_def kOptions[] = {
    {.short_name = "-h", .long_name = "--help", .apply = apply_help,
     .help = "      -h       display this Help screen\n"},
    {.short_name = "-d", .long_name = "--display", .missing = kNoArgument, .apply = apply_display,
     .help = "      -d <int>    0 : Display alignment positions (kept for compatibility)\n"
             "                  1 : Display alignment positions + alignments + stats (default)\n"
             "                  2 : Display blast-like tabular output\n"
             "                  3 : Display light tabular output (better for post-processing)\n"
             "                  4 : Display BED file output\n"
             "                  5 : Display PSL file output\n"
             "                  or a standard format by name: paf, sam, bam, maf, blast6,\n"
             "                  blast7, bed, psl\n"},
    {.short_name = "-r", .long_name = "--reverse", .missing = kNoArgument, .int_target = &run_options::reverse,
     .hi = 2,
     .help = "      -r <int>    0 : process forward (query) strand\n"
             "                  1 : process Reverse complement strand\n"
             "                  2 : process both forward and Reverse complement strands (default)\n"},
    {.short_name = "-o", .long_name = "--output", .missing = "\" found without filename", .apply = apply_output,
     .help = "      -o <str> Output file\n"},
    {.short_name = "-l", .long_name = "--lowercase", .apply = apply_lowercase,
     .help = "      -l       mask Lowercase regions (seed algorithm only)\n"},
    {.short_name = "-s", .long_name = "--sort", .missing = kNoArgument, .apply = apply_sort,
     .help = "      -s <int> Sort according to\n"
             "                  0 : alignment scores\n"
             "                  1 : entropy\n"
             "                  2 : mutual information (experimental)\n"
             "                  3 : both entropy and score\n"
             "                  4 : positions on the 1st file\n"
             "                  5 : positions on the 2nd file\n"
             "                  6 : alignment % id\n"
             "                  7 : 1st file sequence % id\n"
             "                  8 : 2nd file sequence % id\n"
             "                  10-18 : (0-8) + sort by \"first fasta-chunk order\"\n"
             "                  20-28 : (0-8) + sort by \"second fasta-chunk order\"\n"
             "                  30-38 : (0-8) + sort by \"both first/second chunks order\"\n"
             "                  40-48 : equivalent to (10-18) where \"best score for fst "
             "fasta-chunk\" replaces \"...\"\n"
             "                  50-58 : equivalent to (20-28) where \"best score for snd "
             "fasta-chunk\" replaces \"...\"\n"
             "                  60-68 : equivalent to (70-78), where \"sort by best score of fst "
             "fasta-chunk\" replaces \"...\"\n"
             "                  70-78 : BLAST-like behavior : \"keep fst fasta-chunk order\", then "
             "trigger all hits for all good snd fasta-chunk\n"
             "                  80-88 : equivalent to (30-38) where \"best score for fst/snd "
             "fasta-chunk\"\" replaces \"...\"\n"},
    {.short_name = "-v", .long_name = "--version", .apply = apply_version,
     .help = "      -v       display the current Version\n"},
    {.short_name = "-M", .long_name = "--Matrix", .missing = kNoArgument, .apply = apply_matrix, .rule = true,
     .help = "      -M <int> select a scoring Matrix (default 3):\n"
             "               [Match,Transversion,Transition],(Gopen,Gext)\n",
     .write_help = [](FILE* f, const run_options&) { help_presets(f); }},
    {.short_name = "-C", .long_name = "--Costs", .missing = kNoArgument, .apply = apply_costs,
     .help = "      -C <int>[,<int>[,<int>[,<int>]]]\n"
             "               reset match/mismatch/transistion/other Costs (penalties)\n"
             "               you can also give the 16 values of matrix (ACGT order)\n"},
    {.short_name = "-G", .long_name = "--Gaps", .missing = kNoArgument, .apply = apply_gaps,
     .help = "      -G <int>,<int> reset Gap opening/extension penalties\n"},
    {.short_name = "-L", .long_name = "--Lambda", .missing = kNoArgument, .apply = apply_lambda,
     .help = "      -L <real>,<real> reset Lambda and K parameters of Gumbel law\n"},
    {.short_name = "-X", .long_name = "--Xdrop", .missing = kNoArgument, .int_target = &run_options::xdrop,
     .hi = 100,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -X <int>  Xdrop threshold score (default %ld)\n", static_cast<long>(o.xdrop));
     }},
    {.short_name = "-E", .long_name = "--Expectation", .missing = kNoArgument,
     .real_target = &run_options::evalue, .rlo = 1e-100, .rhi = 1e10,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -E <int>  E-value threshold (default %1.2g)\n", o.evalue);
     }},
    {.short_name = "-e", .long_name = "--entropy", .missing = kNoArgument,
     .real_target = &run_options::entropy_min, .rhi = 6,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -e <real> low complexity filter :\n"
                       "                minimal allowed Entropy of trinucleotide distribution\n"
                       "                ranging between 0 (no filter) and 6 (default %1.2f)\n",
                    o.entropy_min);
     }},
    {.short_name = "-O", .long_name = "--nbO", .missing = kNoArgument, .int_target = &run_options::ungapped_limit,
     .lo = 1, .hi = kIntMax, .rule = true,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -O <int> memory limit of the number of ungapped alignments (default %ld)\n",
                    static_cast<long>(o.ungapped_limit));
     }},
    {.short_name = "-S", .long_name = "--nbs", .missing = kNoArgument, .int_target = &run_options::chunk,
     .hi = kIntMax,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -S <int> Select sequence from the first multi-fasta file (default %ld)\n"
                       "                 * use 0 to select the full first multi-fasta file\n",
                    static_cast<long>(o.chunk));
     }},
    {.short_name = "-T", .long_name = "--Tandems", .missing = kNoArgument, .int_target = &run_options::tandem,
     .hi = kIntMax,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -T <int> forbid aligning too close regions (e.g. Tandem repeats)\n"
                       "               valid for single sequence comparison only (default %ld bp)\n",
                    static_cast<long>(o.tandem));
     }},
    {.short_name = "-p", .long_name = "--pattern", .missing = "\" found without motif", .apply = apply_pattern,
     .rule = true,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -p <str> seed Pattern(s)\n"
                       "                 * use '#' for match\n"
                       "                 * use '@' for match or transition\n"
                       "                 * use '-' or '_' for joker\n"
                       "                 * use ',' for seed separator (max: %ld seeds)\n"
                       "                 - example with one seed :\n"
                       "                    drav file.fas -p  \"#@#--##--#-##@#\"\n"
                       "                 - example with two complementary seeds :\n"
                       "                    drav file.fas -p \"##-#-#@#-##@-##,##@#--@--##-#--###\"\n",
                    static_cast<long>(kMaxSeeds));
       std::fputs("                 (default  \"", f);
       // The last seed is followed by the closing quote instead of a comma, so two seeds print as
       // "A,B" within one pair of quotes.
       for (int i = 0; i < o.seeds.count; ++i)
         std::fprintf(f, "%s%c", o.seeds.pattern[i], i + 1 < o.seeds.count ? ',' : '"');
       std::fputs(")\n", f);
     }},
    {.short_name = "-c", .long_name = "--hitcriterion", .missing = kNoArgument,
     .int_target = &run_options::hit_criterion, .lo = 1, .hi = 2,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -c <int> seed hit Criterion : 1 or 2 seeds to consider a hit (default %ld)\n",
                    static_cast<long>(o.hit_criterion));
     }},
    {.short_name = "-t", .long_name = "--trim", .missing = kNoArgument, .real_target = &run_options::trim,
     .rhi = 1e100, .rule = true,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -t <real> Trim out over-represented seeds codes\n"
                       "                ranging between 0.0 (no trim) and +inf (default %1.2g)\n",
                    o.trim);
     }},
    {.short_name = "-a", .long_name = "--alpha", .missing = kNoArgument, .int_target = &run_options::alpha,
     .lo = 1, .hi = 99,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -a <int> statistical tolerance Alpha (%%) (default %ld%%)\n",
                    static_cast<long>(o.alpha));
     }},
    {.short_name = "-i", .long_name = "--indels", .missing = kNoArgument, .int_target = &run_options::indel_rate,
     .hi = 100,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -i <int> Indel rate (%%)                  (default %ld%%)\n",
                    static_cast<long>(o.indel_rate));
     }},
    {.short_name = "-m", .long_name = "--mutations", .missing = kNoArgument,
     .int_target = &run_options::mutation_rate, .hi = 99,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -m <int> Mutation rate (%%)               (default %ld%%)\n",
                    static_cast<long>(o.mutation_rate));
     }},
    {.short_name = "-W", .long_name = "--Windows", .missing = kNoArgument, .apply = apply_windows, .rule = true,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -W <int>,<int> Window <min,max> range for post-processing and grouping\n"
                       "                     alignments (default <%ld,%ld>)\n",
                    static_cast<long>(o.window_min), static_cast<long>(o.window_max));
     }},
    {.short_name = "-w", .long_name = "--window", .missing = kNoArgument, .real_target = &run_options::window_coef,
     .rhi = 1e16,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -w <real> Window size coefficient for post-processing and grouping\n"
                       "                alignments (default %g)\n"
                       "                NOTE : -w 0 disables post-processing\n",
                    o.window_coef);
     }},
    {.short_name = "-g", .long_name = "--gapped-stats", .apply = apply_gapped_stats, .added = true, .rule = true,
     .help = "      -g, --gapped-stats  E-values, bit scores and thresholds from Lambda and K of\n"
             "                the alignments this search reports between random texts of the\n"
             "                run's dinucleotide frequencies (fitted in a few seconds, then\n"
             "                cached), with the search space corrected for the alignment length;\n"
             "                the report gives them as -L <l>,<k>,<slope>,<base>,<drift>,<start>\n"
             "                for a rerun\n"},
    // -p with a family name.
    {.rule = true,
     .help = "      -p, --pattern <name>  named seed family instead of a pattern list :\n"
             "                 ",
     .write_help = [](FILE* f, const run_options&) {
       for (int i = 0; i < kSeedFamilyCount; ++i)
         std::fprintf(f, "%s%s", kSeedFamilies[i].name, i + 1 < kSeedFamilyCount ? ", " : "");
       std::fprintf(f, " : four seeds of that many bits\n"
                       "                 genome : the family for two genomes (%s)\n"
                       "                 auto : the lightest family whose chance hits stay within\n"
                       "                        %g per position and strand for the input sizes\n",
                    kGenomeFamily, kChanceHitBudget);
     }},
    {.short_name = "-q", .long_name = "--quiet", .apply = apply_quiet, .added = true, .rule = true,
     .help = "      -q, --quiet  no progress dots, parameter summary or statistics report on\n"
             "                standard error; warnings and errors are still written\n"},
    {.short_name = "-D", .long_name = "--dotplot", .missing = "\" found without filename", .apply = apply_dotplot,
     .added = true, .help = "      -D, --dotplot <str>  write an SVG Dot plot of the alignments to file\n"},
    {.short_name = "-U", .long_name = "--stats-only", .apply = apply_stats_only, .added = true, .rule = true,
     .help = "      -U, --stats-only  print the statistics of the whole inputs as -z and -Z\n"
             "                options, and stop (streams the files: sizes beyond one run's\n"
             "                limit work)\n"},
    {.short_name = "-z", .long_name = "--search-space", .missing = kNoArgument, .apply = apply_search_space,
     .added = true,
     .help = "      -z, --search-space <int>,<int>  letters of the whole first and second\n"
             "                inputs, for the E-values and thresholds (default: this run's)\n"},
    {.short_name = "-Z", .long_name = "--composition", .missing = kNoArgument, .apply = apply_composition,
     .added = true,
     .help = "      -Z, --composition <8 int>  A,C,G,T counts of the whole first then second\n"
             "                input, for the matrix correction, Lambda and K\n"},
    {.short_name = "-Y", .long_name = "--shard", .missing = kNoArgument, .apply = apply_shard, .added = true,
     .help = "      -Y, --shard <int>,<int>,<int>,<int>  shard run: indexes of this run's\n"
             "                first records in the whole first and second inputs, records of\n"
             "                the whole first and second inputs; writes the keyed form that -u\n"
             "                merges\n"},
    {.short_name = "-u", .long_name = "--merge", .missing = "\" found without filename", .apply = apply_merge,
     .added = true,
     .help = "      -u, --merge <str>  merge the keyed shard outputs listed in file <str> (a\n"
             "                name a line) into the output of one run on the whole inputs; with\n"
             "                -D and the two whole inputs as files, also its dot plot (shards\n"
             "                written with -D)\n"},
    {.short_name = "-R", .long_name = "--mask-repeats", .apply = apply_mask_repeats,
     .help = "      -R, --mask-repeats  mask Repeats before seeding (tandem, low complexity, high\n"
             "                copy) as lower case, as with -l (seed algorithm only)\n"},
    {.short_name = "-P", .long_name = "--threads", .missing = kNoArgument, .int_target = &run_options::threads,
     .lo = 1, .hi = 256, .added = true, .rule = true,
     .write_help = [](FILE* f, const run_options& o) {
       std::fprintf(f, "      -P, --threads <int>  number of threads that work at once, 1 to 256\n"
                       "                (default %ld); the output is the same for every number\n",
                    static_cast<long>(o.threads));
     }},
    {.short_name = "-1", .long_name = "--one-to-one", .apply = apply_one_to_one, .added = true, .rule = true,
     .help = "      -1, --one-to-one  keep a one-to-one subset: alignments taken by decreasing\n"
             "                score, each cut where it overlaps, on either genome, one kept\n"
             "                before it (pieces of fewer than 50 aligned pairs go)\n"},
    {.short_name = "-y", .long_name = "--summary", .missing = "\" found without filename", .apply = apply_summary,
     .added = true,
     .help = "      -y, --summary <str>  write a comparison summary of the one-to-one set to\n"
             "                file <str> (a name ending in .tsv: tab-separated columns)\n"},
    // -d with the VCF of the one-to-one set.
    {.help = "      -d vcf  the SNPs and indels of the one-to-one set as VCF 4.2, the first\n"
             "                file as reference\n"},
    {.short_name = "-N", .long_name = "--no-cache", .apply = apply_no_cache, .added = true,
     .help = "      -N, --no-cache  -g neither reads nor writes its cache of fitted statistics\n"
             "                ($XDG_CACHE_HOME/drav, default ~/.cache/drav)\n"},
};

// Rows of the help screen have null names and must be skipped before strcmp sees them. The
// comparison is exact and case matters: -M and -m are different options.
const option_def* find_option(const char* arg) {
  for (const option_def& o : kOptions)
    if (o.short_name != nullptr && (std::strcmp(arg, o.short_name) == 0 || std::strcmp(arg, o.long_name) == 0))
      return &o;
  return nullptr;
}

// The option an argument names; *value is the text after '=' of an added option's
// --name=value, else null.
const option_def* option_of(const char* arg, const char** value) {
  *value = nullptr;
  // The whole argument is tried first; the part before '=' counts only when that finds nothing.
  if (const option_def* o = find_option(arg)) return o;
  const char* eq = std::strchr(arg, '=');
  // Tested from left to right, so arg[1] is read only if arg[0] is a dash, which keeps an empty
  // argument within its bounds.
  if (arg[0] != '-' || arg[1] != '-' || eq == nullptr) return nullptr;
  // The lengths are compared because strncmp alone would accept the start of a longer name. For
  // --threads=4 the '=' is at offset 9, the length of "--threads", and value points to the 4. With
  // nothing after the '=' value is an empty string, not null, so the next argument is not taken in
  // its place.
  for (const option_def& o : kOptions)
    if (o.added && o.missing != nullptr && std::strlen(o.long_name) == std::size_t(eq - arg) &&
        std::strncmp(arg, o.long_name, eq - arg) == 0) {
      *value = eq + 1;
      return &o;
    }
  return nullptr;
}

bool is_stdin_name(const char* arg) { return arg[0] == '-' && arg[1] == '\0'; }

// Device and inode together identify a file, so links and other spellings of its path are
// recognized. A name that cannot be looked up matches nothing.
bool same_file(const struct stat& a, const char* name) {
  struct stat b;
  return stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `target` exists and is the same file as one of the file arguments (for `-`, the
// file that standard input reads), a -u list or a shard it lists, or the run's other output.
bool names_an_input(const run_options& opts, const char* target,
                    std::initializer_list<const char*> other_outputs) {
  // Walks the raw argv and not the file names stored so far: an output option is checked when it
  // is met, and the inputs may stand to its right, as in "-o x a.fas x".
  const int argc = opts.argc;
  char* const* argv = opts.argv;
  struct stat out;
  // A target that does not exist yet cannot be an input, which is the usual case.
  if (stat(target, &out) != 0) return false;
  for (const char* other : other_outputs)
    if (other != nullptr && same_file(out, other)) return true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    struct stat in;
    if (is_stdin_name(arg)) {
      // Catches standard input redirected from the very file that is to be written.
      if (fstat(0, &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return true;
      continue;
    }
    if (arg[0] == '-') {
      const char* inline_value = nullptr;
      const option_def* o = option_of(arg, &inline_value);
      // Unknown options, flags and an option whose value is absent have nothing to compare; the
      // first and last are refused by apply_arguments() when it gets there.
      if (o == nullptr || o->missing == nullptr || (!inline_value && i + 1 >= argc)) continue;
      // Its value: only the merge list of -u is read.
      arg = inline_value ? inline_value : argv[++i];
      // The value has been stepped over by now, so it is not mistaken for an input: with "-s 4", a
      // file named 4 may still be the output.
      if (o->apply != apply_merge) continue;
      // Only a list that can be read again: the merge checks the shards of a stream's list.
      struct stat list;
      std::vector<std::string> shards;
      // The list is read quietly, so one that cannot be opened is just passed over here. Control
      // then goes on to the comparison below, which checks the target against the list file
      // itself.
      if (stat(arg, &list) == 0 && S_ISREG(list.st_mode) && read_merge_list(arg, &shards, true))
        for (const std::string& shard : shards)
          if (same_file(out, shard.c_str())) return true;
    }
    if (stat(arg, &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return true;
  }
  return false;
}

// A file that the run writes: an input is refused (writing it would destroy it), and so is the
// run's other output (the two would overwrite each other) and a target that cannot be made (a
// missing or read-only folder, a directory). The file itself is opened only once the whole
// command line is valid, so a refused command line leaves it as it was.
bool can_create(const char* name) {
  struct stat st {};
  // An existing file must be writable: replacing it must not bypass its permissions.
  if (stat(name, &st) == 0) return !S_ISDIR(st.st_mode) && access(name, W_OK) == 0;
  // A name in the root folder needs its own case: the text before its slash is empty, which is no
  // folder name. Making a new entry takes both write and search permission on the folder.
  const char* slash = std::strrchr(name, '/');
  const std::string dir = slash == nullptr ? "." : slash == name ? "/" : std::string(name, slash);
  return access(dir.c_str(), W_OK | X_OK) == 0;
}

// Whether two output names are one file, also when neither exists yet. Made absolute first: a
// relative name of which nothing exists ("x") would otherwise stay as it is and differ from "./x".
bool same_target(const char* a, const char* b) {
  namespace fs = std::filesystem;
  // The overloads that take an error code are used so that a path that cannot be resolved leads to
  // a plainer comparison instead of an exception.
  std::error_code ea, eb;
  const fs::path pa = fs::absolute(a, ea), pb = fs::absolute(b, eb);
  if (ea || eb) return std::strcmp(a, b) == 0;
  const fs::path ca = fs::weakly_canonical(pa, ea), cb = fs::weakly_canonical(pb, eb);
  // When the links cannot be followed, the absolute paths are compared after removing "." and ".."
  // as text, so "out" and "./out" still match.
  return !ea && !eb ? ca == cb : pa.lexically_normal() == pb.lexically_normal();
}

// Two tests are needed against the other outputs: same_target() compares paths and works when
// neither file exists, while names_an_input() compares inodes and so also finds two hard links to
// one file. `what` carries the opening quote of the name.
void check_output(const run_options& o, const char* name, const char* what,
                  std::initializer_list<const char*> other_outputs) {
  for (const char* other : other_outputs)
    if (other != nullptr && same_target(name, other)) refuse(what, name, "\"");
  if (names_an_input(o, name, other_outputs) || !can_create(name)) refuse(what, name, "\"");
}

// Only outputs named further left are known at this point. As each of the three setters passes the
// names of the other two, whichever option comes later makes the comparison, and a clash is found
// in either order.
void apply_output(run_options& o, const char*, const char* value) {
  check_output(o, value, "Can't create output file \"", {o.dotplot_name, o.summary_name});
  o.output_name = value;
}

void apply_dotplot(run_options& o, const char*, const char* value) {
  check_output(o, value, "Can't create dot plot file \"", {o.output_name, o.summary_name});
  o.dotplot_name = value;
}

void apply_summary(run_options& o, const char*, const char* value) {
  check_output(o, value, "Can't create summary file \"", {o.output_name, o.dotplot_name});
  o.summary_name = value;
}

void add_file(run_options& o, const char* name) {
  if (o.file_count == 2) refuse("Too many files : \"", name, "\" is the third one ...");
  // Checked before either strcpy below: a slot must hold the name and its terminating NUL.
  if (std::strlen(name) >= static_cast<std::size_t>(kFileNameSlot))
    refuse("File name too long : \"", name, "\" has more than 16383 characters");
  if (is_stdin_name(name)) {
    // A pipe can be read only once, so only one of the two files can be standard input.
    if (o.file_count == 1 && is_stdin_name(o.file_names[0]))
      refuse("\"", name, "\" twice : standard input can be only one of the two files");
    std::strcpy(o.file_names[o.file_count++], name);
    return;
  }
  // The name is copied first but counted only once the file has proved readable, so file_count
  // covers accepted files only.
  std::strcpy(o.file_names[o.file_count], name);
  if (o.file_count == 0 && o.first_read) {  // only its name is used
    ++o.file_count;
    return;
  }
  // A FIFO is only checked, not opened: opening and closing it here would end the writer's
  // stream (its bytes discarded, or the writer cut off) before the loader reads it.
  struct stat st;
  if (stat(name, &st) == 0 && S_ISFIFO(st.st_mode)) {
    if (access(name, R_OK) != 0) refuse("Can't open file \"", name, "\"");
  } else {
    // Opened just to learn whether it can be read, so that a wrong name is reported while parsing.
    FILE* f = std::fopen(name, "r");
    if (f == nullptr) refuse("Can't open file \"", name, "\"");
    std::fclose(f);
  }
  ++o.file_count;
}

}  // namespace

// Gives the options in command-line order, repeats included, as short name, blank and value. Long
// and --name=value spellings thus yield the same text: "--threads"-style names are reduced to the
// short form, and "--sort 4" becomes "-s 4". A flag gives its name and the blank alone.
std::vector<std::string> shaping_options(const run_options& opts) {
  // Compared by short name, so these options are left out however they were spelled. An option
  // added to the table counts as shaping unless it is listed here.
  static const char* const kNotShaping[] = {"-o", "-D", "-P", "-q", "-U", "-Y", "-u"};
  const int argc = opts.argc;
  char* const* argv = opts.argv;
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) {
    const char* inline_value = nullptr;
    const option_def* o =
        argv[i][0] == '-' && !is_stdin_name(argv[i]) ? option_of(argv[i], &inline_value) : nullptr;
    if (o == nullptr) continue;  // a file
    // Taking the value also moves i past it; otherwise a value that starts with a dash would be
    // read as an option on the next turn.
    const char* value = inline_value                               ? inline_value
                        : o->missing != nullptr && i + 1 < argc ? argv[++i]
                                                                   : "";
    if (std::find_if(std::begin(kNotShaping), std::end(kNotShaping), [o](const char* n) {
          return std::strcmp(n, o->short_name) == 0;
        }) != std::end(kNotShaping))
      continue;
    out.push_back(std::string(o->short_name) + " " + value);
  }
  return out;
}

// The option is looked for by its short name, but found under either spelling. Values have to be
// stepped over, because the parser accepts any text as a value: in "-p -q" the -q is the pattern,
// not the quiet flag.
bool option_given(const run_options& opts, const char* short_name) {
  const int argc = opts.argc;
  char* const* argv = opts.argv;
  for (int i = 1; i < argc; ++i) {
    const char* inline_value = nullptr;
    const option_def* o =
        argv[i][0] == '-' && !is_stdin_name(argv[i]) ? option_of(argv[i], &inline_value) : nullptr;
    if (o == nullptr) continue;
    if (std::strcmp(o->short_name, short_name) == 0) return true;
    if (o->missing != nullptr && !inline_value) ++i;
  }
  return false;
}

// Names are taken a line at a time; blank lines are skipped and a carriage return at the end of a
// line is dropped. `quiet` covers only a list that cannot be opened; errors in its content are
// reported either way. The code counts on print_error() not returning, since f is null or closed
// whenever it is called.
bool read_merge_list(const char* list, std::vector<std::string>* names, bool quiet) {
  FILE* f = std::fopen(list, "r");
  if (!f) {
    if (quiet) return false;
    print_error("Can't open file \"%s\"", list);
  }
  // Cleared only after the list has been opened, so a quiet failure leaves the caller's names as
  // they were.
  names->clear();
  // A name met again is refused as it is read, and the names are held only while the memory
  // limits leave room: an endless list (a stream) ends the run, not the machine's memory.
  std::unordered_set<std::string> seen;
  // The room is checked once per 64 MiB of estimated use and not for each name. A name of 44
  // characters counts as 2 * 44 + 256 = 344 bytes, so about 195,000 of them pass between two
  // checks.
  constexpr std::size_t kRoomStep = std::size_t{64} << 20;
  std::size_t held = 0, next_room_check = kRoomStep;
  auto add = [&](std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return;
    // Names are compared as text, so two spellings of one path are not found here.
    if (!seen.insert(line).second) {
      std::fclose(f);
      print_error("\"%s\" is listed twice in \"%s\" (also as \"%s\")", line.c_str(), list,
                  line.c_str());
    }
    // Its copies in the list and the set, their nodes and the vector's doubling, at most.
    held += 2 * line.size() + 256;
    if (held >= next_room_check) {
      try {
        check_text_room(list, held, kRoomStep);
      } catch (...) {
        // f is a plain stream that nothing else closes, so it is closed before the exception goes
        // on.
        std::fclose(f);
        throw;
      }
      // One step is enough: a line is limited to the length of a file name, so a single name adds
      // far less than 64 MiB.
      next_room_check += kRoomStep;
    }
    names->push_back(line);
  };
  std::string line;
  long line_number = 1;
  // c is an int so that the byte 0xFF stays distinct from EOF.
  for (int c; (c = std::getc(f)) != EOF;) {
    // A NUL is refused because the names are later used as C strings and would end there. The
    // length is checked before a character is appended, so a stream without line ends cannot make
    // the line grow without bound.
    if (c == '\0' || line.size() >= static_cast<std::size_t>(kFileNameSlot - 1)) {
      std::fclose(f);
      print_error("\"%s\" is not a list of keyed shard outputs: line %ld %s", list, line_number,
                  c == '\0' ? "holds a NUL byte" : "is longer than a file name may be");
    }
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    add(line);
    line.clear();
    ++line_number;
  }
  // Takes a last line that has no newline. If the file ends with one, the line is empty here and
  // add() ignores it.
  add(line);
  std::fclose(f);
  return true;
}

namespace {

// Entry i of the options, the rows of the -h screen alone left out.
const option_def& option_at(int i) {
  // The null test comes first, so i counts down on real options alone and the help rows take no
  // index. An index beyond the last option gives the first entry.
  for (const option_def& o : kOptions)
    if (o.short_name != nullptr && i-- == 0) return o;
  return kOptions[0];
}

}  // namespace

// Counts by the same rule as option_at(), so 0 to option_count() - 1 are the indexes that name
// distinct options.
int option_count() {
  int n = 0;
  for (const option_def& o : kOptions) n += o.short_name != nullptr;
  return n;
}
const char* option_short_name(int i) { return option_at(i).short_name; }
const char* option_long_name(int i) { return option_at(i).long_name; }
bool option_takes_value(int i) { return option_at(i).missing != nullptr; }

// The values come from o rather than from the defaults, so the "default" shown for an option is
// whatever is in force when the text is written.
void write_usage(FILE* f, const run_options& o) {
  std::fputs("* Usage :\n", f);
  std::fputs("  drav [options] { file.mfas | file1.mfas file2.mfas }\n", f);
  for (const option_def& d : kOptions) {
    // Prints 79 blanks and a newline: an empty string padded to that width.
    if (d.rule) std::fprintf(f, "%79s\n", "");
    std::fputs(d.help, f);
    if (d.write_help != nullptr) d.write_help(f, o);
  }
}

// Leaves by an exception carrying 0, where option_error() uses 1. It is not a refusal, so the
// handler in parse_command_line() lets it pass.
void print_usage(const run_options& o) {
  write_usage(stdout, o);
  throw drav_error(0, "");
}

void print_version() {
  std::fputs("version 1.15\n", stdout);
  throw drav_error(0, "");
}

// The usage text is written to memory so that it travels in the exception together with the error
// line. Nothing is printed here; whoever catches the exception has the whole text.
void option_error(const run_options& o, const char* prefix, const char* subject, const char* suffix) {
  std::string text = std::string("* Error : \" ") + prefix + subject + suffix + " \"\n";
  char* usage = nullptr;
  std::size_t size = 0;
  // If no memory stream can be had, the error is still thrown, just without the usage text.
  if (FILE* f = open_memstream(&usage, &size)) {
    write_usage(f, o);
    // Must come before the append: the buffer and its size are only sure to be up to date after a
    // flush or close. The buffer then belongs to this function, which frees it.
    std::fclose(f);
    text.append(usage, size);
  }
  std::free(usage);
  throw drav_error(1, std::move(text));
}

namespace {

// How many arguments from argv[i] the @PG line leaves out: -P and -q with their values, which
// change no record (so the SAM header is the same at every thread count); 0 for any other
// argument, an option's value included.
int left_out_of_header(int argc, char* const* argv, int i) {
  // Walks from the first argument each time, because whether argv[i] is an option or a value
  // depends on those before it. For "-P 4 a.fas", i = 1 gives 2; for i = 2 the walk jumps from -P
  // over the 4 and ends without meeting i, which gives 0. "--threads=8" is a single argument and
  // gives 1.
  for (int j = 1; j < argc && j <= i; ++j) {
    const char* value = nullptr;
    const option_def* o = is_stdin_name(argv[j]) ? nullptr : option_of(argv[j], &value);
    const int width = o && o->missing && !value && j + 1 < argc ? 2 : 1;
    // The option is recognized by what it does in the table, so both of its names match.
    if (j == i) return o && (o->apply == apply_quiet || o->int_target == &run_options::threads) ? width : 0;
    j += width - 1;
  }
  return 0;
}

void apply_arguments(run_options& o, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Files and options may be mixed freely, and a lone dash is a file, not an option.
    if (arg[0] != '-' || is_stdin_name(arg)) {
      add_file(o, arg);
      continue;
    }
    const char* value = nullptr;
    const option_def* d = option_of(arg, &value);
    if (d == nullptr) refuse("\"", arg, "\" is not a valid argument");
    if (d->missing != nullptr && value == nullptr) {
      if (i + 1 >= argc) refuse("\"", arg, d->missing);
      // The next argument is taken whatever it starts with, which is what allows negative values
      // such as -G -16,-4.
      value = argv[++i];
    }
    // Must precede read_int_in(), which would read the 4 of "4x" and ignore the rest. Only the
    // added options are this strict.
    if (d->int_target != nullptr && d->added && !whole_int(value))
      refuse("\"", arg, "\" is not followed by an integer or by an integer outside the range");
    if (d->int_target != nullptr)
      o.*d->int_target = read_int_in(arg, value, d->lo, d->hi);
    else if (d->real_target != nullptr)
      o.*d->real_target = read_real_in(arg, value, d->rlo, d->rhi);
    else
      d->apply(o, arg, value);
  }
  // A merge takes its input from the list, so it may go without files. Help and version have left
  // by their exceptions before this point.
  if (o.file_count == 0 && !o.merge_list) refuse("No file found", " ... ", "give at least one file ...");
}

}  // namespace

void parse_command_line(int argc, char** argv, run_options* o) {
  // argc and argv must be stored before the parse starts, because names_an_input() reads them from
  // the options while an output name is being checked.
  o->argc = argc;
  o->argv = argv;
  o->argv_left_out = left_out_of_header;
  try {
    apply_arguments(*o, argc, argv);
  } catch (const refusal& r) {
    // *o holds what was accepted up to the refusal, and these are the values that the usage text
    // shows. Other exceptions, such as those of help and version, pass through unchanged.
    option_error(*o, r.prefix.c_str(), r.subject.c_str(), r.suffix.c_str());
  }
}

run_sinks open_run_outputs(const run_options& o, output_files* files) {
  run_sinks sinks;
  // The three arrays run in parallel: entry i of each stands for the same output, so they must
  // keep one order.
  const char* const names[3] = {o.output_name, o.dotplot_name, o.summary_name};
  FILE** const streams[3] = {&sinks.output, &sinks.dotplot, &sinks.summary};
  static const char* const kWhat[3] = {"Can't create output file \"", "Can't create dot plot file \"",
                                       "Can't create summary file \""};
  for (int i = 0; i < 3; ++i) {
    // An output that was not asked for keeps the initial value of its field in run_sinks.
    if (names[i] == nullptr) continue;
    FILE* f = files->open(names[i]);
    if (f == nullptr) {
      // The streams opened before it go with their temporary files.
      for (int j = 0; j < i; ++j)
        if (names[j] != nullptr) std::fclose(*streams[j]);
      // Throws, so a null stream is not stored below and no partly filled set reaches the caller.
      option_error(o, kWhat[i], names[i], "\"");
    }
    *streams[i] = f;
  }
  return sinks;
}
