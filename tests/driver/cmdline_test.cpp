// The command line as a user meets it: messages, usage text and exit status of the binary,
// plus the stored values of the options that print nothing.
#include "engine/cmdline.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/options.h"
#include "driver/generated_inputs.h"
#include "output/formats.h"
#include "scoring/matrix.h"
#include "seeds/seed_patterns.h"
#include "sequence/sequence_fixtures.h"
#include "support/test_support.h"

namespace {

// Reads the expected usage text from its golden file on the first call and keeps it for the
// process. The refusal tests append it to an error line, and the usage tests compare it with
// standard output, so a change to the program's help must be made in the golden file as well.
const std::string& usage() {
  static const std::string text = read_file(source_path("tests/driver/golden/usage.txt"));
  return text;
}

// Accepted command lines go on to load and search, so the files must be long enough for the
// seeds; b is a mutated copy of part of a, so that two-file runs find an alignment.
const std::string& sequence_a() {
  static const std::string s = [] {
    // A fixed generator seed gives the same 400 letters on each run. Other tests rest on that
    // length: the -z boundary of 400 and the chance-hit figures of the seed family lines would
    // change with it.
    gen::splitmix64 g(11);
    return gen::random_dna(g, 400);
  }();
  return s;
}

// Writes the file on the first call and hands out the same path afterwards. Tests share the file,
// so a test that needs to damage or overwrite an input must make its own, as the output tests do.
std::string fasta() {
  static const std::string path = temp_file("cmd_a.fa", gen::fasta_record("a", sequence_a()));
  return path;
}

std::string fasta_b() {
  // Takes the 300 letters of a from position 60 and mutates them with a fixed seed. The result is
  // 297 letters long, a number that the seed family test uses in its expected chance hits.
  static const std::string path = [] {
    gen::splitmix64 g(12);
    return temp_file("cmd_b.fa",
                     gen::fasta_record("b", gen::mutate(g, sequence_a().substr(60, 300), 50, 5)));
  }();
  return path;
}

// A run whose command line was accepted: no command-line error and no usage text, the run
// reached its reports and ended normally; the warnings given come first, in that order.
void expect_accepted(const run_result& r, const std::string& warnings = "") {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("* Usage :"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("* Error"), std::string::npos) << r.err;
  // The warnings must open the error stream exactly, and the search on the next line starts just
  // after them. With the default empty string the first check is trivial and the second refuses a
  // warning anywhere, so callers that expect none need not say so.
  EXPECT_EQ(r.err.substr(0, warnings.size()), warnings);
  EXPECT_EQ(r.err.find("* Warning", warnings.size()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("* Statistical parameters\n"), std::string::npos) << r.err;
}

// Builds the whole error line, newline included. The quotes around the subject are not added here,
// so prefix and suffix must bring them: a lone quote, "-d" and a suffix starting with a quote give
// * Error : " "-d" found without argument " as the line.
std::string error_line(const std::string& prefix, const std::string& subject,
                       const std::string& suffix) {
  return "* Error : \" " + prefix + subject + suffix + " \"\n";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Replaces the first occurrence alone, so the text searched for must carry enough context to be
  // unique. When it is missing the test is marked as failed and the text returned unchanged;
  // calling replace with npos would throw instead.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Joins n copies of the two-symbol seed with commas, so seeds(3) is "##,##,##". An n below 1 still
// gives one seed. Used to step over the limit on the number of seeds: 32 pass and 33 do not.
std::string seeds(int n) {
  std::string s = "##";
  for (int i = 1; i < n; ++i) s += ",##";
  return s;
}

// Gives n costs with a positive first one and negative others, so costs(4) is "1,-1,-1,-1". The
// signs are already those the program wants, which keeps conversion warnings out of the tests that
// count arguments.
std::string costs(int n) {
  std::string s = "1";
  for (int i = 1; i < n; ++i) s += ",-1";
  return s;
}

TEST(CommandLine, UsageAndVersion) {
  ASSERT_FALSE(usage().empty());
  for (const char* h : {"-h", "--help"}) {
    run_result r = run_drav({h});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage());  // on standard output, for `drav -h | less`
    EXPECT_EQ(r.err, "");
  }
  for (const char* v : {"-v", "--version"}) {
    // The value 9 is out of range for -d, so status 0 shows that the version option ends the run
    // at its own place in the line, before later arguments are looked at.
    run_result r = run_drav({v, "-d", "9"});  // ends before the bad value
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "version 1.15\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(CommandLine, UsageShowsValuesReadBeforeHelp) {
  // The usage text prints the values in force at the moment -h is reached. -X is given twice to
  // show that the later 50 is the one printed, and the bad -d after -h must have no effect.
  run_result r = run_drav({"-X", "30", "-X", "50", "-e", "3.5", "-O", "7", "-S", "2", "-T", "0",
                           "-c", "1", "-t", "0.5", "-a", "10", "-i", "20", "-m", "30", "-W",
                           "10,20", "-w", "2.5", "-E", "1e-5", "-p", "##,#@#", "-h", "-d", "9"});
  // The expectation is the golden text with each changed default substituted, so it also fixes the
  // number formats: 1e-5 is shown as 1e-05 and 3.5 as 3.50. The words kept around some values tell
  // similar defaults apart, such as "score (default 25)" and "(default 25%)".
  std::string u = usage();
  u = replaced(u, "score (default 25)", "score (default 50)");
  u = replaced(u, "threshold (default 10)", "threshold (default 1e-05)");
  u = replaced(u, "(default 2.80)", "(default 3.50)");
  u = replaced(u, "(default 1000000)", "(default 7)");
  u = replaced(u, "file (default 0)", "file (default 2)");
  u = replaced(u, "(default 16 bp)", "(default 0 bp)");
  u = replaced(u, "(default  \"###-#@-##@##,###--#-#--#-###\")", "(default  \"##,#@#\")");
  u = replaced(u, "a hit (default 2)", "a hit (default 1)");
  u = replaced(u, "(default 0.001)", "(default 0.5)");
  u = replaced(u, "(default 5%)", "(default 10%)");
  u = replaced(u, "(default 8%)", "(default 20%)");
  u = replaced(u, "(default 25%)", "(default 30%)");
  u = replaced(u, "<64,65536>", "<10,20>");
  u = replaced(u, "alignments (default 16)", "alignments (default 2.5)");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, u);
}

struct error_case {
  std::vector<std::string> args;
  std::string line;  // the error line; the usage text follows
};

TEST(CommandLine, ErrorsPrintMessageAndUsageAndEndWithStatusOne) {
  const std::string a = fasta();
  // Neither this file nor the directory of the next path may exist: the first must fail to open
  // for reading and the second must fail to be created. Do not let another test make them in the
  // shared temporary directory.
  const std::string missing = temp_dir() + "/no_such.fa";
  const std::string bad_out = temp_dir() + "/no_dir/out.txt";
  const std::string q = "\"";
  // Some refusals differ in stage and hence in wording. For -s, 90 is above the largest value 88
  // and gets the singular "an integer outside the range", while 19 and 89 hold the digit 9 and get
  // the plural form. For -C, 5 and 15 values are the wrong number, 17 are too many, and so are 16
  // followed by a comma.
  const error_case cases[] = {
      {{}, error_line("No file found", " ... ", "give at least one file ...")},
      {{"-l", "-d", "2"}, error_line("No file found", " ... ", "give at least one file ...")},
      {{a, "-d"}, error_line(q, "-d", "\" found without argument")},
      {{a, "--display"}, error_line(q, "--display", "\" found without argument")},
      {{a, "-G"}, error_line(q, "-G", "\" found without argument")},
      {{a, "-p"}, error_line(q, "-p", "\" found without motif")},
      {{a, "--output"}, error_line(q, "--output", "\" found without filename")},
      {{a, "-u"}, error_line(q, "-u", "\" found without filename")},
      {{a, "-z"}, error_line(q, "-z", "\" found without argument")},
      {{"-z", "5", a}, error_line(q, "-z", "\" is not followed by the expected list of integers")},
      {{"-z", "5,6,7", a}, error_line(q, "-z", "\" is not followed by the expected list of integers")},
      {{"-Z", "1,2,3,4,5,6,7", a}, error_line(q, "-Z", "\" is not followed by the expected list of integers")},
      {{"-Y", "1,2", a}, error_line(q, "-Y", "\" is not followed by the expected list of integers")},
      {{"-d", "pav", a}, error_line(q, "-d", "\" is followed by \"pav\", not a format: give 0 to 5 or one of paf, sam, bam, maf, blast6, blast7, bed, psl, vcf")},
      {{"-Y", "0,0,1,2147483648", a}, error_line(q, "-Y", "\" is followed by integers outside the range")},
      {{"-X", "", a}, error_line(q, "-X", "\" is not followed by an integer or by an integer outside the range")},
      {{"-O", "2147483648", a}, error_line(q, "-O", "\" is not followed by an integer or by an integer outside the range")},
      {{"-d", "-3", a}, error_line(q, "-d", "\" is followed by an integer outside the range")},
      {{"-s", "90", a}, error_line(q, "-s", "\" is followed by an integer outside the range")},
      {{"-s", "19", a}, error_line(q, "-s", "\" is followed by integers outside the range")},
      {{"-s", "89", a}, error_line(q, "-s", "\" is followed by integers outside the range")},
      {{"-L", "0,1", a}, error_line(q, "-L", "\" is followed by integers outside the range")},
      {{"-L", "1,2e9", a}, error_line(q, "-L", "\" is followed by integers outside the range")},
      {{"-C", "2,x", a}, error_line(q, "-C", "\" is not followed by a list of integers")},
      {{"-C", "2,,3", a}, error_line(q, "-C", "\" is not followed by a list of integers")},
      {{"-C", costs(17), a}, error_line(" -\"", "-C", "\" has too many arguments")},
      {{"-C", costs(16) + ",", a}, error_line(" -\"", "-C", "\" has too many arguments")},
      {{"-C", costs(5), a}, error_line(" -\"", "-C", "\" has an incorrect number of arguments")},
      {{"-C", costs(15), a}, error_line(" -\"", "-C", "\" has an incorrect number of arguments")},
      // Costs are bounded like the gap costs; from about 1.29e9 the corrected matrix overflowed.
      {{"-C", "2000000000,-1", a}, error_line(q, "-C", "\" is followed by integers  outside the range")},
      {{"-C", "5,-100001", a}, error_line(q, "-C", "\" is followed by integers  outside the range")},
      {{"-C", costs(15) + ",100001", a}, error_line(q, "-C", "\" is followed by integers  outside the range")},
      {{"-G", "5", a}, error_line(q, "-G", "\" is not followed by an <int>,<int>")},
      {{"-W", "a,b", a}, error_line(q, "-W", "\" is not followed by an <int>,<int>")},
      {{"-G", "100001,0", a}, error_line(q, "-G", "\" is followed by integers  outside the range")},
      {{"-G", "0,-100001", a}, error_line(q, "-G", "\" is followed by integers  outside the range")},
      {{"-W", "-1,5", a}, error_line(q, "-W", "\" is followed by integers  outside the range")},
      {{"-L", "1", a}, error_line(q, "-L", "\" is not followed by an <real>,<real>")},
      {{"-L", "1,1,2", a}, error_line(q, "-L", "\" is not followed by an <real>,<real>")},
      {{"-L", "1,1,-1,0", a}, error_line(q, "-L", "\" is followed by integers outside the range")},
      {{"-L", "1,1,1,0,0.1", a}, error_line(q, "-L", "\" is not followed by an <real>,<real>")},
      {{"-L", "1,1,1,0,-0.1,50", a}, error_line(q, "-L", "\" is followed by integers outside the range")},
      {{"-E", "1e999", a}, error_line(q, "-E", "\" is not followed by a double")},
      {{"-E", "0", a}, error_line(q, "-E", "\" is followed by a double outside the range")},
      {{"-e", "nan", a}, error_line(q, "-e", "\" is followed by a double outside the range")},
      {{"-t", "inf", a}, error_line(q, "-t", "\" is followed by a double outside the range")},
      {{"-p", "--_-", a}, error_line("pattern \"", "--_-", "\"  doesn't have any \"#,1\" / \"@,T,X,x\" symbol")},
      {{"-zz", a}, error_line(q, "-zz", "\" is not a valid argument")},
      {{"-", "-"}, error_line(q, "-", "\" twice : standard input can be only one of the two files")},
      {{"-", a, "-"}, error_line("Too many files : \"", "-", "\" is the third one ...")},
      {{"--", a}, error_line(q, "--", "\" is not a valid argument")},
      {{a, a, a}, error_line("Too many files : \"", a, "\" is the third one ...")},
      {{a, missing}, error_line("Can't open file \"", missing, "\"")},
      {{"-o", bad_out, a}, error_line("Can't create output file \"", bad_out, "\"")},
      {{a, "-D"}, error_line(q, "-D", "\" found without filename")},
      {{a, "--dotplot"}, error_line(q, "--dotplot", "\" found without filename")},
      {{"-D", bad_out, a}, error_line("Can't create dot plot file \"", bad_out, "\"")},
      {{"-D", a, a}, error_line("Can't create dot plot file \"", a, "\"")},
      {{"-q", "-d", "9", a}, error_line(q, "-d", "\" is followed by an integer outside the range")},
      // An invalid option before -h ends the run with its own error.
      {{"-X", "101", "-h"}, error_line(q, "-X", "\" is followed by an integer outside the range")},
  };
  for (const error_case& c : cases) {
    std::string shown;
    for (const auto& s : c.args) shown += s + " ";
    SCOPED_TRACE(shown);
    run_result r = run_drav(c.args);
    EXPECT_EQ(r.status, 1);
    // Compares the entire error stream, so a stray warning or a report heading before the message
    // fails the case just as a wrong message does.
    EXPECT_EQ(r.err, c.line + usage());
    EXPECT_EQ(r.out, "");
  }
}

struct range_case {
  const char* option;
  const char* value;
  // Tells whether the command line parser takes the value. The run may still be refused later by
  // the driver, which happens for one entry of the table.
  bool accepted;
};

TEST(CommandLine, RangeBoundaries) {
  // The table holds plain character pointers, so this string needs a name that outlives the loop;
  // taking c_str() of a temporary would leave the entry dangling.
  const std::string sixteen = costs(16);
  // Entries mostly come in pairs around a limit, such as -X 100 and 101. Others fix how text is
  // read: -d takes " +3x" as 3, whereas -P refuses "4x" and "--threads" refuses "3 " with its
  // trailing space, though a leading space passes. For -W the first number may exceed the second,
  // as 2147483647,5 shows.
  const range_case cases[] = {
      {"-d", "0", true},      {"-d", "5", true},      {"-d", "6", false},
      {"-d", " +3x", true},   {"-d", "paf", true},    {"-d", "blast7", true},
      {"-d", "PAF", false},   {"-d", "bed12", false}, {"-r", "0", true},      {"-r", "2", true},
      {"-r", "3", false},     {"-s", "0", true},      {"-s", "88", true},
      {"-s", "-1", false},    {"-T", "0", true},      {"-T", "-1", false},
      {"-O", "1", true},      {"-O", "0", false},     {"-O", "2147483647", true},
      {"-S", "0", true},      {"-S", "-1", false},    {"-M", "0", true},
      {"-M", "4", true},      {"-M", "5", false},     {"-M", "-1", false},
      {"-X", "0", true},      {"-X", "100", true},    {"-X", "101", false},
      {"-c", "1", true},      {"-c", "2", true},      {"-c", "0", false},
      {"-c", "3", false},     {"-m", "0", true},      {"-m", "99", true},
      {"-m", "100", false},   {"-a", "1", true},      {"-a", "99", true},
      {"-a", "0", false},     {"-a", "100", false},   {"-i", "0", true},
      {"-i", "100", true},    {"-i", "101", false},   {"-i", "-1", false},
      {"-E", "1e-100", true}, {"-E", "1e10", true},   {"-E", "1.1e10", false},
      {"-E", "9e-101", false}, {"-w", "0", true},     {"-w", "1e16", true},
      {"-w", "1.1e16", false}, {"-w", "-0.5", false}, {"-e", "0", true},
      {"-e", "6", true},      {"-e", "6.01", false},  {"-e", "abc", true},
      {"-t", "0", true},      {"-t", "1e100", true},  {"-t", "1.1e100", false},
      {"-G", "-100000,-100000", true}, {"-G", "0,0", true},
      {"-L", "1e-9,1e9", true}, {"-L", "1e-10,1", false},
      {"-L", "0.15,0.06,1.2,-20", true}, {"-L", "0.15,0.06,0,2e9", false},
      {"-W", "0,0", true},    {"-W", "2147483647,5", true}, {"-W", "2147483648,5", false},
      {"-C", sixteen.c_str(), true}, {"-C", "5", true}, {"-C", "5,-4,-3,-4", true},
      {"-C", "100001", false},
      // A run refuses -z and -Z values below what it loaded (the 400 letters here).
      {"-z", "400,400", true}, {"-z", "1000000000000000,1000000000000000", true},
      {"-z", "0,5", false},   {"-z", "5,1000000000000001", false},
      {"-Z", "2000000000000000,2000000000000000,2000000000000000,2000000000000000,1000,1000,1000,1000", true},
      {"-Z", "1,1,1,1,1,1,1,-1", false},
      {"-P", "1", true},      {"-P", "256", true},    {"-P", "0", false},
      {"-P", "257", false},   {"--threads", "3", true}, {"--threads", "-1", false},
      {"-P", "4x", false},    {"-P", " 4", true},     {"--threads", "3 ", false},
      {"-O", "5x", true},  // the original options keep ignoring what follows the number
  };
  const std::string a = fasta();
  // Accepted by the command line, refused by the driver: rho grows past its bound.
  const std::string rho_error =
      "* Error : \"the hit distance rho would exceed 32768 letters : please lower the mutation "
      "rate with the -m option, or use seeds with fewer '#' with the -p option\" \n";
  for (const range_case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    run_result r = run_drav({c.option, c.value, a});
    // The one value that parses but cannot run. The error stream must equal the driver's message
    // alone, so this refusal brings no usage text and comes before the reports are written.
    if (c.accepted && std::string(c.option) == "-m" && std::string(c.value) == "99") {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, rho_error);
    } else if (c.accepted) {
      expect_accepted(r);
    } else {
      EXPECT_EQ(r.status, 1);
      // Matches the start of the message up to the word "is", which both "is followed by" and "is
      // not followed by" share. The table therefore need not say which of the two wordings a bad
      // value gets; the exact texts are checked in the error test above.
      EXPECT_EQ(r.err.rfind("* Error : \" \"" + std::string(c.option) + "\" is ", 0), 0u) << r.err;
    }
  }
}

TEST(CommandLine, LongFormsActLikeShortOnes) {
  // Each value must be accepted without a warning, since expect_accepted is called with none. That
  // is why the gap costs are negative here, and why the sizes for --search-space and --composition
  // lie above the 400 letters loaded.
  const char* names[][2] = {
      {"--display", "1"}, {"--reverse", "1"}, {"--sort", "1"}, {"--Tandems", "1"},
      {"--nbO", "1"}, {"--nbs", "1"}, {"--Matrix", "1"}, {"--Costs", "1"}, {"--Gaps", "-1,-1"},
      {"--Xdrop", "1"}, {"--Expectation", "1"}, {"--Lambda", "1,1"}, {"--Windows", "1,1"},
      {"--window", "1"}, {"--pattern", "##"}, {"--hitcriterion", "1"}, {"--entropy", "1"},
      {"--trim", "1"}, {"--mutations", "1"}, {"--alpha", "1"}, {"--indels", "1"},
      {"--search-space", "1000,1000"}, {"--composition", "1000,1000,1000,1000,1000,1000,1000,1000"},
  };
  const std::string a = fasta();
  for (auto& n : names) {
    SCOPED_TRACE(n[0]);
    // --lowercase takes no value, so the path after it must be read as the input file. If it
    // swallowed the path, the run would end for lack of a file.
    expect_accepted(run_drav({n[0], n[1], "--lowercase", a}));
  }
}

// drav's added options also read --name=value; the original ones and options without a value
// do not.
TEST(CommandLine, AddedOptionsTakeNameEqualsValue) {
  const std::string a = fasta();
  const std::string plot = temp_dir() + "/cmd_eq_plot.txt";
  // The first two literals are wrapped in std::string because a braced list in a range-for needs
  // elements of one type, and the third element is already a std::string.
  for (const std::string& arg : {std::string("--threads=3"), std::string("--search-space=1000,1000"), "--dotplot=" + plot}) {
    SCOPED_TRACE(arg);
    expect_accepted(run_drav({arg, a}));
  }
  // Text in the file shows that the part after the equals sign was used as its name, which the
  // acceptance check alone would not tell.
  EXPECT_FALSE(read_file(plot).empty());
  // The first three name an option that takes this form but give it a bad value, so the message is
  // about the integer; an empty value counts as a missing integer, not as a missing argument. The
  // last three do not take the form at all, and the argument as a whole is unknown. In both groups
  // the message quotes the full argument, value included.
  const struct {
    const char* arg;
    const char* error;
  } refused[] = {
      {"--threads=3x", "\" is not followed by an integer or by an integer outside the range"},
      {"--threads=", "\" is not followed by an integer or by an integer outside the range"},
      {"--threads=0", "\" is followed by an integer outside the range"},
      {"--quiet=1", "\" is not a valid argument"},
      {"--nbO=5", "\" is not a valid argument"},
      {"-P=3", "\" is not a valid argument"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.arg);
    const run_result r = run_drav({c.arg, a});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, error_line("\"", c.arg, c.error) + usage());
  }
}

