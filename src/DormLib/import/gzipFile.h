#pragma once

#include <QString>

// Writes the gzip form of inpath to outpath (default inpath + ".gz"; ".gz" is appended when
// missing). An existing output is never overwritten.
bool compressFile(const QString &inpath, const QString &outpath = QString());

// Writes the expanded content of the gzip file inpath to outpath, which must not exist yet.
// False, with nothing left behind, when the input is damaged or the output cannot be written.
bool uncompressFile(const QString &inpath, const QString &outpath);
