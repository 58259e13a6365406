// The run driver: everything from the command line to the reports.
#pragma once

// Runs drav on a command line; returns the exit status of a normal end.
int drav_main(int argc, char** argv);
