#pragma once

class TestDatabase;

// Fills the open test database with a bulk table, closes it and scribbles over the cells of one
// of its pages and the header of the next: the file still opens but fails the quick check.
// False when a step failed.
bool damageDatabase(TestDatabase &db);
