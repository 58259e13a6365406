// Output files written whole or not at all. A named output (-o, -D, -y) is written to a
// temporary file beside its target (same folder, so that the rename stays on one file system)
// and renamed over the target once the run has ended well. On an error the run's temporary
// files are removed and the targets keep what they held; on SIGINT, SIGTERM or SIGHUP and on
// std::terminate, those of every run of the process. A target that exists and is not a regular
// file (/dev/null, a FIFO, a terminal) is opened as it stands and written as a stream.
//
// The handlers that remove them are installed while any run holds a temporary file and the
// ones found before are put back once none does. Runs on several threads each own their files.
#pragma once

#include <cstdio>
#include <string>

// The named outputs of one run.
class output_files {
 public:
  output_files() = default;
  ~output_files() { discard(); }
  output_files(const output_files&) = delete;
  output_files& operator=(const output_files&) = delete;

  // Opens the stream that stands for target (mode 0666 less the umask, or the mode of the
  // regular file it replaces); nullptr on failure, with errno set.
  FILE* open(const char* target);
  // Renames every temporary file over its target; the first target that could not be replaced
  // (its temporary file is then removed), or nullptr. The streams must be closed before.
  const char* commit();
  // Removes the temporary files not yet committed.
  void discard();

 private:
  static constexpr int kMax = 3;  // -o, -D and -y
  int slots_[kMax] = {};
  int count_ = 0;
  std::string failed_;
};

// Removes the temporary files of every run not yet committed (async-signal-safe).
void discard_all_output_files();
