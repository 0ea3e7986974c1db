#pragma once

struct CommandLineOptions;
class TerminationSignals;

// The imports of a run without a window, after the profile scan: loaders parented to the window,
// the profile chosen and opened, each import in order (stopping at the first failure), the
// profile closed. 0 when every import was done, 75 when another program's lock on the database
// kept an import from being stored, 1 otherwise; 128 and the signal's number when a stop signal
// (caught by stops) ended the run early, as an Abort does. The caller's shutdown follows.
int runBatch(const CommandLineOptions &options, const TerminationSignals &stops);
