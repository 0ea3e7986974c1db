#pragma once

struct CommandLineOptions;

// The imports of a run without a window, after the profile scan: loaders parented to the window,
// the profile chosen and opened, each import in order (stopping at the first failure), the
// profile closed. 0 when every import was done, 75 when another program's lock on the database
// outlasted the wait, 1 otherwise. The caller's shutdown follows.
int runBatch(const CommandLineOptions &options);
