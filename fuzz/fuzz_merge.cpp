// Fuzz target: the merge (-u) on arbitrary shard sets.
// The input's first byte holds flags, the rest is cut at each "\n@@\n" into the bytes of up to
// eight shard files. A flag makes the target write each shard's end line anew from its bytes
// (the record count and checksum a writer would give), so that mutations reach the parser and
// the set checks behind the checksum; others list a shard twice, give -d, -s or -O to the merge,
// or name a shard as the output, or plot the merge (-D) over two fixed whole inputs of one record
// each (kFirst, kSecond). A run must end normally or through drav_exit with status 1,
// and a normal end must leave every shard's bytes as they were.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/messages.h"
#include "engine/run.h"
#include "harness.h"
#include "scoring/matrix.h"
#include "seeds/seed_patterns.h"

namespace {

constexpr std::size_t kMaxShards = 8;
constexpr char kSeparator[] = "\n@@\n";

std::string g_dir, g_list, g_out, g_plot, g_first, g_second;

// The whole inputs of a plotted merge (the seed corpus's plot entry holds their shard).
constexpr char kFirst[] = ">a\nGCTAAAGACAATTACATAACATACACGTCAGCACGAAACTTGTTGGCCCAGTGTGAATCGCTTAAGGGTTAAGTAAGTGTGATGCATACGCCTTTACTTGCTGTGTCCACCCCATCGGACTGGCATTTTTATTACACTCAGAAACAGAACTCGGGTAATTTTGACAGGTCACGCAGAGGCGCGCCCTCCTGAAGTGCGTGGACACTCGCTATGAATCTCTGATTTACCCACTCTGCCAAACTCCAGCGCGGTCAGTTCCATCACCCTAAGTAACCGAATAATGCGTTCGCTCTATTGACT\n";
constexpr char kSecond[] = ">b\nACGACGCGCTCATTCCCTTGTCGGAGAGTTATGGAACAAGGACGCTGTCTAGTTGGCCCAGTGTGAATCGCTTCAGGGTTAAGTAAGTGTGATGCAAACGCCTTTACTTGCTGTGTCCAGCCCATCGGACTGGCATTTTTATAACACTCAGAAACAGAACTCGGGAAATTTTGACAGGTCACGCAGAGTCGCGCCCTCCTGAAGTGCGTGGCCACTCGCTATGAATCTCTGATTAACCCACTCTGCCAAACTCCAGCTCGGTCAGTTCCACACGCACTTCAGGAGGGCGCGCCTCTGCGTGACCTGTCAAAATTACCCGAGTTCTGTTTCTGAGTGTAATAAAAATGCCAGTCCGATGGGGTGGACACAGGAGACTAGAAGACAGATAGTGCACACGACCGGCGTCGGAGAAACTCTATT\n";

// The shard with its last "#end" line replaced by the one its bytes before it call for (the
// alignments counted as its key lines, roughly: the parser decides).
std::string with_end_line(const std::string& shard) {
  std::size_t at = shard.rfind("\n#end ");
  const std::size_t body = at == std::string::npos ? shard.size() : at + 1;
  long lines = 0;
  for (std::size_t i = 0; i < body; ++i) lines += shard[i] == '\n';
  char end[64];
  std::snprintf(end, sizeof end, "#end %ld %016llx\n", lines > 2 ? lines - 2 : 0,
                static_cast<unsigned long long>(fnv1a64(shard.data(), body)));
  return shard.substr(0, body) + end;
}

int merge(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int returned = 0;
  const int status = run_until_exit(
      [&] { returned = drav_main(static_cast<int>(argv.size() - 1), argv.data()); });
  if (status < 0) FUZZ_CHECK(returned == 0);
  return status;
}

void run_input(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const unsigned flags = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> shards;
  for (std::size_t from = 0; shards.size() < kMaxShards;) {
    const std::size_t at = rest.find(kSeparator, from);
    shards.push_back(rest.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + std::strlen(kSeparator);
  }
  std::string list;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < shards.size(); ++i) {
    if (flags & 1) shards[i] = with_end_line(shards[i]);
    paths.push_back(g_dir + "/shard" + std::to_string(i) + ".keyed");
    write_text(paths.back(), shards[i]);
    list += paths.back() + "\n";
  }
  if (flags & 2) list += paths.front() + "\n";  // listed twice
  write_text(g_list, list);
  std::vector<std::string> args = {"drav", "-u", g_list, "-o", flags & 4 ? paths.back() : g_out};
  if (flags & 8) args.insert(args.end(), {"-d", std::to_string(flags >> 4 & 7)});
  if (flags & 16) args.insert(args.end(), {"-s", "70"});
  if (flags & 128) args.insert(args.end(), {"-O", "3"});
  if ((flags & 40) == 32) args.insert(args.end(), {"-D", g_plot, g_first, g_second});
  const int status = merge(args);
  FUZZ_CHECK(status == -1 || status == 1);
  for (std::size_t i = 0; i < shards.size(); ++i) FUZZ_CHECK(read_text(paths[i]) == shards[i]);
}

void remove_files() {
  for (std::size_t i = 0; i < kMaxShards; ++i)
    unlink((g_dir + "/shard" + std::to_string(i) + ".keyed").c_str());
  for (const std::string& p : {g_list, g_out, g_plot, g_first, g_second}) unlink(p.c_str());
  rmdir(g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = make_scratch_dir("drav-fuzz-merge");
  g_list = g_dir + "/shards.list";
  g_out = g_dir + "/out.txt";
  g_plot = g_dir + "/plot.svg";
  g_first = g_dir + "/first.fa";
  g_second = g_dir + "/second.fa";
  write_text(g_first, kFirst);
  write_text(g_second, kSecond);
  std::atexit(remove_files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_input(data, size);
  return 0;
}
