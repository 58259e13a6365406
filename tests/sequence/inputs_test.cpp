/*
 * Builds small stores from chunk lengths, passes them to check_stores and compares the chunk
 * range, the exact stderr text and the exit status. A table covers one or two files with different
 * chunk selections; a second test covers stores that hold no chunk. The limit passed is 12
 * throughout, so chunks of 20 letters are accepted and chunks of 5 are too small. Calls that end
 * the run do so in a child process, so the parent still owns the stores and frees them.
 */
#include "sequence/inputs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_stores.h"
#include "seeds/seed_patterns.h"
#include "sequence/loader.h"
#include "sequence_fixtures.h"
#include "support/test_support.h"

namespace {

// The doubled backslashes are part of the message: it prints a backslash before each of these
// quotes, and the texts are compared exactly.
const std::string kSeedHint = " Please change the seed(s) with the \\'-p \\\"<seed pattern>\\\"\\' parameter\" \n";

// A store of chunks with the given lengths.
sequence_store* store_of(const std::vector<int>& sizes) {
  std::string text;
  // Lengths {20, 5} give ">c0", 20 A's, ">c1", 5 A's. Lengths must be positive: the loader drops
  // empty chunks, which would shift the numbers of those after them.
  for (std::size_t i = 0; i < sizes.size(); ++i)
    text += ">c" + std::to_string(i) + "\n" + std::string(static_cast<std::size_t>(sizes[i]), 'A') + "\n";
  return CreateDataFromText("f.fa", reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                            kStoreLettersMax, 1);
}

struct check_case {
  const char* name;
  std::vector<int> first, second;  // second empty: one file
  // 0 takes all chunks, otherwise the number counts from 1: chunk 2 of {20, 30, 40} gives the
  // range 1 to 1.
  int chunk;
  std::string err;  // everything written on stderr
  int status;       // -1: the run goes on
  // Zero-based range, both ends included; compared only when the run goes on.
  int from, to;
};

TEST(CheckStores, MessagesRangesAndStatus) {
  // Eleven chunks draw the warning about slow enumeration; the rows with two or three chunks do
  // not.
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
    // No valid range holds -1, so a call that leaves either one unset fails the comparison.
    int from = -1, to = -1;
    if (c.status < 0) {
      EXPECT_EQ(capture_stderr([&] { check_stores(first, second, c.chunk, 12, &from, &to); }),
                c.err);
      EXPECT_EQ(from, c.from);
      EXPECT_EQ(to, c.to);
    } else {
      // Eq compares the whole of stderr; a plain string here would be read as a regular
      // expression, and the messages contain parentheses and question-free punctuation that it
      // would interpret.
      EXPECT_EXIT(as_command_line([&] { check_stores(first, second, c.chunk, 12, &from, &to); }),
                  testing::ExitedWithCode(c.status), testing::Eq(c.err));
    }
    free_store(first);
    if (second) free_store(second);
  }
}

TEST(CheckStores, StoresWithoutChunks) {
  sequence_store none{};
  sequence_store* one = store_of({20});
  // Left unset, because both calls below must end before a range is read.
  int from, to;
  EXPECT_EXIT(as_command_line([&] { check_stores(&none, nullptr, 0, 12, &from, &to); }), testing::ExitedWithCode(1),
              testing::Eq(std::string("* Error : \"first file is empty or incorrect "
                                      "fasta/multifasta file\" \n")));
  EXPECT_EXIT(as_command_line([&] { check_stores(one, &none, 0, 12, &from, &to); }), testing::ExitedWithCode(1),
              testing::Eq(std::string("* Error : \"second file is empty or incorrect "
                                      "fasta/multifasta file\" \n")));
  free_store(one);
}

}  // namespace
