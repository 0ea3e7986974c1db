// Restores a backup of a profile whose card data is many small files, over the profile it came
// from, and reports the longest time the window's events stood still (a 10 ms timer stands for the
// window), over the whole restore and while the card data was copied, with the machine's load.
// Usage: bench_profileRestore [card files, default 20000]

#include "DormLib/backup/profileBackup.h"
#include "DormLib/backup/profileRestore.h"
#include "DormLib/profiles/preferences.h"
#include "benchDatabase.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {

const QString kUser = QStringLiteral("Bench");

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("unknown");
}

bool writeCardFiles(const QString &profileFolder, int files)
{
    for (int n = 0; n < files; ++n) {
        const QString folder = QStringLiteral("%1/M1/Backup/DATALOG/%2").arg(profileFolder).arg(n / 1000);
        if (n % 1000 == 0 && !QDir().mkpath(folder))
            return false;
        QFile file(QStringLiteral("%1/%2.edf").arg(folder).arg(n));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(n)) <= 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    if (files <= 0) {
        out << "usage: bench_profileRestore [card files]" << Qt::endl;
        return 2;
    }
    const auto settings = benchdb::prepareAsAtStartup();
    QTemporaryDir data;
    QTemporaryDir packages;
    const qint64 row = benchdb::openWithProfile(data, kUser);
    p_pref = new Preferences(QStringLiteral("Preferences"), QString());
    const QString folder = benchdb::makeProfileFolder(data, kUser);
    if (row < 0 || folder.isEmpty() || !packages.isValid() || !writeCardFiles(folder, files)) {
        out << "could not write the profile and its card files" << Qt::endl;
        return 1;
    }
    ProfileBackup writer(row);
    writer.setOutputPath(packages.path());
    writer.setOutputFileName(QStringLiteral("bench.quilm"));
    writer.setIncludeSdData(true);
    if (!writer.createBackup()) {
        out << "backup failed: " << writer.lastError() << Qt::endl;
        return 1;
    }

    ProfileRestore restore(writer.backupFilePath());
    if (!restore.validatePackage()) {
        out << "package refused: " << restore.lastError() << Qt::endl;
        return 1;
    }
    restore.setConflictStrategy(ProfileRestore::Replace);
    const QString loadBefore = loadAverage();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestCopying = 0;
    qint64 copyStarted = -1;
    qint64 copyEnded = -1;
    // The card data is copied from the step that says so until the next step.
    bool copying = false;
    QObject::connect(&restore, &ProfileRestore::progressChanged, &restore, [&](int, const QString &message) {
        const bool card = message.startsWith(QStringLiteral("Restoring SD card data"));
        if (card && copyStarted < 0)
            copyStarted = clock.elapsed();
        if (copying && !card)
            copyEnded = clock.elapsed();
        copying = card;
    });
    const auto tick = [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        if (copying)
            longestCopying = qMax(longestCopying, now - last);
        last = now;
    };
    QTimer window;
    window.setInterval(10);
    QObject::connect(&window, &QTimer::timeout, &restore, tick);
    clock.start();
    window.start();
    const bool restored = restore.restoreProfile();
    tick();
    window.stop();
    if (copyStarted >= 0 && copyEnded < 0)
        copyEnded = clock.elapsed();
    const double seconds = clock.nsecsElapsed() / 1e9;

    out << files << " card files restored in " << QString::number(seconds, 'f', 2) << " s (copy "
        << QString::number((copyEnded - copyStarted) / 1000.0, 'f', 2) << " s); " << QThread::idealThreadCount()
        << " cores, load average " << loadBefore << " before, " << loadAverage() << " after" << Qt::endl;
    out << "  longest stand-still of the window's events: " << longest << " ms, while copying the card data: "
        << longestCopying << " ms" << Qt::endl;
    out << "  " << (restored ? "restored" : "FAILED: " + restore.lastError()) << Qt::endl;
    delete p_pref;
    p_pref = nullptr;
    return restored ? 0 : 1;
}