TEST(CommandLine, CostAndGapSignWarnings) {
  const std::string a = fasta();
  const std::string match = "* Warning : \"match costs are converted into positive value\" \n";
  const std::string mismatch =
      "* Warning : \"mismatch costs (transition/transversion/other) are converted into negative "
      "values\" \n";
  const std::string gaps = "* Warning : \"gaps costs are converted into negative values\" \n";
  // A single -C value warns about the match cost alone, because the mismatch costs are then
  // derived from it. For "2,-3,1" the positive third value is enough for the mismatch warning. The
  // gap warning appears once whether one or both numbers are positive, and zero does not cause it.
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-C", "-2,3", a}, match + mismatch},
      {{"-C", "2,-3,1", a}, mismatch},
      {{"-C", "-2", a}, match},
      {{"-G", "10,-2", a}, gaps},
      {{"-G", "10,2", a}, gaps},
      {{"-G", "0,0", a}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    expect_accepted(run_drav(c.args), c.err);
  }
}

TEST(CommandLine, SeedPatternRefusals) {
  const std::string a = fasta();
  // The limits are met from both sides: 16 '#' symbols are refused here while 15 are accepted
  // below, and adding one '@' to 15 '#' is refused too, so '@' counts towards the weight. The
  // message for too many seeds names the option, the others quote the value given.
  struct {
    std::string value;
    std::string line;
  } cases[] = {
      {seeds(33), error_line("pattern \"", "-p", "\" has too many seeds")},
      {"##,,##", error_line("pattern \"", "##,,##", "\" has an empty seed")},
      {"##,", error_line("pattern \"", "##,", "\" has an empty seed")},
      {",##", error_line("pattern \"", ",##", "\" has an empty seed")},
      {"##,-_-", error_line("pattern \"", "##,-_-", "\" has a seed without any \"#,1\" / \"@,T,X,x\" symbol")},
      {"################", error_line("pattern \"", "################", "\" has a seed heavier than 30 bits")},
      {"##,#######@########", error_line("pattern \"", "##,#######@########", "\" has a seed heavier than 30 bits")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    run_result r = run_drav({"-p", c.value, a});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, c.line.size()), c.line);
    EXPECT_NE(r.err.find("* Usage :\n"), std::string::npos);
  }
  // The accepted neighbours of the refusals above: the largest number of seeds, the heaviest seed
  // of '#' symbols, and a plain list of two seeds.
  for (const std::string& ok : {seeds(32), std::string("###############"), std::string("##,#@#")}) {
    SCOPED_TRACE(ok);
    expect_accepted(run_drav({"-p", ok, a}));
  }
  // A value of letters and digits without a seed symbol is taken for a family name.
  const std::string families = "\" is not a seed family (auto, genome, w16, w18, w20, w22, w24)";
  // Near misses of real names: a cut one, a weight not on the list, a capital letter, a trailing
  // letter, and a word that is no family. They show that the name must match exactly and that the
  // message lists the choices.
  for (const char* name : {"genom", "w23", "Auto", "w22b", "seeds2"}) {
    SCOPED_TRACE(name);
    run_result r = run_drav({"-p", name, a});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, error_line("pattern \"", name, families) + usage());
  }
}

