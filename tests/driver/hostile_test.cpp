// Hostile inputs and extreme options against the binary: each run either ends normally (status
// 0, no error) or with exactly one error message and status 1; never a signal, never a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/checksum.h"
#include "engine/load.h"
#include "support/test_support.h"

namespace {

// Seconds per run; the slowest case takes a few (a sanitizer build, several times that).
constexpr int kLimit = DRAV_SLOW_BUILD ? 360 : 120;

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The contract every run must keep.
void expect_clean_end(const run_result& r) {
  EXPECT_FALSE(r.timed_out) << "no end within " << kLimit << " s";
  EXPECT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err;
  const int errors = count_of(r.err, "* Error") + count_of(r.err, "* Allocation Error");
  if (r.status == 0 || r.status == 1) {
    EXPECT_EQ(errors, r.status) << r.err;
  }
}

void expect_error(const run_result& r, const std::string& message) {
  expect_clean_end(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(message), std::string::npos) << "wanted: " << message << "\ngot: " << r.err;
}

void expect_normal_end(const run_result& r) {
  expect_clean_end(r);
  EXPECT_EQ(r.status, 0) << r.err;
}

// Deterministic letters: a random sequence and a copy with about 10% substitutions and a few
// short indels, so that the pair has real alignments.
std::uint32_t next(std::uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  return *s >> 8;
}

std::string random_dna(std::size_t n, std::uint32_t seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "ACGT"[next(&seed) & 3];
  return s;
}

std::string mutated(const std::string& a, std::uint32_t seed) {
  std::string b;
  for (char c : a) {
    const std::uint32_t r = next(&seed) % 1000;
    if (r < 100)
      b += "ACGT"[next(&seed) & 3];
    else if (r < 105)
      continue;  // deletion
    else if (r < 110)
      b += std::string(1, c) + "ACGT"[next(&seed) & 3];  // insertion
    else
      b += c;
  }
  return b;
}

std::string lines(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 60) out += s.substr(i, 60) + "\n";
  return out;
}

const std::string& pair_a() {
  static const std::string path =
      temp_file("hostile_a.fa", ">a related copy\n" + lines(random_dna(4000, 7)));
  return path;
}

const std::string& pair_b() {
  static const std::string path =
      temp_file("hostile_b.fa", ">b\n" + lines(mutated(random_dna(4000, 7), 11)));
  return path;
}

TEST(HostileInput, EmptyAndLetterlessFiles) {
  const std::string empty = temp_file("hostile_empty.fa", "");
  expect_error(run_drav_timed({empty}, kLimit), "* Error : empty file \"" + empty + "\"\n");
  const std::string headers = temp_file("hostile_headers.fa", ">a\n>b\n#c\n:d\n");
  expect_error(run_drav_timed({headers}, kLimit), "* Error : empty file \"" + headers + "\"\n");
  // As the second file too: the first loads, the second ends the run.
  expect_error(run_drav_timed({pair_a(), empty}, kLimit), "* Error : empty file \"" + empty + "\"\n");
}

TEST(HostileInput, HeaderLineOfOneMegabyte) {
  const std::string name(1 << 20, 'x');
  const std::string path =
      temp_file("hostile_long_header.fa", ">" + name + "\n" + lines(random_dna(4000, 7)));
  const run_result r = run_drav_timed({"-d", "2", path, pair_b()}, kLimit);
  expect_normal_end(r);
  // The name is kept to its first 1024 characters.
  EXPECT_EQ(r.out.find(std::string(1025, 'x')), std::string::npos);
}

TEST(HostileInput, MillionOneLetterRecords) {
  std::string text;
  text.reserve(6u << 20);
  for (int i = 0; i < 1000000; ++i) text += ">s\nA\n";
  const std::string path = temp_file("hostile_million.fa", text);
  // Every record is shorter than the seeds: a warning and no alignment, as first or second file.
  for (const auto& args : {std::vector<std::string>{pair_a(), path},
                           std::vector<std::string>{path, pair_a()}}) {
    const run_result r = run_drav_timed(args, kLimit);
    expect_normal_end(r);
    EXPECT_NE(r.err.find("small chunk(s)"), std::string::npos) << r.err;
  }
}

