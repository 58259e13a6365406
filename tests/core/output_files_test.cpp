#include "core/output_files.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

void (*term_handler())(int) {
  struct sigaction sa {};
  sigaction(SIGTERM, nullptr, &sa);
  return sa.sa_handler;
}

// The temporary files beside a target (".name.drav-XXXXXX").
int temporaries(const std::string& target) {
  namespace fs = std::filesystem;
  const fs::path t(target);
  const std::string prefix = "." + t.filename().string() + ".drav-";
  int n = 0;
  for (const auto& e : fs::directory_iterator(t.parent_path()))
    if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
  return n;
}

// Each run commits or discards its own files only, and the handlers that clean up on a signal
// are there while any run holds a file, the caller's before and after, every time.
TEST(OutputFiles, RunsKeepTheirOwnFilesAndHandlersLastWhileAnyHolds) {
  const std::string a = temp_dir() + "/of_a.txt", b = temp_dir() + "/of_b.txt";
  temp_file("of_a.txt", "old a");
  temp_file("of_b.txt", "old b");
  signal(SIGTERM, SIG_DFL);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      output_files first, second;
      FILE* fa = first.open(a.c_str());
      ASSERT_NE(fa, nullptr);
      EXPECT_NE(term_handler(), SIG_DFL);
      FILE* fb = second.open(b.c_str());
      ASSERT_NE(fb, nullptr);
      std::fputs("new a", fa);
      std::fputs("new b", fb);
      std::fclose(fa);
      std::fclose(fb);
      second.discard();
      EXPECT_EQ(read_file(b), "old b");
      EXPECT_EQ(temporaries(b), 0);
      EXPECT_EQ(temporaries(a), 1);  // the other run's file stays
      EXPECT_NE(term_handler(), SIG_DFL);
      EXPECT_EQ(first.commit(), nullptr);
      EXPECT_EQ(term_handler(), SIG_DFL);
      EXPECT_EQ(read_file(a), "new a");
    }
    temp_file("of_a.txt", "old a");
    {
      output_files dropped;
      FILE* f = dropped.open(a.c_str());
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }  // never committed: removed
    EXPECT_EQ(read_file(a), "old a");
    EXPECT_EQ(temporaries(a), 0);
    EXPECT_EQ(term_handler(), SIG_DFL);
  }
}

// Runs on many threads at once, each with its own target.
TEST(OutputFiles, ThreadsCommitTheirFilesAtOnce) {
  constexpr int kThreads = 12;
  std::vector<std::thread> threads;
  std::vector<std::string> targets(kThreads), wrote(kThreads);
  for (int t = 0; t < kThreads; ++t) targets[t] = temp_dir() + "/of_thread" + std::to_string(t) + ".txt";
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        output_files files;
        FILE* f = files.open(targets[t].c_str());
        if (f == nullptr) return;
        std::fprintf(f, "%d %d", t, i);
        std::fclose(f);
        if (i % 3 == 2) continue;  // discarded
        if (files.commit() != nullptr) return;
        wrote[t] = std::to_string(t) + " " + std::to_string(i);
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(read_file(targets[t]), wrote[t]);
    EXPECT_EQ(temporaries(targets[t]), 0);
  }
  EXPECT_EQ(term_handler(), SIG_DFL);
}

}  // namespace
