#pragma once

#include <functional>

class QString;

// Runs the whole program: start-up, the window or batch work, and shutdown.
int quilmMain(int argc, char *argv[]);

// For tests: called with the name of each step start-up reaches ("data folder chosen", "data
// folder locked", "database open", "profiles scanned"), within that run.
void setStartupStepObserver(std::function<void(const QString &)> observer);