TEST(HostileInput, BinaryGarbage) {
  std::uint32_t seed = 12345;
  std::string garbage;
  for (int i = 0; i < 65536; ++i) garbage += static_cast<char>(next(&seed) & 255);
  // Refused from its first bytes, with or without header characters in it.
  std::string no_headers;
  for (char c : garbage)
    if (c != '>' && c != '#' && c != ':') no_headers += c;
  for (const std::string& text : {garbage, ">g\n" + garbage, no_headers}) {
    const std::string path = temp_file("hostile_garbage.bin", text);
    expect_error(run_drav_timed({path}, kLimit),
                 "* Error : file \"" + path + "\" : not a FASTA, FASTQ or gzip file");
  }
}

TEST(HostileInput, OnlyN) {
  const std::string path = temp_file("hostile_n.fa", ">n\n" + lines(std::string(20000, 'N')));
  expect_clean_end(run_drav_timed({path}, kLimit));
  expect_clean_end(run_drav_timed({path, pair_b()}, kLimit));
  expect_clean_end(run_drav_timed({pair_a(), path}, kLimit));
}

TEST(HostileInput, RecordsShorterThanTheSeeds) {
  // The default seeds span 12 and 15 letters.
  const std::string several = temp_file("hostile_short.fa", ">a\nACGTACGTAC\n>b\nACGTAC\n");
  const run_result r = run_drav_timed({several, pair_b()}, kLimit);
  expect_normal_end(r);
  EXPECT_NE(r.err.find("first file contains small chunk(s)"), std::string::npos) << r.err;
  const std::string one = temp_file("hostile_short1.fa", ">a\nACGTACGTAC\n");
  expect_error(run_drav_timed({one, pair_b()}, kLimit), "first file is too small to be indexed");
  expect_error(run_drav_timed({pair_a(), one}, kLimit), "second file is too small to be processed");
}

TEST(HostileInput, LineWithNulByte) {
  std::string seq = lines(random_dna(4000, 7));
  seq.insert(100, 1, '\0');
  const std::string path = temp_file("hostile_nul.fa", ">a\n" + seq);
  const run_result r = run_drav_timed({path, pair_b()}, kLimit);
  expect_normal_end(r);
  EXPECT_EQ(count_of(r.err, "(\"0x 0\")"), 1) << r.err;
}

TEST(HostileInput, DirectoryAsFile) {
  const std::string dir = temp_dir() + "/hostile_dir.fa";
  mkdir(dir.c_str(), 0755);
  expect_error(run_drav_timed({dir}, kLimit), "* Error : unable to open \"" + dir + "\": errno = 21 \n");
}

// The file vanishes after the command line has checked it: a FIFO tells the test when that check
// has opened it, and the test then removes the name (and, holding its end until then, lets a
// load that won the race read an empty stream). Either way the load must fail cleanly.
TEST(HostileInput, FileRemovedBeforeTheLoad) {
  const std::string path = temp_dir() + "/hostile_vanishing.fa";
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  std::thread remover([&] {
    const int fd = open(path.c_str(), O_WRONLY);  // returns once drav opened it for reading
    unlink(path.c_str());
    if (fd >= 0) close(fd);
  });
  const run_result r = run_drav_timed({path}, kLimit);
  remover.join();
  expect_clean_end(r);
  EXPECT_EQ(r.status, 1);
  const bool vanished = r.err.find("* Error : unable to open \"" + path + "\": errno = 2 \n") !=
                        std::string::npos;
  const bool emptied = r.err.find("* Error : empty file \"" + path + "\"\n") != std::string::npos;
  EXPECT_TRUE(vanished || emptied) << r.err;
}

