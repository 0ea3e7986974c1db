#include "DormLib/import/gzipFile.h"

#include "DormLib/common/gzip.h"
#include "DormLib/common/logger.h"

#include <QDebug>
#include <QFile>

namespace {

// Writes bytes to a new file; a file that could not be written whole is removed again.
bool writeNewFile(const QString &path, const QByteArray &bytes, const char *who)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << who << "Couldn't open" << terminalSafe(path) << "for writing";
        return false;
    }
    const qint64 written = out.write(bytes);
    const bool flushed = out.flush();
    out.close();
    if (written != bytes.size() || !flushed || out.error() != QFileDevice::NoError) {
        qDebug().noquote() << who << "Couldn't write all of" << terminalSafe(path);
        out.remove();
        return false;
    }
    return true;
}

} // namespace

bool compressFile(const QString &inpath, const QString &outpath)
{
    QString out = outpath.isEmpty() ? inpath + QLatin1String(".gz") : outpath;
    if (!out.endsWith(QLatin1String(".gz")))
        out += QLatin1String(".gz");

    if (QFile::exists(out)) {
        qDebug() << "compressFile()" << out << "already exists";
        return false;
    }
    if (!QFile::exists(inpath)) {
        qDebug() << "compressFile()" << inpath << "does not exist";
        return false;
    }
    QFile in(inpath);
    const qint64 size = in.size();
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "compressFile() Couldn't open" << inpath;
        return false;
    }
    const QByteArray data = in.read(size);
    in.close();
    if (data.size() < size) {
        qDebug().noquote() << "compressFile() Couldn't read all of" << inpath;
        return false;
    }
    const QByteArray compressed = gCompress(data);
    if (compressed.isEmpty()) {
        qDebug().noquote() << "compressFile() Couldn't compress" << inpath;
        return false;
    }
    return writeNewFile(out, compressed, "compressFile()");
}

bool uncompressFile(const QString &inpath, const QString &outpath)
{
    if (!inpath.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive)) {
        qDebug() << "uncompressFile()" << inpath << "missing .gz extension???";
        return false;
    }
    if (QFile::exists(outpath)) {
        qDebug() << "uncompressFile()" << outpath << "already exists";
        return false;
    }
    QFile in(inpath);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "uncompressFile() Couldn't open" << inpath;
        return false;
    }
    const QByteArray compressed = in.readAll();
    in.close();

    // Strict: a truncated or damaged file gives nothing rather than a cut-off copy.
    const QByteArray data = gUncompress(compressed);
    if (data.isEmpty()) {
        qDebug().noquote() << "uncompressFile() Couldn't decompress" << inpath;
        return false;
    }
    return writeNewFile(outpath, data, "uncompressFile()");
}
