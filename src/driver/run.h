// The run driver: everything from the command line to the reports.
#pragma once

#include "core/error.h"

// Runs drav on a command line; returns the exit status of a normal end, throws a drav_error
// otherwise.
int drav_main(int argc, char** argv);

// The command line's end of a run that threw e: its text on stderr (after closing an open line
// of progress dots where it asks to), every stream flushed; returns the exit status.
int report_error(const drav_error& e);
