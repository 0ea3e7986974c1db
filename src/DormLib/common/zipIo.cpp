#include "DormLib/common/zipIo.h"

#include <QFile>

#include <minizip/ioapi.h>

namespace {

QFile *asFile(voidpf stream) { return static_cast<QFile *>(stream); }

voidpf ZCALLBACK openFile(voidpf opaque, const void *, int) { return opaque; }
int ZCALLBACK closeFile(voidpf, voidpf) { return 0; }

uLong ZCALLBACK readFile(voidpf, voidpf stream, void *buf, uLong size)
{
    const qint64 got = asFile(stream)->read(static_cast<char *>(buf), qint64(size));
    return got > 0 ? uLong(got) : 0;
}

uLong ZCALLBACK writeFile(voidpf, voidpf stream, const void *buf, uLong size)
{
    const qint64 written = asFile(stream)->write(static_cast<const char *>(buf), qint64(size));
    return written > 0 ? uLong(written) : 0;
}

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) { return ZPOS64_T(asFile(stream)->pos()); }

long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QFile *file = asFile(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = file->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = file->size();
    return file->seek(base + qint64(offset)) ? 0 : -1;
}

int ZCALLBACK fileError(voidpf, voidpf stream) { return asFile(stream)->error() != QFileDevice::NoError ? 1 : 0; }

} // namespace

void useOpenFile(zlib_filefunc64_def_s &io, QFile &file)
{
    io = {};
    io.zopen64_file = openFile;
    io.zread_file = readFile;
    io.zwrite_file = writeFile;
    io.ztell64_file = tellFile;
    io.zseek64_file = seekFile;
    io.zclose_file = closeFile;
    io.zerror_file = fileError;
    io.opaque = &file;
}
