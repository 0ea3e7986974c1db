#pragma once

// Registers every importer built into the program, once, in the order findLoader and card
// detection try them. A new importer adds one line here.
void registerBuiltinLoaders();
