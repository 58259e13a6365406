// Helpers shared by the test suites: running the drav binary as a user would, and temporary files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "engine/run.h"

struct run_result {
  int status;        // exit status (or 128 + signal number)
  std::string out;   // standard output
  std::string err;   // standard error
  bool timed_out = false;  // killed (SIGKILL) after the time limit of run_drav_timed
};

// Runs build/drav with the arguments; stdin_data (if any) is fed on standard input.
run_result run_drav(const std::vector<std::string>& args, const std::string& stdin_data = "");
// The same with a time limit in seconds (0: none); a run still going then is killed.
run_result run_drav_timed(const std::vector<std::string>& args, int timeout_seconds,
                          const std::string& stdin_data = "");

// Writes content to a new file in a per-process temporary directory and returns its path.
std::string temp_file(const std::string& name, const std::string& content);
// The per-process temporary directory (created on first use).
std::string temp_dir();
// Reads a whole file ("" when it cannot be read).
std::string read_file(const std::string& path);
// gzip of a text, as one member or split into several members.
std::string gzip_text(const std::string& text, int members = 1);
// A path to a real sequence kept with the tests: the repository's examples (dwv.fa, vdv1.fa),
// or a file of tests/data (stored there gzip-compressed) inflated on first use into
// temp_dir()/data/, so that its name and content are those of the original.
std::string data_path(const std::string& name);
std::string source_path(const std::string& relative);

// Runs f as the command line would: a drav_error it throws is written on stderr and ends the
// process with its status (death tests of the library's errors see the command line's bytes).
template <class F>
void as_command_line(F f) {
  try {
    f();
  } catch (const drav_error& e) {
    std::exit(report_error(e));
  }
}

// What a call writes on stderr (in-process).
template <class F>
std::string capture_stderr(F f) {
  std::fflush(stderr);
  FILE* tmp = std::tmpfile();
  const int saved = dup(fileno(stderr));
  dup2(fileno(tmp), fileno(stderr));
  f();
  std::fflush(stderr);
  dup2(saved, fileno(stderr));
  close(saved);
  std::rewind(tmp);
  std::string s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) s.append(buf, n);
  std::fclose(tmp);
  return s;
}