TEST(HostileInput, OutputThatCannotBeWritten) {
  // Not creatable even by root: a directory, and a path under a regular file.
  for (const std::string& out : {temp_dir(), pair_a() + "/x"}) {
    const run_result r = run_drav_timed({"-o", out, pair_a(), pair_b()}, kLimit);
    expect_error(r, "* Error : \" Can't create output file \"" + out + "\" \"\n");
  }
  // Opened fine, but every write fails: the run must not report success.
  const run_result r = run_drav_timed({"-o", "/dev/full", pair_a(), pair_b()}, kLimit);
  expect_error(r, "* Error : \"Can't write output file \"/dev/full\"\" \n");
}

// Runs drav with stdin and stdout on /dev/null and stderr into *err, after `adjust` ran in the
// child (a descriptor closed, a limit set); returns the status.
template <class F>
int run_adjusted(F adjust, const std::vector<std::string>& args, std::string* err = nullptr) {
  const std::string err_path = temp_dir() + "/hostile_adjusted.err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int log = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(null, 1);
    dup2(log, 2);
    close(null);
    close(log);
    adjust();
    std::vector<char*> argv;
    std::string bin = DRAV_BINARY;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (err) *err = read_file(err_path);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Started with a standard descriptor closed (cron, daemons), the -o file must not take its
// number: warnings would land among the records. The NUL byte gives a warning to misplace.
TEST(HostileInput, ClosedStandardDescriptorsKeepTheOutputClean) {
  std::string seq = lines(random_dna(4000, 7));
  seq.insert(100, 1, '\0');
  const std::string warned = temp_file("hostile_closed.fa", ">a\n" + seq);
  const std::string wanted = run_drav_timed({"-d", "3", warned, pair_b()}, kLimit).out;
  ASSERT_NE(wanted.find('\n'), std::string::npos);
  for (int closed = 0; closed <= 2; ++closed) {
    SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
    const std::string out = temp_dir() + "/hostile_closed.out";
    EXPECT_EQ(run_adjusted([closed] { close(closed); }, {"-d", "3", "-o", out, warned, pair_b()}), 0);
    EXPECT_EQ(read_file(out), wanted);
  }
}

// A million reads as the first file: each would be indexed and scanned on its own, for hours.
// Refused at once with the way out; the same reads as the second file run.
TEST(HostileInput, MillionsOfFirstFileRecordsAreRefusedAtOnce) {
  std::string reads;
  const std::string dna = random_dna(1020, 13);
  for (int i = 0; i < kFirstFileRecordsMax; ++i)
    reads += ">r" + std::to_string(i) + "\n" + dna.substr(static_cast<std::size_t>(i % 1000), 20) + "\n";
  const std::string path = temp_file("hostile_reads.fa", reads);
  const run_result r = run_drav_timed({"-d", "3", path, pair_b()}, kLimit);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the first file holds 1000000 records to index"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("give this file second"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // One record selected with -S is a run of one index.
  EXPECT_EQ(run_drav_timed({"-q", "-d", "3", "-S", "7", path, pair_b()}, kLimit).status, 0);
}

// Results meant for a closed standard output are lost: the run must say so and fail, whether
// it has records to write or none (a merge and -U as well as a search).
TEST(HostileInput, ClosedStandardOutputFailsTheRun) {
  const std::string none = temp_file("hostile_none.fa", ">n\n" + lines(random_dna(300, 11)));
  const std::vector<std::vector<std::string>> runs = {
      {"-d", "3", pair_a(), pair_b()}, {"-d", "0", none, pair_b()}, {"-U", pair_a(), pair_b()}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    std::string err;
    EXPECT_EQ(run_adjusted([] { close(1); }, args, &err), 1);
    EXPECT_NE(err.find("* Error : \"Can't write to standard output\""), std::string::npos) << err;
  }
}

// A named pipe fed by a writer that writes its text and goes (a pipeline step): the run must read
// it as the file, once or named twice (read once: both slots hold its text), never wait for ever.
TEST(HostileInput, NamedPipeOnceAndTwice) {
  std::signal(SIGPIPE, SIG_IGN);  // a writer cut off must fail its write, not end the tests
  const std::string text = read_file(pair_a());
  const std::string fifo = temp_dir() + "/hostile.fifo";
  for (int twice = 0; twice <= 1; ++twice) {
    SCOPED_TRACE(twice ? "named twice" : "named once");
    for (int round = 0; round < 3; ++round) {
      unlink(fifo.c_str());
      ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
      std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        for (std::size_t at = 0; at < text.size();) {
          const ssize_t n = write(fd, text.data() + at, text.size() - at);
          if (n <= 0) break;
          at += static_cast<std::size_t>(n);
        }
        close(fd);
      });
      std::vector<std::string> args = {"-d", "3", fifo, twice ? fifo : pair_b()};
      const run_result r = run_drav_timed(args, 10);
      if (r.timed_out) {  // the writer waits for a reader that never comes: let it go
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (fd >= 0) close(fd);
      } else {
        writer.join();
      }
      ASSERT_FALSE(r.timed_out);
      args[2] = pair_a();
      if (twice) args[3] = pair_a();
      EXPECT_EQ(r.out, run_drav_timed(args, kLimit).out);
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
  unlink(fifo.c_str());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the shadow memory takes terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Endless streams (a named pipe whose writer never stops): a shard whose first line is not a
// keyed header is refused from that line, a merge list from its first repeated name, and an
// endless sequence text once the memory limit leaves no room for it, with a message saying so
// instead of an allocation failure or a kill.
TEST(HostileInput, EndlessStreamsAreRefused) {
  if (kSanitized) GTEST_SKIP() << "address space limits do not apply under the sanitizers";
  std::signal(SIGPIPE, SIG_IGN);
  const std::string fifo = temp_dir() + "/hostile_endless.fifo";
  const std::string list = temp_file("hostile_endless.list", fifo + "\n");
  struct row {
    std::string line;  // written again and again
    std::vector<std::string> args;
    const char* message;
  };
  const row rows[] = {
      {"#drav-keyed 2\n", {"-u", list}, "its first line is not a keyed shard header"},
      {"part.keyed\n", {"-u", fifo}, "\"part.keyed\" is listed twice"},
      {"ACGTTGCAAC\n", {"-o", temp_dir() + "/hostile_endless.out", pair_a(), fifo},
       "its text is held in memory"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string block;
    while (block.size() < (1u << 16)) block += r.line;
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      while (write(fd, block.data(), block.size()) > 0) {
      }
      close(fd);
    });
    std::string err;
    const int status = run_adjusted(
        [] {
          const struct rlimit rl = {rlim_t{1} << 30, rlim_t{1} << 30};
          setrlimit(RLIMIT_AS, &rl);
          alarm(60);  // a run that reads on for ever ends by the signal, and the test fails
        },
        r.args, &err);
    writer.join();
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find(r.message), std::string::npos) << err;
  }
  unlink(fifo.c_str());
}