TEST(CommandLine, SeedFamiliesAndTheirReportLine) {
  const std::string a = fasta(), b = fasta_b();
  // For the 16-bit family the product runs 400 * 297 = 118800, / 348.5 = about 340.9, * 4 = about
  // 1363.6, / 65536 = about 0.0208. Two more bits divide the result by four, which gives 0.0052 at
  // 18 bits and 0.0013 at 20.
  struct {
    std::vector<std::string> args;
    std::string line;  // the family line of the parameter summary, empty for none
  } cases[] = {
      // Chance hits for 400 x 297 letters and four seeds: 400 * 297 / 348.5 * 4 * 2^-w.
      {{"-p", "auto"}, "  seed family = \"w16\" (chosen by auto), weight = 16 bits, chance hits = 0.0208 per position and strand\n"},
      {{"--pattern", "genome"}, "  seed family = \"w22\", weight = 22 bits, chance hits = 0.000325 per position and strand\n"},
      {{"-p", "w18"}, "  seed family = \"w18\", weight = 18 bits, chance hits = 0.0052 per position and strand\n"},
      {{"-p", "auto", "-p", "##-#"}, ""},  // the last -p wins
      {{"-p", "##-#", "-p", "w20"}, "  seed family = \"w20\", weight = 20 bits, chance hits = 0.0013 per position and strand\n"},
      {{}, ""},
  };
  // The loop takes the cases by non-const reference because the two input paths are appended to
  // the arguments. The trace text is built first, so it shows the options alone.
  for (auto& c : cases) {
    std::string shown;
    for (const auto& s : c.args) shown += s + " ";
    SCOPED_TRACE(shown);
    c.args.push_back(a);
    c.args.push_back(b);
    run_result r = run_drav(c.args);
    expect_accepted(r);
    const size_t at = r.err.find("  seed family = ");
    // An empty expected line means that the summary must not mention a family, either because no
    // -p was given or because a literal pattern replaced the family.
    if (c.line.empty()) {
      EXPECT_EQ(at, std::string::npos) << r.err;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << r.err;
    // Cuts from the start of the family line through its newline, so text added at the end of that
    // line fails the comparison.
    EXPECT_EQ(r.err.substr(at, r.err.find('\n', at) + 1 - at), c.line) << r.err;
    // The family's patterns are the seed lines just above.
    EXPECT_NE(r.err.find("weight = " + c.line.substr(c.line.find("weight = ") + 9, 2) + " bits, span"),
              std::string::npos);
  }
}

TEST(CommandLine, AutoTakesRhoFromTheFamilyItChooses) {
  // At 60 % mutations rho of the 22-bit family passes its bound, that of the 16-bit one that
  // auto takes for these small inputs does not.
  const std::string a = fasta(), b = fasta_b();
  // Both runs use the same mutation rate and inputs, so the seeds alone decide the outcome. If
  // auto computed rho before picking its family, or from the wrong one, the second run could not
  // reach the expected 7601.
  run_result genome = run_drav({"-m", "60", "-p", "genome", a, b});
  EXPECT_EQ(genome.status, 1);
  EXPECT_EQ(genome.err.rfind("* Error : \"the hit distance rho would exceed 32768 letters", 0), 0u) << genome.err;
  run_result chosen = run_drav({"-m", "60", "-p", "auto", a, b});
  expect_accepted(chosen);
  EXPECT_NE(chosen.err.find("  rho    = 7601\n"), std::string::npos) << chosen.err;
}

TEST(CommandLine, FileArguments) {
  const std::string a = fasta(), b = fasta_b();
  // Options and files interleave; the same file may be named twice, but not three times.
  run_result r = run_drav({a, "-d", "0", b});
  expect_accepted(r);
  EXPECT_NE(r.err.find("  first DNA file : \"" + a + "\""), std::string::npos);
  EXPECT_NE(r.err.find("  second DNA file : \"" + b + "\""), std::string::npos);
  EXPECT_EQ(r.out.substr(0, 2), "*(");  // -d 0 after the first file still applies
  r = run_drav({a, a});
  expect_accepted(r);
  EXPECT_NE(r.err.find("  second DNA file : \"" + a + "\""), std::string::npos);
  r = run_drav({a, a, b});
  EXPECT_EQ(r.status, 1);
  // The path quoted must be the third one given, here b, and not one of the two accepted before
  // it.
  EXPECT_EQ(r.err, error_line("Too many files : \"", b, "\" is the third one ...") + usage());

  // Names must fit their slot: 16383 characters pass the check (then fail to open), 16384 do not.
  const std::string fits(16383, 'x'), too_long(16384, 'x');
  r = run_drav({fits});
  EXPECT_EQ(r.status, 1);
  // The wording is what matters: a "can't open" message shows that the longest permitted name got
  // past the length check, since a name of this length cannot be opened anyway.
  EXPECT_EQ(r.err, error_line("Can't open file \"", fits, "\"") + usage());
  r = run_drav({too_long});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, error_line("File name too long : \"", too_long,
                              "\" has more than 16383 characters") + usage());
}

