// Imports a generated ResMed card of a year of nights (8 hours each: BRP flow and pressure at
// 25 Hz, PLD, SAD, EVE, CSL) into a fresh database, once with EnableMultithreading off and once
// on, then imports the unchanged card again and opens the profile; last with CompressSessionData
// and multithreading on. Prints nights per second, MB
// per second and the peak resident memory of each run, and compares the imports with the I/O
// no import can avoid: copying the card once and storing every file's bytes in a fresh SQLite
// database in one WAL transaction.
// Usage: bench_resmed [nights, default 365] [minutes per night, default 480]
//        [off|on|compressed|both|rewritten, default both: the first three] [oximeter]
// "rewritten" imports the card, then the same card with every DATALOG file's header rewritten by a
// tool (its values as they were) twice; then, into a fresh profile, the card and twice the
// rewritten card whose 30 nights are cut short (a copy made part way through them). Each later run
// keeps every stored night.
// (one mode alone gives a peak memory figure that no earlier run in the process has raised)
// The SAD files hold -1, as the real card's do (no oximeter attached); "oximeter" writes a pulse
// that changes every second instead, which flags a pulse change every ten seconds: over a
// million extra event rows a year.

#include "DormLib/common/displayStrings.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/resmed/resmedCard.h"

#include "benchImport.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <utility>

namespace {

const QString kUser = QStringLiteral("bench");

// The import's own timing lines (its performance report and the catalogue steps) are kept;
// other debug lines are dropped.
void timingLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg
        && (text.startsWith(QLatin1String("Total time")) || text.startsWith(QLatin1String("Scanning"))
            || text.startsWith(QLatin1String("Backing up")) || text.startsWith(QLatin1String("Grouping into"))))
        std::fprintf(stderr, "  %s\n", qPrintable(text));
    else
        benchlog::quietDebug(type, context, text);
}

resmedcard::Card yearCard(int nights, int minutes, bool oximeter)
{
    resmedcard::Card card;
    const QDate first(2024, 1, 1);
    for (int n = 0; n < nights; ++n) {
        auto &night = card.addNight(QDateTime(first.addDays(n), QTime(22, n % 60), EDFInfo::timeZone), minutes);
        // About 30 events a night, spread over the night.
        for (int e = 0; e < 30; ++e) {
            static const QByteArray kinds[] = {"Obstructive Apnea", "Hypopnea", "Central Apnea", "Arousal"};
            night.events << resmedcard::Event{kinds[(e + n) % 4], 60.0 + e * (minutes * 60.0 - 120) / 30,
                                              double(10 + (e * 7 + n) % 20)};
        }
        night.csr = {{3600, 3900}};
        night.oximeter = oximeter;
    }
    return card;
}