// A first file whose index cannot fit under the address space limit is refused before the index
// is built, with what it needs and how to need less; without the limit it runs.
TEST(HostileInput, FirstFileThatCannotFitIsRefusedAtOnce) {
  if (kSanitized) GTEST_SKIP() << "address space limits do not apply under the sanitizers";
  const std::string big = temp_file("hostile_5m.fa", ">big\n" + lines(random_dna(5000000, 3)));
  auto limit = [](rlim_t bytes) {
    return [bytes] {
      const struct rlimit rl = {bytes, bytes};
      setrlimit(RLIMIT_AS, &rl);
    };
  };
  std::string err;
  EXPECT_EQ(run_adjusted(limit(rlim_t{120} << 20), {"-d", "3", big, pair_b()}, &err), 1);
  EXPECT_EQ(count_of(err, "* Error"), 1) << err;
  EXPECT_NE(err.find("* Error : \"this run needs at least "), std::string::npos) << err;
  EXPECT_NE(err.find("to index first-file sequences of up to 5000000 letters, 2 at once (-P 4, 2 "
                     "strand(s)), but the address space limit (ulimit -v) leaves "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("lower -P"), std::string::npos) << err;
  EXPECT_NE(err.find("(-S n)"), std::string::npos) << err;
  // At -P 16 one strand of two records indexes both at once: as heavy as two strands.
  const std::string two = temp_file("hostile_2x5m.fa", ">a\n" + lines(random_dna(5000000, 4)) +
                                                        ">b\n" + lines(random_dna(5000000, 5)));
  EXPECT_EQ(run_adjusted(limit(rlim_t{120} << 20), {"-q", "-P", "16", "-r", "0", "-d", "3", two, pair_b()}, &err), 1);
  EXPECT_NE(err.find("2 at once (-P 16, 1 strand(s))"), std::string::npos) << err;
  // Not refused when it fits: no limit at all.
  EXPECT_EQ(run_adjusted([] {}, {"-d", "3", "-r", "0", big, pair_b()}, &err), 0) << err;
}

// -o, -D and -y are written whole or not at all: on each kind of failure every target keeps what
// it held and no temporary file is left beside them; a run that ends well replaces them all and
// keeps the target's permissions.
TEST(HostileInput, OutputsAreKeptOnEveryKindOfFailure) {
  const std::string dir = temp_dir() + "/hostile_kept";
  mkdir(dir.c_str(), 0755);
  const std::string out = dir + "/results.txt", plot = dir + "/plot.svg";
  const std::string summary = dir + "/summary.tsv";
  auto reset = [&] {
    temp_file("hostile_kept/results.txt", "old results");
    temp_file("hostile_kept/plot.svg", "old plot");
    temp_file("hostile_kept/summary.tsv", "old summary");
  };
  auto others = [&] {  // entries of dir besides the two targets
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string n = e.path().filename();
      if (n != "results.txt" && n != "plot.svg" && n != "summary.tsv") names.push_back(n);
    }
    return names;
  };
  auto expect_kept = [&] {
    EXPECT_EQ(read_file(out), "old results");
    EXPECT_EQ(read_file(plot), "old plot");
    EXPECT_EQ(read_file(summary), "old summary");
    EXPECT_TRUE(others().empty()) << others().front();
  };
  const std::string protein = temp_file("hostile_protein.fa", ">p\nMKVLAAGIVGLLLAQPEEFSTQWERTYIPASDFGHKLCVNM\n");
  const std::vector<std::string> outputs = {"-q", "-o", out, "-D", plot, "-y", summary};
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> args = outputs;
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  };
  struct failure {
    const char* name;
    std::function<void()> adjust;
    std::vector<std::string> args;
  };
  std::vector<failure> failures = {
      {"command line", [] {}, with({"-X", "999", pair_a(), pair_b()})},
      {"input", [] {}, with({pair_a(), protein})},
      {"write error", [] {
         std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
         const struct rlimit rl = {1000, 1000};
         setrlimit(RLIMIT_FSIZE, &rl);
       }, with({"-d", "0", pair_a(), pair_b()})},
  };
  if (!kSanitized) {
    const std::string big = temp_file("hostile_kept_5m.fa", ">big\n" + lines(random_dna(5000000, 3)));
    failures.push_back({"memory refusal", [] {
                          const struct rlimit rl = {rlim_t{120} << 20, rlim_t{120} << 20};
                          setrlimit(RLIMIT_AS, &rl);
                        }, with({"-d", "3", big, pair_b()})});
  }
  for (const failure& f : failures) {
    SCOPED_TRACE(f.name);
    reset();
    std::string err;
    EXPECT_EQ(run_adjusted(f.adjust, f.args, &err), 1) << err;
    EXPECT_EQ(count_of(err, "* Error"), 1) << err;
    expect_kept();
  }
  // Ended by a signal while it reads its second file from a pipe: the temporary files exist then.
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    reset();
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(feed[0], 0);
      close(feed[0]);
      close(feed[1]);
      std::vector<std::string> args = with({pair_a(), "-"});
      std::string bin = DRAV_BINARY;
      std::vector<char*> argv = {bin.data()};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    close(feed[0]);
    for (int i = 0; i < 2000 && others().size() < 3; ++i) usleep(5000);
    EXPECT_EQ(others().size(), 3u) << "the temporary files, before the signal";
    kill(pid, sig);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(feed[1]);
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << wstatus;
    expect_kept();
  }
  // A run that ends well replaces both; the result file keeps its mode.
  reset();
  chmod(out.c_str(), 0640);
  EXPECT_EQ(run_adjusted([] {}, with({pair_a(), pair_b()})), 0);
  EXPECT_EQ(read_file(out).rfind("*(", 0), 0u);
  EXPECT_NE(read_file(plot).find("<svg"), std::string::npos);
  EXPECT_EQ(read_file(summary).rfind("first\tsecond\t", 0), 0u);
  struct stat st {};
  stat(out.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(others().empty());
}

