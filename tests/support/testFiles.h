#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Small helpers for tests that lay out files in a temporary folder.
namespace testfiles {

// Writes bytes to path, creating parent folders; false when it could not.
bool writeFile(const QString &path, const QByteArray &bytes);

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Everything below folder as the file system names it: each path (parts joined by "/") in bytes,
// never decoded, to the file's bytes, or to "/" for a folder and "->" for anything else. A name
// that decoding would change, or that is no text at all, shows as it is.
QMap<QByteArray, QByteArray> filesBelowAsBytes(const QString &folder);

// Puts a folder at path (after removing what is there) that cannot be listed: one without
// permissions, or for root, whom permissions do not stop, a link to itself, which nobody can
// open. Give the owner its permissions back before the test's folder is removed.
bool makeUnlistableFolder(const QString &path);

// The folder of real device recordings, which CTest hands the tests in QUILM_REALDATA_DIR; empty
// when it is not set.
QString realDataDir();

// Where a test puts a picture that a developer opens to check it: name in the folder that
// QUILM_TEST_PICTURES names, else in "test-pictures" beside the test executable (in the build
// folder, which git ignores). The folder is made when missing.
QString picturePath(const QString &name);

} // namespace testfiles
