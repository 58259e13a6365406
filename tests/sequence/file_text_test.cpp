#include "sequence/file_text.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace {

// Another writer truncates and rewrites the file over and over while it is read (a pipeline step
// that rewrites a FASTA in place). The mapping then loses pages; a read of one must end the run
// with the read error, not a bus error. Repeated until the race is met (at most 10 s: status 2).
TEST(FileText, FileTruncatedWhileItIsRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string content;
  while (content.size() < (std::size_t{8} << 20)) content += ">r\nACGTTGCAACGGTACCATGA\n";
  const std::string path = temp_file("truncated_while_read.fa", content);
  auto race = [&] {
    std::thread rewriter([&] {
      const int fd = open(path.c_str(), O_WRONLY);
      for (;;) {
        if (ftruncate(fd, 0) != 0) break;
        for (std::size_t at = 0; at < content.size(); at += 1 << 16)
          if (pwrite(fd, content.data() + at, 1 << 16, static_cast<off_t>(at)) <= 0) break;
      }
    });
    rewriter.detach();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      file_text text;
      read_file_text(path.c_str(), &text);
      volatile std::size_t headers = 0;
      for (std::size_t i = 0; i < text.size; ++i) headers = headers + (text.bytes[i] == '>');
      release_file_text(&text);
    }
    std::exit(2);
  };
  EXPECT_EXIT(as_command_line([&] { race(); }), testing::ExitedWithCode(1),
              "^\\* Error : unable to read \".*truncated_while_read.fa\": errno = 5 \n$");
}

}  // namespace