// The lines of a -u list of `shards` keyed files, one alignment each, that tile a 1 x
// `shards`-record comparison.
std::string tiling_shards(int shards, const std::string& stem) {
  std::string list;
  for (int j = 0; j < shards; ++j) {
    std::string text = "#drav-keyed 2 d=3 s=70 O=1000000 records=1," + std::to_string(shards) +
                       " first=0,1 second=" + std::to_string(j) + ",1 digest=0123456789abcdef\ncounts";
    for (int k = 0; k < 64; ++k) text += " 0";
    text += "\n0 " + std::to_string(j) + " f 5 0 8\n1\t2\t3\t4\n";
    char end[64];
    std::snprintf(end, sizeof end, "#end 1 %016llx\n",
                  static_cast<unsigned long long>(fnv1a64(text.data(), text.size())));
    list += temp_file(stem + "_" + std::to_string(j) + ".keyed", text + end) + "\n";
  }
  return list;
}

// A small stack (ulimit -s 64) gives the output of the default one: nothing large lives on the
// main thread's stack, in a search, -U or a merge.
TEST(HostileInput, SmallStackGivesTheSameOutput) {
  const std::string out = temp_dir() + "/hostile_stack.out";
  const std::string list = temp_file("stack.list", tiling_shards(3, "stack"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-d", "0", pair_a(), pair_b()},
        std::vector<std::string>{"-d", "paf", "-R", pair_a()},
        std::vector<std::string>{"-d", "5", "-P", "1", pair_b(), pair_a()},
        std::vector<std::string>{"-U", pair_a(), pair_b()},
        std::vector<std::string>{"-u", list}}) {
    std::vector<std::string> with_out = {"-o", out};
    with_out.insert(with_out.end(), args.begin(), args.end());
    std::string err;
    ASSERT_EQ(run_adjusted([] {
                const struct rlimit rl = {64 << 10, 64 << 10};
                setrlimit(RLIMIT_STACK, &rl);
              }, with_out, &err), 0) << err;
    EXPECT_EQ(read_file(out), run_drav_timed(args, kLimit).out);
  }
}