// The card with every DATALOG file's header rewritten (another patient field), what it recorded
// unchanged, its 30 nights spread over it cut at half their length when cut is set.
bool writeRewritten(const QString &root, int nights, int minutes, bool oximeter, bool cut)
{
    resmedcard::Card card = yearCard(nights, minutes, oximeter);
    if (cut) {
        const int step = std::max(1, nights / 30);
        for (int n = 0, done = 0; n < nights && done < 30; n += step, ++done) {
            resmedcard::Night &night = card.nights[n];
            night.minutes = std::max(1, minutes / 2);
            night.events.removeIf([&](const resmedcard::Event &e) { return e.onset + e.duration >= night.minutes * 60.0; });
            night.csr.removeIf([&](const QPair<double, double> &p) { return p.second >= night.minutes * 60.0; });
        }
    }
    if (!resmedcard::write(root, card))
        return false;
    QDirIterator it(root + QStringLiteral("/DATALOG"), {QStringLiteral("*.edf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadWrite) || !file.seek(8)
            || file.write(QByteArray("X X X X rewritten").leftJustified(80, ' ')) != 80)
            return false;
    }
    return true;
}

// The I/O baseline: the card copied once, then every file's bytes inserted into a fresh
// database (WAL, synchronous NORMAL as Quilm's own) in one transaction. Seconds, or -1.
double ioBaseline(const QString &card)
{
    QTemporaryDir target;
    const QString copy = target.filePath(QStringLiteral("card"));
    QElapsedTimer timer;
    timer.start();
    QDirIterator it(card, QDir::Files, QDirIterator::Subdirectories);
    QStringList copied;
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = copy + QLatin1Char('/') + QDir(card).relativeFilePath(from);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to))
            return -1;
        copied << to;
    }
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("baseline"));
        db.setDatabaseName(target.filePath(QStringLiteral("baseline.db")));
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && query.exec(QStringLiteral("PRAGMA journal_mode = WAL"))
            && query.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))
            && query.exec(QStringLiteral("CREATE TABLE files (path TEXT, data BLOB)")) && db.transaction()
            && query.prepare(QStringLiteral("INSERT INTO files (path, data) VALUES (?, ?)"));
        for (const QString &path : std::as_const(copied)) {
            QFile file(path);
            if (!ok || !file.open(QIODevice::ReadOnly))
                break;
            query.bindValue(0, path);
            query.bindValue(1, file.readAll());
            ok = query.exec();
        }
        ok = ok && db.commit();
        if (!ok)
            std::fprintf(stderr, "baseline: %s\n", qPrintable(query.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("baseline"));
    return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

using benchimport::report;
using benchimport::Run;

// One import with the threads and compression given, with a loader of its own.
Run importOnce(Profile &profile, const QString &card, bool threads, bool compress = false)
{
    appSettings->setEnableMultithreading(threads);
    profile.session->setCompressSessionData(compress);
    ResmedLoader loader;
    return benchimport::importOnce(profile, loader, card);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(timingLines);
    QTextStream out(stdout);
    const int nights = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 365;
    const int minutes = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 480;
    const QByteArray modes = argc > 3 ? QByteArray(argv[3]) : QByteArray("both");
    const bool oximeter = argc > 4 && QByteArray(argv[4]) == "oximeter";

    const auto settings = benchdb::prepareAsAtStartup();

    QTemporaryDir cardDir;
    QElapsedTimer timer;
    timer.start();
    if (!cardDir.isValid() || !resmedcard::write(cardDir.path(), yearCard(nights, minutes, oximeter))) {
        out << "could not write the card in " << cardDir.path() << Qt::endl;
        return 1;
    }
    const double mb = benchimport::treeMB(cardDir.path());
    out << "card: " << nights << " nights of " << minutes << " min" << (oximeter ? " with oximetry" : "") << ", "
        << QString::number(mb, 'f', 0) << " MB, written in " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 1)
        << " s; " << QThread::idealThreadCount() << " threads" << Qt::endl;
    const qint64 baseKiB = processmemory::statusKiB("VmRSS");
    out << "resident before importing: " << baseKiB / 1024 << " MB" << Qt::endl;

    const double baseline = ioBaseline(cardDir.path());
    out << "I/O baseline (copy the card, store its files in one WAL transaction): "
        << QString::number(baseline, 'f', 2) << " s" << Qt::endl;
    if (baseline <= 0)
        return 1;

    int failures = 0;
    if (modes == "rewritten") {
        for (const bool cut : {false, true}) {
            QTemporaryDir rewritten;
            if (!writeRewritten(rewritten.path(), nights, minutes, oximeter, cut)) {
                out << "could not write the rewritten card" << Qt::endl;
                return 1;
            }
            QTemporaryDir data;
            const qint64 row = benchdb::openWithProfile(data, kUser);
            const QString folder = row < 0 ? QString() : benchdb::makeProfileFolder(data, kUser);
            if (folder.isEmpty())
                return 1;
            {
                Profile profile(folder, true);
                if (!benchdb::saveAsNew(profile) || profile.databaseId() != row)
                    return 1;
                const Run first = importOnce(profile, cardDir.path(), true);
                report(out, QStringLiteral("import, multithreading on"), first, nights, mb);
                if (first.result != nights)
                    ++failures;
                for (int run = 2; run <= 3; ++run) {
                    const Run later = importOnce(profile, rewritten.path(), true);
                    report(out,
                           QStringLiteral("run %1: the card, its headers rewritten%2")
                               .arg(run)
                               .arg(cut ? QStringLiteral(", 30 nights cut short") : QString()),
                           later, nights, mb);
                    // Every night is kept as stored.
                    if (later.result != 0)
                        ++failures;
                }
                p_profile = nullptr;
            }
            DatabaseManager::instance().close();
        }
        return benchimport::exitCode(out, failures, "an import stored sessions where every night was to be kept");
    }
    Run again;
    double inTurn = 0;
    double uncompressed = 0;
    for (const auto &[threads, compress] : {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
        const QByteArray mode = compress ? "compressed" : threads ? "on" : "off";
        if (modes != "both" && modes != mode)
            continue;
        QTemporaryDir data;
        const qint64 row = benchdb::openWithProfile(data, kUser);
        if (row < 0)
            return 1;
        const QString folder = benchdb::makeProfileFolder(data, kUser);
        if (folder.isEmpty())
            return 1;
        {
            Profile profile(folder, true);
            QElapsedTimer opening;
            opening.start();
            if (!benchdb::saveAsNew(profile) || profile.databaseId() != row) {
                out << "could not make the profile as the application does" << Qt::endl;
                return 1;
            }
            out << "new profile saved, opened empty and saved in " << opening.elapsed() << " ms" << Qt::endl;
            const Run first = importOnce(profile, cardDir.path(), threads, compress);
            report(out,
                   QLatin1String(compress      ? "import, compressed, multithreading on"
                                     : threads ? "import, multithreading on "
                                               : "import, multithreading off"),
                   first, nights, mb);
            out << "  " << QString::number(first.seconds / baseline, 'f', 2) << " x the I/O baseline" << Qt::endl;
            if (!threads)
                inTurn = first.seconds;
            if (threads && !compress) {
                uncompressed = first.seconds;
                if (inTurn > 0)
                    out << "  " << QString::number(inTurn / first.seconds, 'f', 2)
                        << " x as fast as with multithreading off" << Qt::endl;
            }
            if (compress && uncompressed > 0)
                out << "  " << QString::number(first.seconds / uncompressed, 'f', 2)
                    << " x the uncompressed import with multithreading on" << Qt::endl;
            if (first.result != nights)
                ++failures;
            if (threads && !compress) {
                again = importOnce(profile, cardDir.path(), threads);
                report(out, QStringLiteral("re-import of the unchanged card"), again, nights, mb);
                if (again.result != 0)
                    ++failures;
            }
            p_profile = nullptr;
        }
        if (threads && !compress) {
            // Opening the imported year as the main window does: the profile object with its
            // machines and settings, then its data.
            QElapsedTimer timer;
            timer.start();
            Profile opened(folder, true);
            p_profile = &opened;
            opened.LoadMachineData(nullptr);
            out << "profile open: " << opened.dayMap().size() << " days in " << timer.elapsed() << " ms"
                << Qt::endl;
            if (opened.dayMap().size() != nights)
                ++failures;
            opened.removeLockFile();
            p_profile = nullptr;
        }
        DatabaseManager::instance().close();
    }
    return benchimport::exitCode(out, failures,
                                 "an import did not store the expected sessions, or the profile did not open them");
}
