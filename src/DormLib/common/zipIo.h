#pragma once

// Shared by the zip writer and reader; the archive library's headers stay out of every header.
struct zlib_filefunc64_def_s;
class QFile;

// Points the archive library's I/O at a file that is already open; the caller keeps and closes it.
void useOpenFile(zlib_filefunc64_def_s &io, QFile &file);