// Memory that runs out wherever it may (the load, the index, a unit's or a record group's
// thread, a thread that cannot be started): whichever thread meets it, the run ends with status
// 1 and one message at the end of stderr, never with a signal or a second message.
TEST(HostileInput, MemoryRunningOutOnAnyThreadEndsTheRunOnce) {
  if (kSanitized) GTEST_SKIP() << "address space limits do not apply under the sanitizers";
  std::string a, b;
  for (int r = 0; r < 6; ++r) {
    const std::string dna = random_dna(20000, 20 + r);
    a += ">a" + std::to_string(r) + "\n" + lines(dna);
    b += ">b" + std::to_string(r) + "\n" + lines(mutated(dna, 40 + r));
  }
  const std::string fa = temp_file("hostile_mem_a.fa", a), fb = temp_file("hostile_mem_b.fa", b);
  int failed = 0;
  for (rlim_t mb = 50; mb <= 700; mb += 25) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    std::string err;
    const int status = run_adjusted(
        [mb] {
          const struct rlimit rl = {mb << 20, mb << 20};
          setrlimit(RLIMIT_AS, &rl);
        },
        {"-P", "16", "-d", "3", fa, fb}, &err);
    ASSERT_TRUE(status == 0 || status == 1) << status << "\n" << err;
    if (status == 0) continue;
    ++failed;
    EXPECT_EQ(count_of(err, "Error :"), 1) << err;
    const std::size_t last = err.rfind("* ");
    ASSERT_NE(last, std::string::npos) << err;
    EXPECT_NE(err.find("Error :", last), std::string::npos) << err;
  }
  EXPECT_GT(failed, 0);
}

