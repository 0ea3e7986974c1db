// Zips one large generated file and reports the speed and the peak resident memory, to show that
// the file is streamed into the archive rather than loaded whole.
// Usage: bench_zip [size in MiB, default 400]

#include "DormLib/common/unzipFile.h"
#include "DormLib/common/zipFile.h"
#include "processMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

using processmemory::resetPeak;
using processmemory::statusKiB;

// Text-like bytes over a 16-letter alphabet: deflate gets them to a bit over half their size.
bool writeSample(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(4 << 20, Qt::Uninitialized);
    quint32 x = 12345;
    for (qint64 done = 0; done < bytes;) {
        for (char &c : block) {
            x = x * 1103515245u + 12345u;
            c = char('a' + ((x >> 16) & 15));
        }
        const qint64 n = qMin<qint64>(block.size(), bytes - done);
        if (file.write(block.constData(), n) != n)
            return false;
        done += n;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 400;
    const qint64 bytes = mib << 20;

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("sample.bin"));
    const QString archive = dir.filePath(QStringLiteral("sample.zip"));
    if (!dir.isValid() || !writeSample(source, bytes)) {
        out << "could not write the sample file in " << dir.path() << Qt::endl;
        return 1;
    }

    const bool peakReset = resetPeak();
    const qint64 rssBefore = statusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    ZipFile zip;
    const bool ok = zip.Open(archive) && zip.AddFile(source) && zip.Close();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 peak = statusKiB("VmHWM");

    UnzipFile unzip;
    const auto entries = unzip.Open(archive) ? unzip.ListEntries() : QList<UnzipFile::EntryInfo>();
    const bool listed = entries.size() == 1 && entries.first().size == bytes;

    out << "zipped " << mib << " MiB in " << QString::number(seconds, 'f', 2) << " s: "
        << QString::number(mib / seconds, 'f', 1) << " MiB/s, archive "
        << QString::number(QFile(archive).size() / double(1 << 20), 'f', 1) << " MiB" << Qt::endl;
    out << "resident memory before zipping " << rssBefore / 1024 << " MiB, peak while zipping " << peak / 1024
        << " MiB" << (peakReset ? "" : " (peak not reset: includes the sample generation)") << Qt::endl;
    out << (ok && listed ? "archive checked: one entry of the full size" : "FAILED") << Qt::endl;
    return ok && listed ? 0 : 1;
}
