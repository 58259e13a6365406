/*
 * Checks how input sequences become a search_index, whether they come from one file, two files, a
 * FIFO or texts in memory. A test names its files in run_options, passes these and the seed set to
 * load_index or index_from_texts, and inspects the stores, dots and chunk range that come back.
 * Where two loads must agree, view_of turns the stores into values that compare with ==. The error
 * cases run in a child process, because loading ends the process there.
 */
#include "engine/load.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/options.h"
#include "seeds/seed_patterns.h"
#include "sequence/loader.h"
#include "sequence/sequence_fixtures.h"
#include "support/test_support.h"

namespace {

// Assigning an empty search_index drops what the old one held at a chosen point, not at the end of
// the scope.
void release_index(search_index* index) { *index = search_index{}; }

// The caller must pass no more paths than file_names has slots; snprintf cuts a path to
// kFileNameSlot - 1 characters and ends it with a NUL.
void name_files(run_options* o, const std::vector<std::string>& paths) {
  o->file_count = static_cast<int>(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i)
    std::snprintf(o->file_names[i], kFileNameSlot, "%s", paths[i].c_str());
}

TEST(LoadInputs, OneFileServesBothSlots) {
  run_options o;
  seed_set seeds = default_seed_set();
  name_files(&o, {temp_file("one.fa", ">a\n" + std::string(40, 'C') + "\n>b\n" + std::string(40, 'g') + "\n")});
  o.lowercase = 1;
  // Starting at -1, which is no chunk index, shows that load_index wrote both ends.
  int from = -1, to = -1;
  search_index index = load_index(o, &seeds, &from, &to);
  EXPECT_EQ(index.first, index.second);
  EXPECT_EQ(index.first->nbchunks, 2);
  EXPECT_EQ(from, 0);
  // The range includes both ends: two chunks give 0 to 1, and the single-record files below give 0
  // to 0.
  EXPECT_EQ(to, 1);
  EXPECT_EQ(std::vector<int>(index.dots.get(), index.dots.get() + 2), (std::vector<int>{20, 20}));
  release_index(&index);

  o = run_options{};
  name_files(&o, {temp_file("a.fa", std::string(30, 'A')), temp_file("b.fa", ">x\nACGTACGTACGTACGT\n")});
  o.chunk = 1;
  o.reverse = 0;
  index = load_index(o, &seeds, &from, &to);
  EXPECT_NE(index.first, index.second);
  EXPECT_STREQ(index.second->chunkname[0], "x");
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 0);
  EXPECT_EQ(index.dots[0], 80);
  release_index(&index);
}

// Texts given in memory make the index that the same texts read from files make, with the
// same chunk range; without a second text the first one is compared with itself.
TEST(LoadInputs, TextsInMemoryIndexAsFilesDo) {
  const std::string a = ">a\nACGTTGCAACGGTACCATGAACGGGTTTAACCGATCGA\n>b\nttgcaACGGTACNNNGAACGG\n";
  const std::string b = ">x y\nGGGTTTAACCGATCGAACGTTGCAACGGTACCATG\n";
  run_options o;
  seed_set seeds = default_seed_set();
  name_files(&o, {temp_file("mem_a.fa", a), temp_file("mem_b.fa", b)});
  int from = -1, to = -1;
  search_index files = load_index(o, &seeds, &from, &to);
  int mem_from = -1, mem_to = -1;
  const input_text first{"mem_a.fa", a}, second{"mem_b.fa", b};
  search_index memory = index_from_texts(o, &seeds, first, &second, &mem_from, &mem_to);
  EXPECT_EQ(view_of(memory.first.get()), view_of(files.first.get()));
  EXPECT_EQ(view_of(memory.second.get()), view_of(files.second.get()));
  EXPECT_EQ(std::vector<int>(memory.dots.get(), memory.dots.get() + 2),
            std::vector<int>(files.dots.get(), files.dots.get() + 2));
  EXPECT_EQ(mem_from, from);
  EXPECT_EQ(mem_to, to);
  release_index(&memory);
  memory = index_from_texts(o, &seeds, first, nullptr, &mem_from, &mem_to);
  EXPECT_EQ(memory.first, memory.second);
  EXPECT_EQ(view_of(memory.first.get()), view_of(files.first.get()));
  release_index(&memory);
  release_index(&files);
}

// One FIFO named twice can be read once only: it must load as the same text named twice does
// (two stores), not wait for a second writer.
TEST(LoadInputs, OneFifoNamedTwiceIsReadOnce) {
  const std::string text = ">a\nACGTTGCAACGGTACCATGAAC\n>b\nGGGTTTAACC\n";
  run_options o;
  seed_set seeds = default_seed_set();
  name_files(&o, {temp_file("fifo_twin.fa", text), temp_file("fifo_twin.fa", text)});
  int from = -1, to = -1;
  search_index index = load_index(o, &seeds, &from, &to);
  // The views are compared after this index is released, so they must not point into it.
  const store_view expect1 = view_of(index.first.get()), expect2 = view_of(index.second.get());
  release_index(&index);

  const std::string fifo = temp_dir() + "/twice.fifo";
  // mkfifo fails if the path exists, so one left by an earlier run goes first.
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own thread
  // while load_index reads in this one.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd >= 0 && write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE();
    // Closing gives the reader its end of file.
    if (fd >= 0) close(fd);
  });
  name_files(&o, {fifo, fifo});
  index = load_index(o, &seeds, &from, &to);
  // The join comes before ASSERT_NE, which leaves the test on failure: destroying a thread that is
  // still joinable ends the program.
  writer.join();
  ASSERT_NE(index.first, index.second);
  EXPECT_EQ(view_of(index.first.get()), expect1);
  EXPECT_EQ(view_of(index.second.get()), expect2);
  release_index(&index);
  unlink(fifo.c_str());
}

TEST(LoadInputs, NoFileAndUnreadableFileEndWithStatusOne) {
  run_options o;
  seed_set seeds = default_seed_set();
  int from, to;
  EXPECT_EXIT(as_command_line([&] { load_index(o, &seeds, &from, &to); }), testing::ExitedWithCode(1),
              "^\\* Error : \" No file found \\.\\.\\. give at least one file \\.\\.\\. \"\n");
  name_files(&o, {"/nonexistent.fa"});
  // On Linux errno 2 is ENOENT, no such file.
  EXPECT_EXIT(as_command_line([&] { load_index(o, &seeds, &from, &to); }), testing::ExitedWithCode(1),
              "^\\* Error : unable to open \"/nonexistent.fa\": errno = 2 \n$");
}

}  // namespace
