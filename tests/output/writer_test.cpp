// The result writer: bytes arrive in order through the buffer, and a stream that refuses them
// ends the run with status 1 and an error naming the output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/params.h"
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

TEST(Writer, KeepsOrderAcrossBufferRefills) {
  set_default_params();
  gv_output = std::tmpfile();
  std::string expected;
  // Mixed pieces, more than two buffers' worth, plus one piece larger than the buffer.
  for (int i = 0; i < 150000; i++) {
    out_printf("%d\t", i);
    expected += std::to_string(i) + "\t";
    out_puts("ab");
    out_putc('\n');
    expected += "ab\n";
  }
  std::string big(3 << 20, 'x');
  out_write(big.data(), big.size());
  expected += big;
  std::string wide(1500000, 'y');  // one printf piece wider than the buffer
  out_printf("%s|", wide.c_str());
  expected += wide + "|";
  out_flush();
  EXPECT_EQ(drain_to_string(gv_output), expected);
  std::fclose(gv_output);
  gv_output = stdout;
}

void write_then_finish(std::size_t bytes) {
  gv_output = std::fopen("/dev/full", "w");
  gv_output_name = "/dev/full";
  std::string s(bytes, 'z');
  out_write(s.data(), s.size());
  out_finish();
  std::exit(0);  // not reached when the failure is seen
}

TEST(WriterDeathTest, FullDeviceIsAnError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* message = "\\* Error : \"Can't write output file \"/dev/full\"\" \n";
  // Seen at the final flush, and at a refill of the buffer.
  EXPECT_EXIT(as_command_line([&] { write_then_finish(10); }), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(as_command_line([&] { write_then_finish(5 << 20); }), testing::ExitedWithCode(1), message);
}

TEST(WriterDeathTest, StandardOutputErrorNamesIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(as_command_line([&] {
                std::freopen("/dev/full", "w", stdout);
                gv_output = stdout;
                gv_output_name = nullptr;
                out_puts("record\n");
                out_finish();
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
