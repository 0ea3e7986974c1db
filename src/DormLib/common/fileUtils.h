#pragma once

#include <QtGlobal>

class QByteArray;
class QProgressDialog;
class QString;

// Copies one file through a temporary file beside the target: the target only ever holds the
// old file or the complete new one. False when the copy was not made.
bool copyFileSafely(const QString &from, const QString &to);
// Writes data to a new file the same way: the target holds the old file or all of data.
bool writeFileSafely(const QString &to, const QByteArray &data);
// Whether both files can be read and hold the same bytes.
bool sameFileContent(const QString &a, const QString &b);

// Copies the folder tree below source into destination, file by file; destination itself
// must exist, the subfolders below it are created. An existing destination file is kept
// unless overwrite is set. Each file is written under a temporary name and renamed into
// place, so a failed copy never leaves a partial file or destroys the one it would replace.
// Failed copies are logged and skipped; the result is false when anything was not copied.
bool copyPath(const QString &source, const QString &destination, bool overwrite);

// Deletes folder and everything in it, stepping progress (when given) from first towards
// last. Stops at the first entry it cannot remove and returns false; a missing folder is true.
bool removeDir(const QString &folder, QProgressDialog *progress, int first, int last);

bool removeDirRecursively(const QString &folder);

// Entries directly in folder (folders and files, no hidden or system ones).
int countDirEntries(const QString &folder);
// The same, counted through all subfolders.
int countDirEntriesRecursive(const QString &folder);
// The files below folder through all subfolders, hidden ones included, links left out.
qint64 countFilesRecursive(const QString &folder);

// The user's Documents folder, where files are saved when no other folder is known. A fresh home
// may not have one yet: it is made then, as the data folder's first start makes it.
QString documentsFolder();

// Whether path lies strictly inside root (both cleaned, lexically).
bool liesInside(const QString &path, const QString &root);
// Whether an existing path really lies strictly inside root once links are resolved.
bool canonicallyInside(const QString &path, const QString &root);

// The most bytes one name in a path may take, as file systems count them in UTF-8.
constexpr qsizetype kMaxFileNameBytes = 255;

// The text of a name read from a folder; null when its bytes are no UTF-8 text. Unlike
// QFile::decodeName it keeps a leading U+FEFF, so that the text encodes to the very same bytes.
QString decodedFileName(const QByteArray &bytes);

// prefix + part + suffix, part cut by whole characters so that the name takes at most 255 bytes in
// UTF-8: a profile name may take 255 bytes alone, and no file name may take more.
QString fittedFileName(const QString &prefix, const QString &part, const QString &suffix);
