// Imports Apple Health archives that hold far more than their size suggests, each into a fresh
// profile as the window runs it, and prints the time, the peak resident memory and the event lists
// stored: a night's records with 1 GiB of blanks between two of them (about 1.3 MB zipped), a
// sleep record repeated 263,168 times (64 MiB of XML), and 1 GiB of distinct records (eight
// years of nights with a heart rate a minute). Fails when an import does not take its archive or
// its peak reaches 1 GB.
// Usage: bench_healthMemory [blanks|repeats|years ...]

#include "DormLib/database/databaseManager.h"
#include "DormLib/loaders/applehealth/appleHealthLoader.h"
#include "DormLib/profiles/profile.h"

#include "support/applehealth/healthExport.h"
#include "support/rawZip.h"

#include "benchImport.h"
#include "processMemory.h"
#include "quietLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <malloc.h>
#include <memory>

namespace {

const qint64 kGiB = qint64(1) << 30;
const qint64 kPart = qint64(4) << 20;
const qint64 kPeakLimitKiB = 1000 * 1000;
const QString kEntry = QStringLiteral("apple_health_export/export.xml");

QDateTime nightStart(int n)
{
    return QDateTime(QDate(2016, 1, 1).addDays(n), QTime(23, 0));
}

// A night of stages (16 half hours) and its heart rate every minute of the day.
QList<healthexport::Record> day(int n)
{
    static const QStringList stages{"AsleepCore", "AsleepDeep", "AsleepCore", "AsleepREM", "Awake"};
    QList<healthexport::Record> records;
    const QDateTime start = nightStart(n);
    for (int i = 0; i < 16; ++i)
        records.append(healthexport::sleep(stages.at((n + i) % stages.size()), start.addSecs(i * 1800),
                                           start.addSecs((i + 1) * 1800)));
    for (int i = 0; i < 1440; ++i)
        records.append(healthexport::sample("HeartRate", start.addSecs(qint64(i) * 60 - 11 * 3600),
                                            QString::number(50 + (i * 7 + n) % 40), "count/min"));
    return records;
}

// The document's text before its first record and from its last record's end.
QPair<QByteArray, QByteArray> frame()
{
    const QByteArray empty = healthexport::xml({});
    const qsizetype end = empty.indexOf("</HealthData>");
    return {empty.left(end), empty.mid(end)};
}

// The records of a document without its frame.
QByteArray recordsOf(const QList<healthexport::Record> &records)
{
    const QByteArray text = healthexport::xml(records);
    const qsizetype first = text.indexOf(" <Record");
    return text.mid(first, text.indexOf("</HealthData>") - first);
}

// Parts of the entry in turn: the frame's head, what body gives until it gives nothing, the tail.
std::function<QByteArray()> document(std::function<QByteArray()> body)
{
    auto step = std::make_shared<int>(0);
    return [step, body]() -> QByteArray {
        if (*step == 0) {
            *step = 1;
            return frame().first;
        }
        if (*step == 1) {
            const QByteArray part = body();
            if (!part.isEmpty())
                return part;
            *step = 2;
            return frame().second;
        }
        return QByteArray();
    };
}

bool writeBlanks(const QString &path)
{
    const QList<healthexport::Record> night = day(0);
    const QByteArray before = recordsOf(night.mid(0, 8));
    const QByteArray after = recordsOf(night.mid(8));
    // A line end now and then keeps the archive under the ratio that refuses it.
    QByteArray blanks;
    while (blanks.size() < kPart)
        blanks += QByteArray(8191, ' ') + '\n';
    blanks.truncate(kPart);
    auto sent = std::make_shared<qint64>(-1);
    return rawzip::writeParts(path, kEntry, document([=]() -> QByteArray {
        const qint64 n = (*sent)++;
        if (n < 0)
            return before;
        if (n < kGiB / kPart)
            return blanks;
        return n == kGiB / kPart ? after : QByteArray();
    }));
}

bool writeRepeats(const QString &path)
{
    const QByteArray record =
        recordsOf({healthexport::sleep("AsleepCore", nightStart(0), nightStart(0).addSecs(1800))});
    const int perPart = 1024;
    auto left = std::make_shared<int>(263168 / perPart);
    return rawzip::writeParts(path, kEntry, document([=]() -> QByteArray {
        return (*left)-- > 0 ? record.repeated(perPart) : QByteArray();
    }));
}

bool writeYears(const QString &path)
{
    auto written = std::make_shared<qint64>(0);
    auto night = std::make_shared<int>(0);
    const auto body = [=]() -> QByteArray {
        if (*written >= kGiB)
            return QByteArray();
        const QByteArray part = recordsOf(day((*night)++));
        *written += part.size();
        return part;
    };
    return rawzip::writeParts(path, kEntry, document(body), 1);
}

struct Archive
{
    const char *name;
    std::function<bool(const QString &)> write;
};

qint64 count(const char *sql)
{
    QSqlQuery query(DatabaseManager::instance().database());
    return query.exec(QLatin1String(sql)) && query.next() ? query.value(0).toLongLong() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(benchlog::quietDebug);
    QTextStream out(stdout);
    const auto settings = benchdb::prepareAsAtStartup();
    const QList<Archive> all{{"blanks", writeBlanks}, {"repeats", writeRepeats}, {"years", writeYears}};
    QStringList chosen;
    for (int i = 1; i < argc; ++i)
        chosen << QString::fromLocal8Bit(argv[i]);

    int failures = 0;
    for (const Archive &archive : all) {
        if (!chosen.isEmpty() && !chosen.contains(QLatin1String(archive.name)))
            continue;
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("export.zip"));
        if (!archive.write(path)) {
            out << archive.name << ": could not write " << path << Qt::endl;
            return 1;
        }
        QTemporaryDir data;
        const QString user = QStringLiteral("bench");
        const qint64 row = benchdb::openWithProfile(data, user);
        const QString folder = benchdb::makeProfileFolder(data, user);
        if (row < 0 || folder.isEmpty())
            return 1;
        {
            Profile profile(folder, true);
            if (!benchdb::saveAsNew(profile))
                return 1;
            // The archive was made in memory: give it back, so that the import's own peak shows.
            malloc_trim(0);
            AppleHealthLoader loader;
            loader.fullHistory = true;
            const benchimport::Run run = benchimport::importFiles(profile, loader, {path});
            const double mb = QFileInfo(path).size() / 1e6;
            benchimport::report(out, QLatin1String(archive.name), run, 1, mb, "files");
            out << "  archive " << QString::number(mb, 'f', 1) << " MB; stored " << count("SELECT COUNT(*) FROM sessions")
                << " sessions, " << count("SELECT COUNT(*) FROM event_lists") << " event lists" << Qt::endl;
            if (run.result != 1) {
                out << "  FAILED: the archive was not imported" << Qt::endl;
                ++failures;
            }
            if (run.peakKiB < 0 || run.peakKiB >= kPeakLimitKiB) {
                out << "  FAILED: peak memory " << run.peakKiB / 1024 << " MB, at least 1 GB" << Qt::endl;
                ++failures;
            }
            p_profile = nullptr;
            profile.removeLockFile();
        }
        DatabaseManager::instance().close();
    }
    return benchimport::exitCode(out, failures, "an archive was not imported within its memory");
}
