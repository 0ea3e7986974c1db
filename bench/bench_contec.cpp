// Reads a year of nightly Contec ".spo2" files as the oximetry wizard's file import does (the
// CMS50F3.7 loader's Open on each, then the collected session dropped), and prints nights per
// second and the peak resident memory. Storing the nights belongs to the wizard.
// Usage: bench_contec [nights, default 365] [hours per night, default 8]

#include "DormLib/loaders/contec/cms50f37Loader.h"

#include "support/contec/contecFiles.h"
#include "support/testFiles.h"

#include "benchImport.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// One file a night, starting at 22:30 on successive days; the paths, empty when one could not be written.
QStringList writeYear(const QString &root, int nights, int hours)
{
    QStringList files;
    const QDate first(2024, 1, 1);
    QList<contecfiles::SpO2Pair> samples(hours * 3600);
    for (int n = 0; n < nights; ++n) {
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = contecfiles::SpO2Pair{quint8(90 + (i * 7 + n) % 10), quint8(50 + (i * 13 + n) % 30)};
        contecfiles::SpO2Header header;
        const QDate day = first.addDays(n);
        header.year = day.year();
        header.month = day.month();
        header.day = day.day();
        const QString path = root + QStringLiteral("/night-%1.spo2").arg(n);
        if (!testfiles::writeFile(path, contecfiles::spo2File(header, samples)))
            return {};
        files << path;
    }
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int nights = args.size() > 1 ? args.at(1).toInt() : 365;
    const int hours = args.size() > 2 ? args.at(2).toInt() : 8;
    QTextStream out(stdout);
    if (nights <= 0 || hours <= 0) {
        out << "usage: bench_contec [nights] [hours per night]\n";
        return 2;
    }
    qInstallMessageHandler(benchlog::quietDebug);

    QTemporaryDir dir;
    const QStringList files = writeYear(dir.path(), nights, hours);
    if (files.isEmpty()) {
        out << "could not write the files\n";
        return 1;
    }

    const double mb = benchimport::treeMB(dir.path());
    CMS50F37Loader loader;
    qint64 samples = 0;
    const benchimport::Run run = benchimport::timed([&] {
        int read = 0;
        for (const QString &path : files) {
            if (loader.Open(path) != 1)
                continue;
            ++read;
            samples += loader.oxirec->size();
            loader.resetImportData();
        }
        return read;
    });
    if (run.result != nights || samples != qint64(nights) * hours * 3600) {
        out << "read " << run.result << " of " << nights << " nights, " << samples << " samples\n";
        return 1;
    }
    benchimport::report(out, QStringLiteral("read, %1 h a night").arg(hours), run, nights, mb, "nights");
    return 0;
}
