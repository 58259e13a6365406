// Output files written whole or not at all. A named output (-o, -D) is written to a temporary
// file beside its target (same folder, so that the rename stays on one file system) and renamed
// over the target once the run has ended well. On an error (an error status reported by the
// command line), on SIGINT, SIGTERM or SIGHUP, and on std::terminate the temporary files are removed and
// the targets keep what they held. A target that exists and is not a regular file (/dev/null,
// a FIFO, a terminal) is opened as it stands and written as a stream.
#pragma once

#include <cstdio>

// Opens the stream that stands for target (mode 0666 less the umask, or the mode of the
// regular file it replaces); nullptr on failure, with errno set.
FILE* open_output_file(const char* target);

// Renames every temporary file over its target; the first target that could not be replaced
// (its temporary file is then removed), or nullptr. The streams must be closed before.
const char* commit_output_files();

// Removes the temporary files of the outputs not yet committed (async-signal-safe).
void discard_output_files();