// Runs a shell command line with $DRAV set to the binary; standard output and the status.
run_result run_shell(const std::string& command) {
  // The two result files have fixed names and are overwritten by the next call, so the output is
  // read back before returning.
  const std::string out = temp_dir() + "/shell.out", err = temp_dir() + "/shell.err";
  // DRAV is set as a shell variable for the command to expand. The redirections are appended at
  // the end of the line, so in a pipeline they catch the output of its last command, and for a
  // braced group that of the whole group. Paths sit in single quotes and must not contain one
  // themselves.
  const std::string line = "DRAV='" + std::string(DRAV_BINARY) + "'; " + command + " >'" + out +
                           "' 2>'" + err + "'";
  const int status = std::system(line.c_str());
  // std::system returns a wait status, which has to be decoded before it can be compared with an
  // exit code. 128 stands for a shell that did not exit normally.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, read_file(out), read_file(err)};
}

TEST(CommandLine, StandardInputAsEitherFile) {
  const std::string a = fasta(), b = fasta_b();
  const std::string text_a = read_file(a), text_b = read_file(b);
  // The runs on named files are the reference: reading the same letters from standard input, plain
  // or compressed, must give the same records byte for byte.
  const std::string pair = run_drav({"-d", "3", a, b}).out;
  const std::string self = run_drav({"-d", "3", a}).out;
  // Without this check two empty outputs would compare equal and the cases below would prove
  // nothing.
  ASSERT_NE(pair, "");
  struct {
    std::vector<std::string> args;
    std::string input;
    std::string expect;
  } cases[] = {
      {{"-d", "3", "-", b}, text_a, pair},
      {{"-d", "3", "-", b}, gzip_text(text_a), pair},
      {{"-d", "3", a, "-"}, text_b, pair},
      {{"-d", "3", a, "-"}, gzip_text(text_b, 2), pair},
      {{"-d", "3", "-"}, text_a, self},
  };
  for (const auto& c : cases) {
    // The size of the input is part of the trace because plain and compressed cases share their
    // arguments. The fourth argument is absent in the one-file case, so it is looked up with a
    // bound check.
    SCOPED_TRACE(c.args[2] + " " + (c.args.size() > 3 ? c.args[3] : "") + " " +
                 std::to_string(c.input.size()));
    run_result r = run_drav(c.args, c.input);
    expect_accepted(r);
    EXPECT_EQ(r.out, c.expect);
  }
  // Through a pipe, and from a standard input already partly read.
  const std::string gz = temp_file("cmd_b.fa.gz", gzip_text(text_b));
  // A pipe cannot be rewound, so the compressed form has to be recognised and read in one forward
  // pass.
  EXPECT_EQ(run_shell("cat '" + gz + "' | \"$DRAV\" -q -d 3 '" + a + "' -").out, pair);
  const std::string led = temp_file("cmd_led.fa", "not a sequence line\n" + text_a);
  // The shell's read takes the first line and leaves the shared file offset just after it. The
  // program must go on from there; reopening or rewinding the file would put the junk line in
  // front of the sequence and change the result.
  EXPECT_EQ(run_shell("{ read -r line; \"$DRAV\" -q -d 3 - '" + b + "'; } <'" + led + "'").out,
            pair);
  // An input named by -o is refused when it arrives as standard input too.
  const std::string in = temp_file("cmd_stdin_in.fa", text_a);
  // The command line names the input as "-" alone, so comparing path strings cannot reveal the
  // clash. The file behind the open standard input has to be compared with the target of -o.
  run_result r = run_shell("\"$DRAV\" -o '" + in + "' - <'" + in + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, error_line("Can't create output file \"", in, "\"") + usage());
  EXPECT_EQ(read_file(in), text_a);
}

