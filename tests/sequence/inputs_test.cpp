#include "sequence/inputs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "driver/params.h"
#include "driver/run_state.h"
#include "seeds/seed_patterns.h"
#include "sequence/loader.h"
#include "sequence_fixtures.h"
#include "support/test_support.h"

namespace {

const std::string kSeedHint = " Please change the seed(s) with the \\'-p \\\"<seed pattern>\\\"\\' parameter\" \n";

// A store of chunks with the given lengths.
sequence_store* store_of(const std::vector<int>& sizes) {
  std::string text;
  for (std::size_t i = 0; i < sizes.size(); ++i)
    text += ">c" + std::to_string(i) + "\n" + std::string(static_cast<std::size_t>(sizes[i]), 'A') + "\n";
  return CreateDataFromText("f.fa", reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                            kStoreLettersMax, 1);
}

struct check_case {
  const char* name;
  std::vector<int> first, second;  // second empty: one file
  int chunk;
  std::string err;  // everything written on stderr
  int status;       // -1: the run goes on
  int from, to;
};

TEST(CheckStores, MessagesRangesAndStatus) {
  const std::vector<int> eleven(11, 20);
  const check_case cases[] = {
      {"all chunks", {20, 30}, {}, 0, "", -1, 0, 1},
      {"one chunk selected", {20, 30, 40}, {}, 2, "", -1, 1, 1},
      {"selected chunk missing", {20, 30}, {}, 3,
       "* Error : \"selected fasta chunk does not exist in the first file, please check your -S "
       "parameter\" \n",
       1, 0, 0},
      {"many chunks, same file", eleven, {}, 0,
       "* Warning : \"the -S 0 parameter enumerates all the first file chunks, indexing one at a "
       "time : it can be slow !!\" \n",
       -1, 0, 10},
      {"many chunks, fewer in the second file", eleven, {20}, 0,
       "* Warning : \"the -S 0 parameter enumerates all the first file chunks, indexing one at a "
       "time : it can be slow !!\" \n  reversing the order of the two files would help...\n",
       -1, 0, 10},
      {"first file too small", {5}, {}, 0,
       "* Error : \"first file is too small to be indexed with the current seed(s)." + kSeedHint, 1,
       0, 0},
      {"selected chunk too small", {20, 5}, {}, 2,
       "* Error : \"first file selected chunk is too small to be indexed with the current "
       "seed(s)." + kSeedHint,
       1, 0, 0},
      {"small chunk among all", {20, 5, 3}, {}, 0,
       "* Warning : \"first file contains small chunk(s) that is/(are) too small to be indexed "
       "with the current seed(s) and will be ignored." + kSeedHint,
       -1, 0, 2},
      {"small chunk not selected", {20, 5}, {}, 1, "", -1, 0, 0},
      {"second file too small", {20}, {5}, 0,
       "* Error : \"second file is too small to be processed with the current seed(s)." + kSeedHint,
       1, 0, 0},
      {"small chunk in the second file", {20}, {20, 5, 1}, 0,
       "* Warning : \"second file contains small chunk(s) that is/(are) too small to be processed "
       "with the current seed(s) and will be ignored." + kSeedHint,
       -1, 0, 0},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.name);
    sequence_store* first = store_of(c.first);
    sequence_store* second = c.second.empty() ? nullptr : store_of(c.second);
    int from = -1, to = -1;
    if (c.status < 0) {
      EXPECT_EQ(capture_stderr([&] { check_stores(first, second, c.chunk, 12, &from, &to); }),
                c.err);
      EXPECT_EQ(from, c.from);
      EXPECT_EQ(to, c.to);
    } else {
      EXPECT_EXIT(check_stores(first, second, c.chunk, 12, &from, &to),
                  testing::ExitedWithCode(c.status), testing::Eq(c.err));
    }
    free_store(first);
    if (second) free_store(second);
  }
}

TEST(CheckStores, StoresWithoutChunks) {
  sequence_store none{};
  sequence_store* one = store_of({20});
  int from, to;
  EXPECT_EXIT(check_stores(&none, nullptr, 0, 12, &from, &to), testing::ExitedWithCode(1),
              testing::Eq(std::string("* Error : \"first file is empty or incorrect "
                                      "fasta/multifasta file\" \n")));
  EXPECT_EXIT(check_stores(one, &none, 0, 12, &from, &to), testing::ExitedWithCode(1),
              testing::Eq(std::string("* Error : \"second file is empty or incorrect "
                                      "fasta/multifasta file\" \n")));
  free_store(one);
}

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
  EXPECT_EQ(code_masked[18], 1);  // g masked by -l
  reset_code_masked();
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

TEST(LoadInputs, NoFileAndUnreadableFileEndWithStatusOne) {
  set_default_params();
  gv_file_count = 0;
  int from, to;
  EXPECT_EXIT(load_inputs(&from, &to), testing::ExitedWithCode(1),
              "^\\* Error : \" No file found \\.\\.\\. give at least one file \\.\\.\\. \"\n");
  name_files({"/nonexistent.fa"});
  EXPECT_EXIT(load_inputs(&from, &to), testing::ExitedWithCode(1),
              "^\\* Error : unable to open \"/nonexistent.fa\": errno = 2 \n$");
  set_default_params();
}

}  // namespace
