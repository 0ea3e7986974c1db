#pragma once

// A file layer under SQLite that can play two faults of the machine: a database file the user may
// not write, and a disk that is full. Installed once as SQLite's default, before the connections it
// is to see are opened; with no fault switched on it passes everything through unchanged.
namespace faultyvfs {

// False when SQLite has no default file layer to wrap.
bool install();
// Main database files opened from now on are opened read-only, as SQLite opens a file it may not
// write.
void setReadOnlyDatabases(bool on);
// Every write to a write-ahead log fails as on a full disk. A transaction keeps its pages in the
// cache until its commit, so its commit is what meets the full disk.
void setFullDisk(bool on);
// SQLite keeps little in its cache once its memory passes heapBytes (0: no limit), so a
// transaction writes its pages to the write-ahead log as it goes, as a large import does, rather
// than all at its commit.
void spillEarly(long long heapBytes);
// Once a transaction that wrote at least bytes to the write-ahead log has committed, another
// connection takes the database's write lock, as another program would, before the commit
// returns to its caller; it holds the lock for holdMs (negative: until the process ends). With
// atNextEmpty it waits for the next write transaction that ends without writing (a check that
// the database takes writes, as a profile's close makes before it stores) and takes it there.
void lockAfterCommit(int bytes, int holdMs, bool atNextEmpty = false);

} // namespace faultyvfs