TEST(CommandLine, QuietRunsWriteOnlyWarningsAndErrors) {
  const std::string a = fasta(), b = fasta_b();
  // A run without -q supplies the expected records, so the loop below checks that silence on the
  // error stream costs nothing on standard output.
  const run_result loud = run_drav({"-d", "1", a, b});
  expect_accepted(loud);
  for (const char* q : {"-q", "--quiet"}) {
    SCOPED_TRACE(q);
    run_result r = run_drav({q, "-d", "1", a, b});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, loud.out);
  }
  // Warnings and errors are still written, alone.
  run_result r = run_drav({"-q", "-C", "-2", a, b});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "* Warning : \"match costs are converted into positive value\" \n");
  const std::string empty = temp_file("cmd_empty.fa", "");
  r = run_drav({"-q", a, empty});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("* Error : ", 0), 0u) << r.err;
  // The first newline must be the last character, which means one line and no usage text. An empty
  // stream would pass this line, as find gives npos and size() - 1 wraps round to the same value;
  // the check before it catches that case.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(CommandLine, OutputFileIsWrittenOnlyByAnAcceptedRun) {
  const std::string a = fasta();
  const std::string out = temp_file("cmd_out.txt", "old content");
  // -o comes before the bad -d, so the output name is already known when the error is found. The
  // old content survives because the target is left alone until the whole line has been accepted.
  run_result r = run_drav({"-o", out, "-d", "9", a});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(out), "old content");
  // An accepted run writes its records to the file and nothing to standard output.
  const std::string fresh = temp_dir() + "/cmd_fresh.txt";
  r = run_drav({"--output", fresh, "-d", "0", a, fasta_b()});
  expect_accepted(r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(fresh).substr(0, 2), "*(");
}

