// The command line: `drav [options] { file.mfas | file1.mfas file2.mfas }`.
// parse_command_line() applies the options in the order given (a later one overrides an earlier
// one) to the record it is given (the defaults, or a caller's values), its seed set included,
// and keeps the one or two file names; it returns only when at least one file (or -u) was
// named. Every command-line error goes through option_error(), which throws the message and the
// usage text of the values in force as a drav_error of status 1.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/output_files.h"
#include "core/run_sinks.h"

// The record keeps argc and argv: its names point into argv, which must outlive it. (A record
// is 32 KB, mostly file-name slots: callers keep it off small stacks.)
void parse_command_line(int argc, char** argv, run_options* o);

// Opens the -o, -D and -y files of a parsed command line as the run's files (see
// core/output_files.h). A file that cannot be made is a command-line error.
run_sinks open_run_outputs(const run_options& o, output_files* files);

// Writes: * Error : " <prefix><subject><suffix> "  then the usage text of o; status 1.
[[noreturn]] void option_error(const run_options& o, const char* prefix, const char* subject,
                               const char* suffix);

// The usage text with the values of o.
void write_usage(std::FILE* f, const run_options& o);
// write_usage() on standard output, then the run ends with status 0 (-h): a drav_error of
// status 0 and no text.
[[noreturn]] void print_usage(const run_options& o);
// "version 1.15" on standard output, then the run ends with status 0 (-v).
[[noreturn]] void print_version();

// The option table, in order: short and long form of option i of option_count(), and whether it
// takes a value.
int option_count();
const char* option_short_name(int i);
const char* option_long_name(int i);
bool option_takes_value(int i);

// The options of the command line that shape a run's output (every one but the files, -o, -D,
// -P, -q and the workflow's -U, -Y and -u), in the order given, each as its short name and its
// value: what shards of one comparison must share.
std::vector<std::string> shaping_options(const run_options& o);
// True when the command line gives the option of that short name.
bool option_given(const run_options& o, const char* short_name);

// The names listed in a -u file, one a line (empty lines skipped). A list that is not text (a
// NUL byte) or holds a name too long for a file name ends the run; one that cannot be opened
// returns false when `quiet`, else ends the run.
bool read_merge_list(const char* list, std::vector<std::string>* names, bool quiet);
