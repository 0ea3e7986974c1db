// Imports Apple Health archives that hold far more than their size suggests, each into a fresh
// profile as the window runs it, and prints the time, the peak resident memory, the event lists
// stored and what the import logged: a night's records with 1 GiB of blanks between two of them
// (about 1.3 MB zipped), a sleep record repeated 263,168 times (64 MiB of XML), 1 GiB of distinct
// records (eight years of nights with a heart rate a minute), and about 1 GiB of large distinct
// texts: 1,100 sleep records each of its own 950 KB source name, 1,100 heart rates the same, and
// a night with 1,100 sleep records each of its own 950 KB unknown value; and a night whose first
// 40 records carry 80,000 attributes each (about 7 MB zipped). Fails when an import does not take
// its archive, its peak reaches 1 GB, or it logs more than 10 lines above debug; for the large
// texts, when its peak reaches 300 MB or it logs more than 64 KB in all.
// Usage: bench_healthMemory [blanks|repeats|years|sleepSources|heartRateSources|unknownValues|crowded ...]

#include "DormLib/database/databaseManager.h"
#include "DormLib/loaders/applehealth/appleHealthLoader.h"
#include "DormLib/profiles/profile.h"

#include "support/applehealth/healthExport.h"
#include "support/rawZip.h"

#include "benchImport.h"
#include "processMemory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>

namespace {

const qint64 kGiB = qint64(1) << 30;
const qint64 kPart = qint64(4) << 20;
const qint64 kPeakLimitKiB = 1000 * 1000;
const qint64 kTextsPeakLimitKiB = 300 * 1000;
// What an import may log beyond its debug lines, and in all when its texts are large (years of
// nights log a few debug lines a night).
const int kMaxProblemLines = 10;
const qint64 kMaxTextsLogBytes = 64 * 1024;
const int kLongTexts = 1100;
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

// A text of about 950 KB of its own: head and n first, then letters that deflate about 400 times
// (a random one each kilobyte; a plain run would pass the ratio at which archives are refused).
QString longText(const QString &head, int n)
{
    static const QString filler = [] {
        QString text(950 * 1024, u'x');
        quint32 seed = 1;
        for (qsizetype i = 0; i < text.size(); i += 1024) {
            seed = seed * 1103515245U + 12345U;
            text[i] = QChar(u'a' + (seed >> 16) % 26);
        }
        return text;
    }();
    return head + QStringLiteral(" %1 ").arg(n, 4, 10, QChar(u'0')) + filler;
}

// The records first, then each that record(n) gives for n up to kLongTexts, one to a part.
bool writeLongTexts(const QString &path, const QList<healthexport::Record> &first,
                    const std::function<healthexport::Record(int)> &record)
{
    auto sent = std::make_shared<int>(first.isEmpty() ? 0 : -1);
    return rawzip::writeParts(path, kEntry, document([=]() -> QByteArray {
        const int n = (*sent)++;
        if (n < 0)
            return recordsOf(first);
        return n < kLongTexts ? recordsOf({record(n)}) : QByteArray();
    }));
}

// A night's stages of the watch; the heart rates that follow it lie in that night.
QList<healthexport::Record> stagesOfNight()
{
    return day(0).mid(0, 16);
}

bool writeSleepSources(const QString &path)
{
    return writeLongTexts(path, {}, [](int n) {
        return healthexport::sleep("AsleepCore", nightStart(n), nightStart(n).addSecs(1800),
                                   longText(QStringLiteral("Apple Watch"), n));
    });
}

bool writeHeartRateSources(const QString &path)
{
    return writeLongTexts(path, stagesOfNight(), [](int n) {
        return healthexport::sample("HeartRate", nightStart(0).addSecs(n * 20), QString::number(50 + n % 30),
                                    "count/min", longText(QStringLiteral("Apple Watch"), n));
    });
}

bool writeUnknownValues(const QString &path)
{
    return writeLongTexts(path, stagesOfNight(), [](int n) {
        return healthexport::sleep(longText(QStringLiteral("Dozing"), n), nightStart(0).addSecs(n * 20),
                                   nightStart(0).addSecs(n * 20 + 10));
    });
}

bool writeCrowded(const QString &path)
{
    QByteArray crowd;
    for (int n = 0; n < 80000; ++n)
        crowd += " a" + QByteArray::number(n) + "=\"v\"";
    const QList<healthexport::Record> night = day(0);
    auto sent = std::make_shared<int>(0);
    return rawzip::writeParts(path, kEntry, document([=]() -> QByteArray {
        const int n = (*sent)++;
        if (n >= night.size())
            return QByteArray();
        QByteArray record = recordsOf({night.at(n)});
        if (n < 40)
            record.replace("\">\n  <MetadataEntry", "\"" + crowd + ">\n  <MetadataEntry");
        return record;
    }));
}

struct Archive
{
    const char *name;
    std::function<bool(const QString &)> write;
    qint64 peakLimitKiB;
    qint64 logLimitBytes; // 0: none
};

// What the import logged, every level: the log file keeps debug lines too.
struct LogTally
{
    int lines = 0;
    int problems = 0;
    qint64 bytes = 0;
};
LogTally s_log;

// Counts each line; prints the start of those above debug.
void countingHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    ++s_log.lines;
    s_log.bytes += text.toUtf8().size() + 1;
    if (type != QtDebugMsg) {
        ++s_log.problems;
        std::fprintf(stderr, "%s\n", qPrintable(text.left(200)));
    }
}