TEST(CommandLine, OutputFileNeverOverwritesAnInput) {
  const std::string content = ">in\nACGTACGTTT\n";
  const std::string in = temp_file("cmd_in.fa", content);
  const std::string link = temp_dir() + "/cmd_in_link.fa";
  const std::string hard = temp_dir() + "/cmd_in_hard.fa";
  // Links left by an earlier run would make symlink and link fail because the names exist, so they
  // are removed first. The results are ignored since the links are normally absent.
  unlink(link.c_str());
  unlink(hard.c_str());
  ASSERT_EQ(symlink(in.c_str(), link.c_str()), 0);
  // The leading colons are needed: the local string named link hides the function of the same
  // name.
  ASSERT_EQ(::link(in.c_str(), hard.c_str()), 0);
  const std::string dotted = temp_dir() + "/./cmd_in.fa";
  const std::string a = fasta();
  // The target differs in spelling or kind from the input in several cases, while the error must
  // quote it as it was given. The cases show that the clash is detected by file identity, in
  // either order of -o and input.
  struct {
    std::vector<std::string> args;
    std::string target;
  } cases[] = {
      {{"-o", in, in}, in},             // input named after -o
      {{in, a, "-o", in}, in},          // input named before -o
      {{"-o", dotted, a, in}, dotted},  // another path to the same file
      {{"-o", link, in}, link},         // through a symbolic link
      {{"-o", hard, in}, hard},         // through a hard link
      {{"-o", in, "-d", "9", in}, in},  // refused before the later error is reached
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    run_result r = run_drav(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, error_line("Can't create output file \"", c.target, "\"") + usage());
    // Checked after each case, because a refusal that came after the file had been truncated would
    // still print the right message.
    EXPECT_EQ(read_file(in), content);
  }
  // The value of an earlier -o is not an input.
  const std::string out = temp_file("cmd_other.txt", "x");
  // The target exists and is named twice, yet the run is accepted: a file given to -o does not
  // count as something the run reads.
  expect_accepted(run_drav({"-o", out, "-o", out, a}));
}

