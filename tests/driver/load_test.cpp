#include "driver/load.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/params.h"
#include "core/run_state.h"
#include "seeds/seed_patterns.h"
#include "sequence/loader.h"
#include "sequence/sequence_fixtures.h"
#include "support/test_support.h"

namespace {

// The run keeps its stores to the end; a test that loads twice gives them back.
void release_run_stores() {
  if (g_store2 && g_store2 != g_store1) free_store(g_store2);
  if (g_store1) free_store(g_store1);
  std::free(g_dots);
  g_store1 = g_store2 = nullptr;
  g_dots = nullptr;
}

void name_files(const std::vector<std::string>& paths) {
  gv_file_count = static_cast<int>(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i)
    std::snprintf(gv_file_names[i], kFileNameSlot, "%s", paths[i].c_str());
}

TEST(LoadInputs, OneFileServesBothSlots) {
  set_default_params();
  install_default_motifs();
  name_files({temp_file("one.fa", ">a\n" + std::string(40, 'C') + "\n>b\n" + std::string(40, 'g') + "\n")});
  gv_lowercase = 1;
  int from = -1, to = -1;
  load_inputs(&from, &to);
  EXPECT_EQ(g_store1, g_store2);
  EXPECT_EQ(g_store1->nbchunks, 2);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 1);
  EXPECT_EQ(std::vector<int>(g_dots, g_dots + 2), (std::vector<int>{20, 20}));
  release_run_stores();

  name_files({temp_file("a.fa", std::string(30, 'A')), temp_file("b.fa", ">x\nACGTACGTACGTACGT\n")});
  gv_lowercase = 0;
  gv_chunk = 1;
  gv_reverse = 0;
  load_inputs(&from, &to);
  EXPECT_NE(g_store1, g_store2);
  EXPECT_STREQ(g_store2->chunkname[0], "x");
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 0);
  EXPECT_EQ(g_dots[0], 80);
  release_run_stores();
  set_default_params();
}

// One FIFO named twice can be read once only: it must load as the same text named twice does
// (two stores), not wait for a second writer.
TEST(LoadInputs, OneFifoNamedTwiceIsReadOnce) {
  set_default_params();
  install_default_motifs();
  const std::string text = ">a\nACGTTGCAACGGTACCATGAAC\n>b\nGGGTTTAACC\n";
  name_files({temp_file("fifo_twin.fa", text), temp_file("fifo_twin.fa", text)});
  int from = -1, to = -1;
  load_inputs(&from, &to);
  const store_view expect1 = view_of(g_store1), expect2 = view_of(g_store2);
  release_run_stores();

  const std::string fifo = temp_dir() + "/twice.fifo";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd >= 0 && write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE();
    if (fd >= 0) close(fd);
  });
  name_files({fifo, fifo});
  load_inputs(&from, &to);
  writer.join();
  ASSERT_NE(g_store1, g_store2);
  EXPECT_EQ(view_of(g_store1), expect1);
  EXPECT_EQ(view_of(g_store2), expect2);
  release_run_stores();
  unlink(fifo.c_str());
  set_default_params();
}

TEST(LoadInputs, NoFileAndUnreadableFileEndWithStatusOne) {
  set_default_params();
  gv_file_count = 0;
  int from, to;
  EXPECT_EXIT(as_command_line([&] { load_inputs(&from, &to); }), testing::ExitedWithCode(1),
              "^\\* Error : \" No file found \\.\\.\\. give at least one file \\.\\.\\. \"\n");
  name_files({"/nonexistent.fa"});
  EXPECT_EXIT(as_command_line([&] { load_inputs(&from, &to); }), testing::ExitedWithCode(1),
              "^\\* Error : unable to open \"/nonexistent.fa\": errno = 2 \n$");
  set_default_params();
}

}  // namespace
