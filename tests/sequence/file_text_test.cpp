#include "sequence/file_text.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace {

// Another writer truncates and rewrites the file over and over while it is read (a pipeline step
// that rewrites a FASTA in place): each read must give some text no longer than the file, and
// every byte of it must be readable. A mapped file lost its pages here (SIGBUS).
TEST(FileText, FileTruncatedWhileItIsRead) {
  std::string content;
  while (content.size() < (std::size_t{8} << 20)) content += ">r\nACGTTGCAACGGTACCATGA\n";
  const std::string path = temp_file("truncated_while_read.fa", content);
  std::atomic<bool> stop{false};
  std::thread rewriter([&] {
    const int fd = open(path.c_str(), O_WRONLY);
    while (!stop.load()) {
      if (ftruncate(fd, 0) != 0) break;
      for (std::size_t at = 0; at < content.size() && !stop.load(); at += 1 << 16) {
        if (pwrite(fd, content.data() + at, 1 << 16, static_cast<off_t>(at)) <= 0) break;
      }
    }
    close(fd);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int short_reads = 0;
  while (short_reads < 20 && std::chrono::steady_clock::now() < deadline) {
    file_text text;
    read_file_text(path.c_str(), &text);
    std::size_t headers = 0;
    for (std::size_t i = 0; i < text.size; ++i) headers += text.bytes[i] == '>';
    EXPECT_LE(text.size, content.size());
    EXPECT_LE(headers, text.size / 3 + 1);
    short_reads += text.size < content.size();
    release_file_text(&text);
  }
  stop = true;
  rewriter.join();
  EXPECT_GT(short_reads, 0) << "the race was never met";
}

}  // namespace