// In-process: the values stored by options that print nothing.
class StoredValues : public testing::Test {
 protected:
  void parse(std::vector<std::string> args) {
    args.insert(args.begin(), "drav");
    args.push_back(fasta());
    // The pointers are taken once the program name and the input path have been added, since a
    // later insertion could move the strings. The closing null pointer follows the convention for
    // argv in main.
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    // A fresh record makes the parses in one test independent of each other. It also drops the
    // pointers into the previous arguments before the assignments below release them.
    o_ = run_options{};
    parse_command_line(static_cast<int>(args.size()), argv.data(), &o_);
    testing::internal::GetCapturedStderr();
    // Moving a vector hands over its buffer without moving the strings, so pointers into them stay
    // valid even for short strings that store their text inside the object. A copy would leave the
    // record pointing at memory that ends with this function.
    kept_ = std::move(args);  // the names of the record point into the arguments
    argv_ = std::move(argv);
  }
  // Compares the four cost slots in index order, which is the order of the values given to -C: in
  // "4,-3,-1" the -1 lands in slot 2. Slot 3 takes the second value when no fourth is given.
  void expect_costs(int m, int tv, int ts, int other) {
    EXPECT_EQ(o_.costs[0], m);
    EXPECT_EQ(o_.costs[1], tv);
    EXPECT_EQ(o_.costs[2], ts);
    EXPECT_EQ(o_.costs[3], other);
  }
  // The record from the latest parse. Its name pointers lead into kept_, so they hold until the
  // next call of parse.
  run_options o_;
  // The matrix the parsed options give, and its largest |entry|.
  int matrix_entry(int x, int y, int* max = nullptr) {
    // Builds the table anew from the current record on each call, so it reflects the options as
    // parsed and leaves nothing behind for the next check.
    score_table t;
    int m = 0;
    options_matrix(o_, &t, &m);
    if (max) *max = m;
    return t.cells[x][y];
  }
  std::vector<std::string> kept_;
  std::vector<char*> argv_;
};

