#pragma once

// Runs the whole program: start-up, the window or batch work, and shutdown.
int quilmMain(int argc, char *argv[]);