// A tandem repeat compared with itself: its hits grow with the square of its copies. The run
// warns, naming -R; with -R the repeat takes no part in seeds (no alignment, no warning), and on
// texts without repeats -R changes nothing.
TEST(HostileInput, RepeatsWarnAndMaskRepeatsBoundsThem) {
  std::string tandem;
  while (tandem.size() < 20000) tandem += "ACCGTAG";
  const std::string path = temp_file("hostile_tandem.fa", ">tandem\n" + lines(tandem));
  const std::string warning = "repeats are likely, and the run may be very long; -R "
                              "(--mask-repeats) masks them before seeding\" \n";
  const run_result plain = run_drav_timed({"-d", "3", path}, kLimit);
  expect_normal_end(plain);
  EXPECT_EQ(count_of(plain.err, warning), 1) << plain.err;
  const run_result masked = run_drav_timed({"-R", "-d", "3", path}, kLimit);
  expect_normal_end(masked);
  EXPECT_EQ(count_of(masked.err, warning), 0) << masked.err;
  EXPECT_EQ(count_of(masked.out, "\n"), 1) << masked.out;  // the header line only

  for (const char* display : {"1", "5"}) {
    const run_result with = run_drav_timed({"-R", "-d", display, pair_a(), pair_b()}, kLimit);
    const run_result without = run_drav_timed({"-d", display, pair_a(), pair_b()}, kLimit);
    expect_normal_end(with);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(count_of(without.err, warning), 0);
  }
}

std::string many_seeds(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ",";
    // Distinct patterns of 8 exact positions: a joker run of i % 8 after the fourth position.
    s += "####" + std::string(static_cast<std::size_t>(i % 8), '-') + "#@" +
         std::string(static_cast<std::size_t>(i / 8), '-') + "###";
  }
  return s;
}

TEST(HostileInput, ExtremeValidOptions) {
  const std::vector<std::vector<std::string>> cases = {
      {"-X", "0"},        {"-X", "100"},       {"-E", "1e-100"},    {"-E", "1e10"},
      {"-O", "1"},        {"-W", "0,0"},       {"-w", "1e16"},      {"-t", "1e100"},
      {"-m", "99"},       {"-a", "99"},        {"-i", "100"},       {"-p", many_seeds(32)},
      {"-m", "0", "-i", "0", "-a", "1"},       {"-t", "0", "-e", "0", "-w", "0"},
  };
  for (const auto& options : cases) {
    std::string label;
    for (const auto& o : options) label += o.substr(0, 20) + " ";
    SCOPED_TRACE(label);
    for (int display = 0; display <= 5; display += 5) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"-d", std::to_string(display), pair_a(), pair_b()});
      expect_clean_end(run_drav_timed(args, kLimit));
    }
    std::vector<std::string> self = options;
    self.push_back(pair_a());
    expect_clean_end(run_drav_timed(self, kLimit));
  }
}

// A merge of 2,000 small shards (one alignment each, tiling a 1 x 2,000-record comparison) fits
// in a small address space: each shard is read into a buffer of its size, one at a time.
TEST(HostileInput, MergeOfManyShardsStaysSmall) {
  if (kSanitized) GTEST_SKIP() << "address space limits do not apply under the sanitizers";
  constexpr int kShards = 2000;
  const std::string list = tiling_shards(kShards, "many");
  const std::string out = temp_dir() + "/many.out";
  std::string err;
  const int status = run_adjusted(
      [] {
        const struct rlimit rl = {rlim_t{256} << 20, rlim_t{256} << 20};
        setrlimit(RLIMIT_AS, &rl);
      },
      {"-u", temp_file("many.list", list), "-o", out}, &err);
  EXPECT_EQ(status, 0) << err;
  const std::string merged = read_file(out);
  EXPECT_EQ(std::count(merged.begin(), merged.end(), '\n'), kShards + 1);  // and the header
}

}  // namespace