TEST_F(StoredValues, CostsFillAndConvert) {
  // One value fills the three mismatch slots with its negated size, so 2 gives 2, -2, -2, -2. With
  // two values the second fills them instead, and the signs are converted whatever was typed, so
  // -2,3 is stored as 2, -3, -3, -3.
  parse({"-C", "2"});
  expect_costs(2, -2, -2, -2);
  EXPECT_EQ(matrix_entry(0, 0), 2);
  parse({"-C", "2,-3"});
  expect_costs(2, -3, -3, -3);
  parse({"-C", "-2,3"});
  expect_costs(2, -3, -3, -3);
  parse({"-C", "4,-3,-1"});
  expect_costs(4, -3, -1, -3);
  parse({"-C", "6,-5,-2,-7"});
  expect_costs(6, -5, -2, -7);
  EXPECT_EQ(o_.matrix_given, 0);
  // A one-value -C checks the costs in force before the fill: nothing positive left here.
  parse({"-C", "2,-3", "-C", "-4"});
  expect_costs(4, -4, -4, -4);
  // Sixteen values set the matrix flag and are stored as given: the positive 2, 3 and 4 in the
  // mismatch slots are not negated as in the short form. A later short -C clears the flag, so the
  // record goes back to the four costs.
  parse({"-C", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"});
  EXPECT_EQ(o_.matrix_given, 1);
  expect_costs(1, 2, 3, 4);
  parse({"-C", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", "-C", "3"});
  EXPECT_EQ(o_.matrix_given, 0);
  expect_costs(3, -3, -3, -3);
}

TEST_F(StoredValues, LaterOptionsOverrideEarlierOnes) {
  // A -C after -M replaces the costs and leaves the gap costs at -8 and -2. In the reverse order
  // below, -M 1 replaces both, so nothing of the earlier 7 remains in the costs.
  parse({"-M", "0", "-C", "7"});
  expect_costs(7, -7, -7, -7);
  EXPECT_EQ(o_.gap_open, -8);
  EXPECT_EQ(o_.gap_ext, -2);
  EXPECT_EQ(matrix_entry(0, 0), 7);
  parse({"-C", "7", "-M", "1"});
  expect_costs(2, -3, -2, -3);
  EXPECT_EQ(o_.gap_open, -12);
  EXPECT_EQ(o_.matrix, 1);
  EXPECT_EQ(matrix_entry(0, 0), 2);
  parse({"-M", "2", "-G", "-20,-1"});
  EXPECT_EQ(o_.gap_open, -20);
  EXPECT_EQ(o_.gap_ext, -1);
  parse({"-d", "3", "-d", "0"});
  EXPECT_EQ(o_.display, 0);
  // Format names and numbers are stored in the same field, so a later one of either kind replaces
  // the earlier.
  parse({"--display", "sam", "-d", "bam"});
  EXPECT_EQ(o_.display, kDisplayBam);
}

// Each -M or -C builds on the largest |score| of the sets it replaces: a 16-value matrix scores
// its non-base entries with it, and regroup and assembly bound their scores with it.
TEST_F(StoredValues, MatrixMaximumKeepsTheReplacedSets) {
  // N and T are positions in the score table. In the 16-value case the largest score is still 5
  // when the first row gets its non-base entry, hence -5, and it has reached 16 by the row of T,
  // hence -16. After -C 30 it is 30 from the beginning, so that entry is -30.
  constexpr int N = 6, T = 3;
  const std::string values = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
  struct {
    std::vector<std::string> args;
    int x, y, entry, max;
  } cases[] = {
      {{}, 0, N, -4, 5},
      {{"-C", "1,-1"}, 0, 0, 1, 5},  // the default set's 5 stays
      {{"-C", "20", "-C", "1,-1"}, 0, 0, 1, 20},
      {{"-C", values}, 0, N, -5, 16},  // at A/N the maximum is still the default's 5
      {{"-C", values}, T, N, -16, 16},
      {{"-C", "30", "-C", values}, 0, N, -30, 30},
      {{"-C", values, "-M", "0"}, 0, 0, 1, 16},
      {{"-C", values, "-C", "2,-1,-1,-1"}, 0, N, -1, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    parse(c.args);
    int max = 0;
    // Entry and maximum come from the same call, so both describe one build of the matrix. The
    // maximum does not fall when a smaller set follows: 20 and then 1,-1 still reports 20.
    EXPECT_EQ(matrix_entry(c.x, c.y, &max), c.entry);
    EXPECT_EQ(max, c.max);
  }
}

TEST_F(StoredValues, SeedFamilyNames) {
  parse({"-p", "auto"});
  EXPECT_TRUE(o_.seeds.automatic);  // the family is picked once the sizes are known
  parse({"-p", "genome"});
  EXPECT_FALSE(o_.seeds.automatic);
  // Stops the test here if no family was stored, because the next lines read through the pointer.
  ASSERT_NE(o_.seeds.family, nullptr);
  EXPECT_STREQ(o_.seeds.family->name, kGenomeFamily);
  EXPECT_EQ(o_.seeds.bitweight[0], o_.seeds.family->bitweight);
  parse({"-p", "auto", "-p", "w24"});
  EXPECT_FALSE(o_.seeds.automatic);
  EXPECT_STREQ(o_.seeds.family->name, "w24");
  EXPECT_EQ(o_.seeds.bitweight[0], 24);
  // A literal pattern must clear the family left by an earlier -p and replace its seeds, otherwise
  // the summary would report a family that the run does not use.
  parse({"-p", "w24", "-p", "#@#"});
  EXPECT_EQ(o_.seeds.family, nullptr);
  EXPECT_EQ(o_.seeds.count, 1);
  parse({"-p", "auto", "-p", "#@#"});
  EXPECT_FALSE(o_.seeds.automatic);
  parse({});
  EXPECT_EQ(o_.seeds.family, nullptr);
  EXPECT_FALSE(o_.seeds.automatic);
  EXPECT_STREQ(o_.seeds.pattern[0], "###-#@-##@##");
}

TEST_F(StoredValues, GapsLambdaWindowsSortAndOthers) {
  parse({"-G", "10,-2"});
  EXPECT_EQ(o_.gap_open, -10);
  EXPECT_EQ(o_.gap_ext, -2);
  parse({"-G", "0,0"});
  EXPECT_EQ(o_.gap_open, 0);
  EXPECT_EQ(o_.gap_ext, 0);
  // The third and fourth values are the length correction, stored as slope and base. Without them
  // the slope is left negative, which works as the mark for "none" because the command line
  // refuses a negative slope such as the one in 1,1,-1,0.
  parse({"-L", "0.5,0.125,1.5,-20"});
  EXPECT_DOUBLE_EQ(o_.len_slope, 1.5);
  EXPECT_DOUBLE_EQ(o_.len_base, -20.0);
  parse({"-L", "1.5,0.25"});  // two values: no length correction
  EXPECT_DOUBLE_EQ(o_.lambda, 1.5);
  EXPECT_DOUBLE_EQ(o_.K, 0.25);
  EXPECT_LT(o_.len_slope, 0.0);
  parse({"--threads=7", "--search-space=5,6"});
  EXPECT_EQ(o_.threads, 7);
  EXPECT_EQ(o_.space1, 5);
  EXPECT_EQ(o_.space2, 6);
  parse({"--gapped-stats"});
  EXPECT_EQ(o_.gapped_stats, 1);
  parse({"-W", "5,9"});
  EXPECT_EQ(o_.window_min, 5);
  EXPECT_EQ(o_.window_max, 9);
  // The two digits are stored apart: 38 gives order 3 and key 8, and this order comes with the
  // chunk key 3.
  parse({"-s", "38"});
  EXPECT_EQ(o_.sort, 38);
  EXPECT_EQ(o_.sort_order, 3);
  EXPECT_EQ(o_.sort_key, 8);
  EXPECT_EQ(o_.sort_chunk_key, 3);
  parse({"-d", "3x", "-w", "0", "-l", "-r", "1"});
  EXPECT_EQ(o_.display, 3);
  EXPECT_EQ(o_.window_coef, 0.0);
  EXPECT_EQ(o_.lowercase, 1);
  EXPECT_EQ(o_.mask_repeats, 0);
  EXPECT_EQ(o_.reverse, 1);
  EXPECT_EQ(o_.file_count, 1);
  EXPECT_STREQ(o_.file_names[0], fasta().c_str());
  parse({"--mask-repeats"});
  EXPECT_EQ(o_.mask_repeats, 1);
  parse({"-R"});
  EXPECT_EQ(o_.mask_repeats, 1);
  // A second -p replaces the whole list and does not add to it: two seeds followed by one leave a
  // count of one.
  parse({"-p", "##,#", "-p", "@##"});
  ASSERT_EQ(o_.seeds.count, 1);
  EXPECT_STREQ(o_.seeds.pattern[0], "@##");
  const std::string out = temp_dir() + "/cmd_stored.txt";
  parse({"-o", out});
  EXPECT_STREQ(o_.output_name, out.c_str());
  // Takes charge of the file opened for -o. It is not committed here, so the temporary file goes
  // when the object ends, and the test closes the stream itself before that.
  output_files files;
  const run_sinks sinks = open_run_outputs(o_, &files);
  EXPECT_NE(sinks.output, stdout);
  std::fclose(sinks.output);
}

}  // namespace

namespace {

// The parse fills the record it is given and opens no output until open_run_outputs.
TEST_F(StoredValues, ParseFillsOnlyTheRecordItIsGiven) {
  const std::string out = temp_dir() + "/cmd_record_only.txt";
  // A file left by an earlier run would make the existence check below fail for the wrong reason.
  std::remove(out.c_str());
  parse({"-X", "7", "-E", "3", "-P", "2", "-w", "0", "-o", out});
  EXPECT_EQ(o_.xdrop, 7);
  EXPECT_EQ(o_.threads, 2);
  EXPECT_FALSE(std::filesystem::exists(out));
  // The record holds its command line: what a shard's digest is made of.
  EXPECT_EQ(shaping_options(o_), (std::vector<std::string>{"-X 7", "-E 3", "-w 0"}));
  EXPECT_TRUE(option_given(o_, "-P"));
  EXPECT_FALSE(option_given(o_, "-M"));
}

}  // namespace