qint64 count(const char *sql)
{
    QSqlQuery query(DatabaseManager::instance().database());
    return query.exec(QLatin1String(sql)) && query.next() ? query.value(0).toLongLong() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(countingHandler);
    QTextStream out(stdout);
    const auto settings = benchdb::prepareAsAtStartup();
    const QList<Archive> all{{"blanks", writeBlanks, kPeakLimitKiB, 0},
                             {"repeats", writeRepeats, kPeakLimitKiB, 0},
                             {"years", writeYears, kPeakLimitKiB, 0},
                             {"sleepSources", writeSleepSources, kTextsPeakLimitKiB, kMaxTextsLogBytes},
                             {"heartRateSources", writeHeartRateSources, kTextsPeakLimitKiB, kMaxTextsLogBytes},
                             {"unknownValues", writeUnknownValues, kTextsPeakLimitKiB, kMaxTextsLogBytes},
                             {"crowded", writeCrowded, kPeakLimitKiB, 0}};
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
            s_log = LogTally();
            const benchimport::Run run = benchimport::importFiles(profile, loader, {path});
            const LogTally logged = s_log;
            const double mb = QFileInfo(path).size() / 1e6;
            benchimport::report(out, QLatin1String(archive.name), run, 1, mb, "files");
            out << "  archive " << QString::number(mb, 'f', 1) << " MB; stored " << count("SELECT COUNT(*) FROM sessions")
                << " sessions, " << count("SELECT COUNT(*) FROM event_lists") << " event lists" << Qt::endl;
            out << "  logged " << logged.lines << " lines (" << logged.problems << " above debug), "
                << QString::number(logged.bytes / 1024.0, 'f', 1) << " KB" << Qt::endl;
            if (run.result != 1) {
                out << "  FAILED: the archive was not imported" << Qt::endl;
                ++failures;
            }
            if (run.peakKiB < 0 || run.peakKiB >= archive.peakLimitKiB) {
                out << "  FAILED: peak memory " << run.peakKiB / 1024 << " MB, at least " << archive.peakLimitKiB / 1000
                    << " MB" << Qt::endl;
                ++failures;
            }
            if (logged.problems > kMaxProblemLines) {
                out << "  FAILED: more than " << kMaxProblemLines << " lines above debug" << Qt::endl;
                ++failures;
            }
            if (archive.logLimitBytes > 0 && logged.bytes > archive.logLimitBytes) {
                out << "  FAILED: more than " << archive.logLimitBytes / 1024 << " KB logged" << Qt::endl;
                ++failures;
            }
            p_profile = nullptr;
            profile.removeLockFile();
        }
        DatabaseManager::instance().close();
    }
    return benchimport::exitCode(out, failures, "an archive was not imported within its memory");
}
