// The result writer: bytes arrive in order through the buffer of a file sink and into a memory
// sink alike, and a stream that refuses them throws the error naming the output (status 1).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/error.h"
#include "output/writer.h"
#include "support/test_support.h"

namespace {

std::string drain_to_string(FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  return s;
}

// Mixed pieces, more than two buffers' worth, plus one piece larger than the buffer and one
// printf piece wider than it; returns what they should read as.
std::string write_pieces(output_sink& out) {
  std::string expected;
  for (int i = 0; i < 150000; i++) {
    out.printf("%d\t", i);
    expected += std::to_string(i) + "\t";
    out.puts("ab");
    out.putc('\n');
    expected += "ab\n";
  }
  std::string big(3 << 20, 'x');
  out.write(big.data(), big.size());
  expected += big;
  std::string wide(1500000, 'y');
  out.printf("%s|", wide.c_str());
  expected += wide + "|";
  return expected;
}

TEST(Writer, FileAndMemorySinksKeepOrderAcrossBufferRefills) {
  FILE* f = std::tmpfile();
  std::string expected;
  {
    output_sink file(f, nullptr);
    expected = write_pieces(file);
    file.flush();
  }
  EXPECT_EQ(drain_to_string(f), expected);
  std::fclose(f);
  output_sink memory;
  EXPECT_EQ(write_pieces(memory), expected);
  EXPECT_EQ(memory.bytes(), expected);
}

// A sink that dies with bytes staged drops them: a run that failed writes no partial record.
// The buffer starts small and grows, and nothing reaches the stream before 1 MiB is staged.
TEST(Writer, DestroyedSinkDropsWhatItStaged) {
  FILE* f = std::tmpfile();
  {
    output_sink file(f, "x.out");
    file.puts("record\n");
    for (int i = 0; i < 60000; ++i) file.printf("%d\t", i);
    const std::string piece(5000, 'w');
    for (int i = 0; i < 120; ++i) file.write(piece.data(), piece.size());
    for (int i = 0; i < 20000; ++i) file.putc('c');
  }
  EXPECT_EQ(drain_to_string(f), "");
  std::fclose(f);
}

// The error reaches the caller as a drav_error with the message text; the next sink works.
TEST(Writer, WriteErrorIsThrownAndTheNextSinkWorks) {
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  for (std::size_t bytes : {std::size_t{10}, std::size_t{5} << 20}) {  // at finish, at a refill
    output_sink out(full, "/dev/full");
    std::string s(bytes, 'z');
    try {
      out.write(s.data(), s.size());
      out.finish();
      ADD_FAILURE() << "no error for " << bytes << " bytes";
    } catch (const drav_error& e) {
      EXPECT_EQ(e.status(), 1);
      EXPECT_EQ(e.text(), "* Error : \"Can't write output file \"/dev/full\"\" \n");
    }
    std::clearerr(full);
  }
  std::fclose(full);
  FILE* f = std::tmpfile();
  {
    output_sink out(f, "next.out");
    out.puts("next\n");
    out.finish();
  }
  EXPECT_EQ(drain_to_string(f), "next\n");
  std::fclose(f);
}

TEST(WriterDeathTest, StandardOutputErrorNamesIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(as_command_line([&] {
                std::freopen("/dev/full", "w", stdout);
                output_sink out(stdout, nullptr);
                out.puts("record\n");
                out.finish();
                std::exit(0);
              }),
      testing::ExitedWithCode(1), "\\* Error : \"Can't write to standard output\" \n");
}

TEST(WriterRun, FullOutputFileFailsTheRun) {
  std::string a = temp_file("w_a.fa", ">a\nACGTTGCATGCAAGCTTACGGATCCAGTCAGGTACCATGCAGTACGATCGATCGGCTAGC\n");
  run_result r = run_drav({"-d", "2", "-o", "/dev/full", a, a});  // -d 2 always writes its header
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("* Error : \"Can't write output file \"/dev/full\"\" \n"), std::string::npos)
      << r.err;
}

}  // namespace
