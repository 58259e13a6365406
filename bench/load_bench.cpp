// Loads a large multi-FASTA (the two Klebsiella genomes repeated, about 200 MB), plain and
// gzip, and prints the load time beside `cat FILE > /dev/null` and `zcat FILE > /dev/null`.
// Usage: load_bench [data_dir] [copies] [work_dir]
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/options.h"
#include "sequence/file_text.h"
#include "sequence/loader.h"

namespace {

// The steady clock never goes backwards, so a difference of two readings is not upset when the
// system time is adjusted.
double now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// An empty file counts as missing and is made again. One with content is reused as it stands, so
// delete it to have it rebuilt.
bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

std::string gunzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::string text;
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  gzclose(f);
  return text;
}

// The plain file must come first, because the gzip file is packed from it on disk. This also works
// when the plain file is left from an earlier run and only the packed one is missing.
void make_inputs(const std::string& data_dir, int copies, const std::string& plain,
                 const std::string& packed) {
  if (!exists(plain)) {
    const std::string pair = gunzip(data_dir + "/kleb_hs11286.fa.gz") +
                             gunzip(data_dir + "/kleb_mgh78578.fa.gz");
    FILE* f = std::fopen(plain.c_str(), "wb");
    // The number of copies is part of the file name built in main, so another count gets its own
    // pair of files.
    for (int i = 0; i < copies; ++i) std::fwrite(pair.data(), 1, pair.size(), f);
    std::fclose(f);
  }
  if (!exists(packed)) {
    FILE* in = std::fopen(plain.c_str(), "rb");
    // The mode string asks zlib for compression level 6.
    gzFile out = gzopen(packed.c_str(), "wb6");
    std::vector<char> buf(1 << 20);
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
      gzwrite(out, buf.data(), static_cast<unsigned>(n));
    gzclose(out);
    std::fclose(in);
  }
}

// Takes the minimum and not the mean, as other activity on the machine can only add time. The
// start value 1e30 is what comes back when runs is 0.
template <class F>
double best_of(int runs, F f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return best;
}

// The time includes starting a shell, since std::system passes the command to one. A failing
// command is reported, but its time still counts.
double time_command(const std::string& cmd, int runs) {
  return best_of(runs, [&] {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  });
}

// Each timed run covers both building the store and freeing it. The letter count is read before
// the store is freed.
double time_load(const std::string& path, int runs, long long* letters) {
  return best_of(runs, [&] {
    sequence_store* st = CreateData(path.c_str(), run_options{}.threads);
    *letters = st->size;
    free_store(st);
  });
}

// The same walk on one thread (the text already mapped).
double time_one_segment(const std::string& path, int runs) {
  // The text is read once, outside the timed part, and must stay until the last run is done
  // because each run walks the same bytes.
  file_text text;
  read_file_text(path.c_str(), &text);
  const double t = best_of(runs, [&] {
    free_store(CreateDataFromText(path.c_str(), text.bytes, text.size, kStoreLettersMax, 1));
  });
  release_file_text(&text);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string data_dir = argc > 1 ? argv[1] : DRAV_DATA_DIR;
  const int copies = argc > 2 ? std::atoi(argv[2]) : 18;
  const std::string dir = argc > 3 ? argv[3] : "/tmp/drav-load-bench";
  // The result is not checked, as the directory normally exists from an earlier run. Only the last
  // path component is created, so its parent must exist.
  mkdir(dir.c_str(), 0755);
  const std::string plain = dir + "/kleb_x" + std::to_string(copies) + ".fa";
  const std::string packed = plain + ".gz";
  make_inputs(data_dir, copies, plain, packed);

  struct stat st {};
  stat(plain.c_str(), &st);
  // Megabytes are decimal and refer to the uncompressed file.
  const double mb = static_cast<double>(st.st_size) / 1e6;
  time_command("cat '" + plain + "' > /dev/null", 1);  // page cache warm-up
  time_command("cat '" + packed + "' > /dev/null", 1);

  long long letters = 0;
  const double cat = time_command("cat '" + plain + "' > /dev/null", 7);
  const double load = time_load(plain, 7, &letters);
  const double single = time_one_segment(plain, 3);
  const double zcat = time_command("zcat '" + packed + "' > /dev/null", 3);
  // Overwrites the letter count of the plain load, so the printed number is that of the gzip load.
  const double load_gz = time_load(packed, 3, &letters);

  std::printf("input: %s (%.1f MB, %lld letters)\n", plain.c_str(), mb, letters);
  std::printf("plain: CreateData %.3f s, cat %.3f s, ratio %.2f (target 3), %.0f MB/s\n", load,
              cat, load / cat, mb / load);
  std::printf("plain, one thread: %.3f s, ratio %.2f\n", single, single / cat);
  std::printf("gzip : CreateData %.3f s, zcat %.3f s, ratio %.2f (target 1.5)\n", load_gz, zcat,
              load_gz / zcat);
  return 0;
}
