// Apple Health exports imported as the window's file import runs them: the archive, nights with
// their sleep-stage and oximetry sessions, journal weights, sources, the summary, and imports that
// must add nothing.

#include "DormLib/common/dataFolder.h"
#include "DormLib/import/importStore.h"
#include "DormLib/loaders/applehealth/appleHealthLoader.h"
#include "DormLib/loaders/zeo/zeoLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/journal.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/schema.h"

#include "support/applehealth/healthExport.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/rawZip.h"
#include "support/sleepstage/fileImport.h"
#include "support/sleepstage/fileLoaderHarness.h"
#include "support/storedProfile.h"
#include "support/testMain.h"
#include "support/zeo/zeoExport.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using healthexport::Record;

namespace {

const int kSleepStage = 0x2000;
const int kPulse = 0x1800;
const int kSpO2 = 0x1801;
const int kResp = 0x2100;
const int kHRV = 0x2101;

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

qint64 ms(const QDateTime &t)
{
    return t.toMSecsSinceEpoch();
}

Record hr(const QDateTime &t, const QString &value, const QString &source = healthexport::kWatch)
{
    return healthexport::sample("HeartRate", t, value, "count/min", source);
}

Record spo2(const QDateTime &t, const QString &value)
{
    return healthexport::sample("OxygenSaturation", t, value, "%");
}

Record weight(const QDateTime &t, const QString &kg)
{
    return healthexport::sample("BodyMass", t, kg, "kg", healthexport::kPhone);
}

// A night of 10 March: light, deep, awake, REM from 23:10 to 01:00, then light from 01:05 to 06:30.
QList<Record> night10()
{
    return {healthexport::sleep("AsleepCore", at(10, 23, 10), at(10, 23, 40)),
            healthexport::sleep("AsleepDeep", at(10, 23, 40), at(11, 0, 20)),
            healthexport::sleep("Awake", at(11, 0, 20), at(11, 0, 30)),
            healthexport::sleep("AsleepREM", at(11, 0, 30), at(11, 1, 0)),
            healthexport::sleep("AsleepCore", at(11, 1, 5), at(11, 6, 30))};
}

} // namespace

Q_DECLARE_METATYPE(healthexport::Record)

class TestAppleHealthLoader : public QObject
{
    Q_OBJECT

    fileimport::Harness<AppleHealthLoader> m_h;

    QString writeXml(const QList<Record> &records, const QString &name = QStringLiteral("export.xml"))
    {
        const QString path = m_h.dir->filePath(name);
        return healthexport::writeXml(path, records) ? path : QString();
    }
    int import(const QStringList &paths) { return m_h.import(paths); }
    Machine *machine(const QString &serial) const { return m_h.fixture->machine(serial); }
    Session *sleepSession(const QDateTime &start) const
    {
        Machine *m = machine(QStringLiteral("Sleep"));
        return m ? m->SessionExists(SessionID(start.toSecsSinceEpoch())) : nullptr;
    }
    Session *vitalsSession(const QDateTime &start) const
    {
        Machine *m = machine(QStringLiteral("Vitals"));
        return m ? m->SessionExists(SessionID(start.toSecsSinceEpoch())) : nullptr;
    }
    int sessionsOf(const QString &serial) const
    {
        return m_h.fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions s JOIN machines m ON m.id = "
                                                  "s.machine_id WHERE m.serial_number = '%1'")
                                       .arg(serial));
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init() { QVERIFY(m_h.open()); }
    void cleanup() { m_h.close(); }

    // The archive as the phone writes it: one night with every kind of record and a weight.
    void zippedExport()
    {
        QList<Record> records = night10();
        records += {hr(at(10, 22, 0), "58"),
                    hr(at(10, 23, 10), "61.7"),
                    hr(at(11, 3, 0), "55"),
                    hr(at(11, 6, 30), "57"),
                    hr(at(11, 8, 0), "70"),
                    spo2(at(11, 2, 0), "0.95"),
                    spo2(at(11, 2, 30), "0.97"),
                    healthexport::sample("RespiratoryRate", at(11, 1, 0), "14.5", "count/min"),
                    healthexport::sample("RespiratoryRate", at(11, 2, 0), "15", "count/min"),
                    healthexport::sample("HeartRateVariabilitySDNN", at(11, 2, 0), "42", "ms"),
                    healthexport::sample("HeartRateVariabilitySDNN", at(11, 5, 0), "38.5", "ms"),
                    healthexport::sample("AppleSleepingBreathingDisturbances", at(10, 23, 10), "3", "count"),
                    healthexport::sample("AppleSleepingWristTemperature", at(10, 23, 10), "97.7", "degF"),
                    weight(at(11, 7, 30), "80.5")};
        const QString zip = m_h.dir->filePath(QStringLiteral("export.zip"));
        QVERIFY(healthexport::writeZip(zip,
                                       {{"apple_health_export/export.xml", healthexport::xml(records)},
                                        {"apple_health_export/export_cda.xml", QByteArray("<ClinicalDocument/>")}}));
        m_h.fixture->profile()->user->setHeight(180);

        LogCapture log;
        QCOMPARE(import({zip}), 1);
        // A sleep session, a vitals session and a journal day.
        QCOMPARE(m_h.loader->results, QList<int>{3});
        QVERIFY(!log.texts(QtWarningMsg).join('\n').contains(QStringLiteral("using ZIP export entry")));

        Machine *sleep = machine(QStringLiteral("Sleep"));
        QVERIFY(sleep);
        QCOMPARE(sleep->type(), MT_SLEEPSTAGE);
        QCOMPARE(sleep->getInfo().model, QStringLiteral("Watch Sleep"));
        Session *s = sleepSession(at(10, 23, 10));
        QVERIFY(s);
        QCOMPARE(s->first(), ms(at(10, 23, 10)));
        QCOMPARE(s->last(), ms(at(11, 6, 30)));
        // A five-minute gap stays inside the slice.
        QCOMPARE(s->slices().size(), 1);
        const QHash<ChannelID, QVariant> &set = s->settings();
        QCOMPARE(set.value(ch::TimeInLight).toLongLong(), 30 + 325);
        QCOMPARE(set.value(ch::TimeInDeep).toLongLong(), 40);
        QCOMPARE(set.value(ch::TimeInWake).toLongLong(), 10);
        QCOMPARE(set.value(ch::TimeInREM).toLongLong(), 30);
        QCOMPARE(set.value(ch::Awakenings).toInt(), 1);
        QCOMPARE(set.value(ch::AWBreathingDisturbances).toDouble(), 3.0);
        QVERIFY(qAbs(set.value(ch::AWWristTemp).toDouble() - 36.5) < 1e-9);
        const qint64 from = ms(at(10, 23, 10));
        // The night's stages in one list; the five minutes without a stage marked by a 0.
        const QStringList stageList{"0:-3 1800:-4 4200:-1 4800:-2 6600:0 6900:-3 26400:-3"};
        QCOMPARE(fileimport::runs(s, kSleepStage, from), stageList);
        // Breaths an hour apart: two lists.
        QCOMPARE(fileimport::runs(s, kResp, from), (QStringList{"6600:14.5", "10200:15"}));
        QCOMPARE(fileimport::runs(s, kHRV, from), QStringList{"10200:42 21000:38.5"});

        Machine *vitals = machine(QStringLiteral("Vitals"));
        QVERIFY(vitals);
        QCOMPARE(vitals->type(), MT_OXIMETER);
        // Only the samples within the night's stages, both ends included.
        Session *v = vitalsSession(at(10, 23, 10));
        QVERIFY(v);
        QCOMPARE(v->last(), ms(at(11, 6, 30)));
        QCOMPARE(fileimport::runs(v, kPulse, from), (QStringList{"0:61.7", "13800:55", "26400:57"}));
        QCOMPARE(fileimport::runs(v, kSpO2, from), QStringList{"10200:95 12000:97"});

        // The weight of 07:30 belongs to the night before.
        Session *journal = GetOrCreateJournalSession(QDate(2024, 3, 10));
        QVERIFY(journal);
        QCOMPARE(journal->settings().value(ch::Weight).toDouble(), 80.5);
        QVERIFY(qAbs(journal->settings().value(ch::BMI).toDouble() - 80.5 / (1.8 * 1.8)) < 1e-9);
        QVERIFY(journal->settings().value(ch::LastUpdated).toDateTime().isValid());

        const AppleHealthImportSummary &summary = m_h.loader->importSummary;
        QVERIFY(summary.ready);
        QCOMPARE(summary.sleepSessions, 1);
        QCOMPARE(summary.vitalsSessions, 1);
        QCOMPARE(summary.weightDays, 1);
        QCOMPARE(summary.skippedNights, 0);
        QCOMPARE(summary.sleepSourceText, healthexport::kWatch);
        QCOMPARE(summary.vitalsSources, QStringList{healthexport::kWatch});

        // After the next start the same, and a second import adds nothing.
        QVERIFY(m_h.fixture->reopen());
        QCOMPARE(fileimport::runs(sleepSession(at(10, 23, 10)), kSleepStage, from), stageList);
        const auto before = m_h.fixture->snapshot();
        QCOMPARE(import({zip}), 1);
        QCOMPARE(m_h.loader->results, (QList<int>{3, 0}));
        QCOMPARE(m_h.loader->importSummary.skippedNights, 1);
        QCOMPARE(m_h.fixture->snapshot(), before);
    }

    // The archive's export is read as it inflates: nothing is written, neither in the system's
    // temporary folder nor in the data folder.
    void readsTheArchiveInPlace()
    {
        const QString zip = m_h.dir->filePath(QStringLiteral("export.zip"));
        QVERIFY(healthexport::writeZip(zip, {{"apple_health_export/export.xml", healthexport::xml(night10())}}));
        QTemporaryDir systemTemp;
        QVERIFY(systemTemp.isValid());
        const QByteArray previous = qgetenv("TMPDIR");
        const bool hadPrevious = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", systemTemp.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] {
            if (hadPrevious)
                qputenv("TMPDIR", previous);
            else
                qunsetenv("TMPDIR");
        });
        QCOMPARE(QDir::tempPath(), systemTemp.path());

        QCOMPARE(import({zip}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});
        QVERIFY(QDir(systemTemp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QVERIFY(!QFileInfo::exists(GetAppData() + QStringLiteral("/Cache")));
    }

    // An archive whose export would inflate beyond what deflate can do on XML, or whose export does
    // not check out, gives nothing and writes nothing.
    void refusedArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("warning");
        QTest::newRow("2 GB from 2 MB") << "bomb"
                                        << "AppleHealthLoader::OpenFile: apple_health_export/export.xml in %1 would "
                                           "inflate from ";
        QTest::newRow("checksum wrong") << "damaged"
                                        << "AppleHealthLoader::OpenFile: %1 could not be read: the export inside the archive is damaged";
        QTest::newRow("forty entries sharing one export")
            << "shared"
            << "AppleHealthLoader::OpenFile: could not open ZIP archive: %1: its entries apple_health_export/export.xml "
               "and copy-1.xml share their data";
        QTest::newRow("19.5 million entries declared")
            << "declared"
            << "AppleHealthLoader::OpenFile: could not open ZIP archive: %1: its directory declares 19500000 entries, "
               "more than the 500000 an archive may hold";
    }
    void refusedArchives()
    {
        QFETCH(QString, kind);
        QFETCH(QString, warning);
        const QString zip = m_h.dir->filePath(QStringLiteral("refused.zip"));
        if (kind == "bomb") {
            QVERIFY(rawzip::write(zip, {{"apple_health_export/export.xml", {}, false, qint64(2048) << 20, ' ', 9}}));
            QVERIFY(QFileInfo(zip).size() < 3 * 1024 * 1024);
        } else if (kind == "shared" || kind == "declared") {
            QList<rawzip::Entry> entries{{"apple_health_export/export.xml", healthexport::xml(night10())}};
            for (int n = 1; kind == "shared" && n < 40; ++n)
                entries.append({QStringLiteral("copy-%1.xml").arg(n), {}, false, 0, 0, 9, rawzip::Entry::NoZip64, 0, 0});
            QVERIFY(rawzip::write(zip, entries, kind == "declared" ? 19500000 : -1));
        } else {
            // Long enough that the document is read to its end before the archive's checksum is.
            QList<Record> records = night10();
            for (int n = 0; n < 1000; ++n)
                records.append(healthexport::sample("StepCount", at(12, 8).addSecs(n * 60), "10", "count"));
            QVERIFY(rawzip::write(zip, {{"apple_health_export/export.xml", healthexport::xml(records)}}));
            // One digit of a time changed: the document still reads, its checksum no longer matches.
            QFile file(zip);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            const qsizetype at = bytes.indexOf("startDate=\"2024-03-10 23:10");
            QVERIFY(at > 0);
            bytes[at + 26] = '2';
            QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        }
        const QStringList before =
            QDir(GetAppData()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        LogCapture log;
        import({zip});
        QCOMPARE(m_h.loader->results, QList<int>{-1});
        QVERIFY2(!log.texts(QtWarningMsg).filter(warning.arg(zip)).isEmpty(),
                 qPrintable(log.texts(QtWarningMsg).join('\n')));
        QCOMPARE(sessionsOf("Sleep"), 0);
        QCOMPARE(QDir(GetAppData()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }

    // An export whose sizes are in the ZIP64 form is read; gigabytes of blanks in the middle of
    // it (past what a 32-bit count holds) are cut like any run of blanks, and the records after
    // them are read.
    void zip64Export_data()
    {
        QTest::addColumn<qint64>("blanks");
        QTest::newRow("a few blanks") << qint64(4 * 1024 * 1024);
        QTest::newRow("4 GiB of blanks") << (qint64(4) << 30);
    }
    void zip64Export()
    {
        QFETCH(qint64, blanks);
        const QString zip = m_h.dir->filePath(QStringLiteral("blanks.zip"));
        const QByteArray document = healthexport::xml(night10());
        const qsizetype middle = document.indexOf("<Record", document.indexOf("AsleepREM"));
        QVERIFY(middle > 0);
        const QByteArray chunk(4 * 1024 * 1024, ' ');
        qint64 given = -1;
        const auto parts = [&]() -> QByteArray {
            if (given < 0) {
                given = 0;
                return document.left(middle);
            }
            if (given < blanks) {
                given += chunk.size();
                return chunk;
            }
            if (given == blanks) {
                ++given;
                return document.mid(middle);
            }
            return QByteArray();
        };
        // Level 1 keeps the blanks under the ratio that marks a bomb.
        QVERIFY(rawzip::writeParts(zip, "apple_health_export/export.xml", parts, 1, rawzip::Entry::Zip64Sizes));
        LogCapture log;
        import({zip});
        QVERIFY2(m_h.loader->results == QList<int>{1}, qPrintable(log.texts(QtWarningMsg).join('\n')));
        Session *s = sleepSession(at(10, 23, 10));
        QVERIFY(s);
        QCOMPARE(s->last(), ms(at(11, 6, 30)));
    }

    // Years of records make a large export, which is read whole, whatever its size.
    void largeArchive()
    {
        const QString zip = m_h.dir->filePath(QStringLiteral("years.zip"));
        QVERIFY(healthexport::writeLargeZip(zip, m_h.dir->path(), qint64(200) << 20, night10()));
        QCOMPARE(import({zip}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});
        QVERIFY(sleepSession(at(10, 23, 10)));
        QVERIFY(!QFileInfo::exists(GetAppData() + QStringLiteral("/Cache")));
    }

    // Archives: which entry is read, and those refused.
    void archives_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("zipName");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("warning");

        QTest::newRow("other folder, never the _cda file")
            << QStringList{"backup/export_cda.xml:big", "backup/Export.XML:night"} << "a.zip" << 1
            << "AppleHealthLoader::OpenFile: using ZIP export entry: backup/Export.XML";
        QTest::newRow("no XML at all") << QStringList{"readme.txt:night"} << "b.zip" << -1
                                       << "AppleHealthLoader::OpenFile: could not find export XML in: ";
        QTest::newRow("name in capitals")
            << QStringList{"apple_health_export/export.xml:night"} << "C.ZIP" << 1 << QString();
    }
    void archives()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, zipName);
        QFETCH(int, result);
        QFETCH(QString, warning);

        QList<QPair<QString, QByteArray>> entries;
        for (const QString &entry : names) {
            const QString kind = entry.section(u':', 1);
            QByteArray content = healthexport::xml(night10());
            if (kind == "big")
                content = QByteArray("<ClinicalDocument>") + QByteArray(200000, ' ') + "</ClinicalDocument>";
            entries.append({entry.section(u':', 0, 0), content});
        }
        const QString zip = m_h.dir->filePath(zipName);
        QVERIFY(healthexport::writeZip(zip, entries));
        LogCapture log;
        import({zip});
        QCOMPARE(m_h.loader->results, QList<int>{result});
        QCOMPARE(sessionsOf("Sleep"), result > 0 ? 1 : 0);
        if (!warning.isEmpty()) {
            bool found = false;
            for (const QString &line : log.texts(QtWarningMsg))
                found = found || line.startsWith(warning);
            QVERIFY2(found, qPrintable(log.texts(QtWarningMsg).join('\n')));
        }
    }

    void notAnExport()
    {
        const QString path = m_h.dir->filePath(QStringLiteral("other.xml"));
        QVERIFY(fileimport::writeText(path, "<?xml version=\"1.0\"?><Something/>\n"));
        QCOMPARE(import({path, writeXml(night10())}), 0);
        // The first file refused ends the batch.
        QCOMPARE(m_h.loader->results, QList<int>{-1});
        QCOMPARE(sessionsOf("Sleep"), 0);
    }

    // Which night a stage belongs to, the slices and the awakenings.
    void nights()
    {
        const QList<Record> records{
            healthexport::sleep("Awake", at(12, 11, 0), at(12, 11, 30)),
            healthexport::sleep("AsleepCore", at(12, 11, 30), at(12, 11, 59)),
            healthexport::sleep("AsleepCore", at(12, 11, 59), at(12, 12, 10)),
            // 12:00 starts the night of its own date.
            healthexport::sleep("Awake", at(12, 12, 0), at(12, 12, 10)),
            healthexport::sleep("AsleepCore", at(12, 22, 0), at(12, 23, 0)),
            healthexport::sleep("Awake", at(12, 23, 0), at(12, 23, 5)),
            healthexport::sleep("AsleepDeep", at(12, 23, 5), at(13, 1, 0)),
            healthexport::sleep("Awake", at(13, 1, 0), at(13, 1, 10)),
            // 20 minutes later: a second slice.
            healthexport::sleep("AsleepCore", at(13, 1, 30), at(13, 2, 0)),
        };
        QCOMPARE(import({writeXml(records)}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{2});
        Session *morning = sleepSession(at(12, 11, 0));
        QVERIFY(morning);
        QCOMPARE(morning->last(), ms(at(12, 12, 10)));
        // Leading awake intervals are no awakenings.
        QCOMPARE(morning->settings().value(ch::Awakenings).toInt(), 0);
        Session *night = sleepSession(at(12, 12, 0));
        QVERIFY(night);
        QCOMPARE(night->settings().value(ch::Awakenings).toInt(), 2);
        QCOMPARE(night->slices(),
                 (QList<SessionSlice>{{ms(at(12, 12, 0)), ms(at(12, 12, 10))},
                                      {ms(at(12, 22, 0)), ms(at(13, 1, 10))},
                                      {ms(at(13, 1, 30)), ms(at(13, 2, 0))}}));
    }

    // An export that repeats its records (each of them three times, in turns) stores what it
    // would without the repeats: the night's stage list, its times in stage, its vitals.
    void repeatedRecords()
    {
        QList<Record> once = night10();
        once += {hr(at(10, 23, 10), "61"), hr(at(11, 3, 0), "55"), spo2(at(11, 2, 0), "0.95")};
        QList<Record> records;
        for (int n = 0; n < 3; ++n)
            records += once;
        QCOMPARE(import({writeXml(records)}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{2});
        Session *s = sleepSession(at(10, 23, 10));
        QVERIFY(s);
        const qint64 from = ms(at(10, 23, 10));
        QCOMPARE(fileimport::runs(s, kSleepStage, from),
                 QStringList{"0:-3 1800:-4 4200:-1 4800:-2 6600:0 6900:-3 26400:-3"});
        QCOMPARE(s->settings().value(ch::TimeInLight).toLongLong(), 30 + 325);
        QCOMPARE(s->settings().value(ch::TimeInDeep).toLongLong(), 40);
        QCOMPARE(s->settings().value(ch::Awakenings).toInt(), 1);
        Session *v = vitalsSession(at(10, 23, 10));
        QVERIFY(v);
        QCOMPARE(fileimport::runs(v, kPulse, from), (QStringList{"0:61", "13800:55"}));
        QCOMPARE(fileimport::runs(v, kSpO2, from), QStringList{"10200:95"});
    }

    void vitalListsSplitAtGaps()
    {
        QList<Record> records{healthexport::sleep("AsleepCore", at(10, 22, 0), at(11, 7, 0))};
        records += {hr(at(10, 22, 0), "50"),   hr(at(10, 22, 9), "51"),    hr(at(10, 22, 20), "52"),
                    spo2(at(10, 23, 0), "95"), spo2(at(10, 23, 40), "96"), spo2(at(11, 0, 30), "97")};
        QCOMPARE(import({writeXml(records)}), 1);
        Session *v = vitalsSession(at(10, 22, 0));
        QVERIFY(v);
        QCOMPARE(fileimport::runs(v, kPulse, ms(at(10, 22, 0))), (QStringList{"0:50 540:51", "1200:52"}));
        QCOMPARE(fileimport::runs(v, kSpO2, ms(at(10, 22, 0))), (QStringList{"3600:95 6000:96", "9000:97"}));
    }

    // A night another sleep recorder holds gets no watch sleep session, but its vitals.
    void nightOfAnotherRecorder()
    {
        ZEOLoader zeo;
        const QString zeoFile = m_h.dir->filePath(QStringLiteral("zeo.csv"));
        QVERIFY(zeoexport::write(zeoFile, {{QStringLiteral("03/10/2024 23:00"), QStringLiteral("1 2 3")}}));
        QCOMPARE(fileimport::importFiles(m_h.fixture->profile(), zeo, {zeoFile}), 1);

        QList<Record> records = night10();
        records += {hr(at(11, 2, 0), "55"), hr(at(11, 2, 5), "56")};
        QCOMPARE(import({writeXml(records)}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});
        QVERIFY(!sleepSession(at(10, 23, 10)));
        QVERIFY(vitalsSession(at(11, 2, 0)));
        QCOMPARE(m_h.loader->importSummary.skippedNights, 1);
    }

    void weights()
    {
        m_h.fixture->profile()->user->setHeight(0);
        Session *held = GetOrCreateJournalSession(QDate(2024, 3, 1));
        QVERIFY(held);
        held->settings()[ch::Weight] = 80.0;
        QVERIFY(held->StoreToDatabase());

        const QList<Record> records{weight(at(5, 7, 30), "70"), weight(at(5, 21, 0), "71"), weight(at(6, 20, 0), "72"),
                                    weight(at(6, 22, 0), "73"), weight(at(1, 20, 0), "90")};
        QCOMPARE(import({writeXml(records)}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{3});
        auto weightOf = [](int day) {
            Session *s = GetOrCreateJournalSession(QDate(2024, 3, day));
            return s ? s->settings().value(ch::Weight).toDouble() : -1.0;
        };
        QCOMPARE(weightOf(4), 70.0);
        QCOMPARE(weightOf(5), 71.0);
        QCOMPARE(weightOf(6), 73.0);
        QCOMPARE(weightOf(1), 80.0);
        QVERIFY(!GetOrCreateJournalSession(QDate(2024, 3, 6))->settings().contains(ch::BMI));
        QCOMPARE(m_h.loader->importSummary.weightDays, 3);
    }

    // The registered loader has no chooser: the watch is the sleep source; the phone's vitals are
    // taken, another app's are listed as ignored.
    void sourcesWithoutChooser()
    {
        QList<Record> records = night10();
        records += {healthexport::sleep("AsleepCore", at(10, 22, 0), at(11, 6, 0), healthexport::kOtherApp),
                    hr(at(11, 2, 0), "55", healthexport::kPhone), hr(at(11, 2, 5), "56", healthexport::kPhone),
                    hr(at(11, 3, 0), "80", healthexport::kOtherApp), hr(at(11, 3, 5), "81", healthexport::kOtherApp)};
        QCOMPARE(import({writeXml(records)}), 1);
        Session *s = sleepSession(at(10, 23, 10));
        QVERIFY(s);
        QCOMPARE(m_h.loader->importSummary.vitalsSources, QStringList{healthexport::kPhone});
        QCOMPARE(m_h.loader->importSummary.ignoredVitalsSourceCounts,
                 (QHash<QString, int>{{healthexport::kOtherApp, 2}}));
        QCOMPARE(m_h.loader->importSummary.sleepSourceCounts,
                 (QHash<QString, int>{{healthexport::kWatch, 5}, {healthexport::kOtherApp, 1}}));
        QCOMPARE(fileimport::runs(vitalsSession(at(11, 2, 0)), kPulse, ms(at(11, 2, 0))), QStringList{"0:55 300:56"});
    }

    // No watch with sleep stages and nobody to ask (the command line): the source with the most
    // sleep records that carry a stage is taken and named; in-bed records, of a phone app or of
    // the watch, count for nothing.
    void mostRecordedSourceWithoutChooser_data()
    {
        QTest::addColumn<QString>("clock");
        QTest::newRow("phone app in bed") << QStringLiteral("Clock");
        QTest::newRow("watch in bed") << healthexport::kWatch;
    }
    void mostRecordedSourceWithoutChooser()
    {
        QFETCH(QString, clock);
        const QString health = QStringLiteral("Health");
        const QList<Record> records{healthexport::sleep("InBed", at(10, 22, 30), at(11, 6, 45), clock),
                                    healthexport::sleep("InBed", at(11, 22, 30), at(12, 6, 45), clock),
                                    healthexport::sleep("InBed", at(12, 22, 30), at(13, 6, 45), clock),
                                    healthexport::sleep("AsleepUnspecified", at(10, 23, 0), at(11, 6, 30), health)};
        const QString path = writeXml(records);
        LogCapture log;
        QCOMPARE(import({path}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});
        Session *s = sleepSession(at(10, 23, 0));
        QVERIFY(s);
        QCOMPARE(s->last(), ms(at(11, 6, 30)));
        QCOMPARE(m_h.loader->importSummary.sleepSourceText, health);
        QCOMPARE(log.count(QtInfoMsg, QStringLiteral("AppleHealthLoader::OpenFile: no Apple Watch with sleep stages "
                                                     "among the sleep sources of %1; using \"Health\", the source "
                                                     "with the most sleep records (1)")
                                          .arg(path)),
                 1);
        QVERIFY2(log.problems().isEmpty(), qPrintable(log.problems().join('\n')));

        // The same file again: nothing new, and no failure.
        QCOMPARE(import({path}), 1);
        QCOMPARE(m_h.loader->results, (QList<int>{1, 0}));
        QVERIFY2(log.problems().isEmpty(), qPrintable(log.problems().join('\n')));
    }

    // Long texts of an export are kept short and its records still stored: the watch's name, cut
    // to 256 characters, names the night's source; the cut names and the unknown values are a
    // line each.
    void longTexts()
    {
        const QString watch = healthexport::kWatch + QString(200000, u'w');
        QList<Record> records;
        for (Record r : night10()) {
            r.source = watch;
            records.append(r);
        }
        records += {hr(at(11, 2, 0), "55", watch), hr(at(11, 2, 5), "56", watch)};
        for (int i = 0; i < 5; ++i)
            records.append(healthexport::sleep(QStringLiteral("Dozing %1").arg(i) + QString(100000, u'z'), at(11, 7, i),
                                               at(11, 7, i + 1), watch));
        LogCapture log;
        QCOMPARE(import({writeXml(records)}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{2});
        QVERIFY(sleepSession(at(10, 23, 10)));
        QCOMPARE(fileimport::runs(vitalsSession(at(11, 2, 0)), kPulse, ms(at(11, 2, 0))), QStringList{"0:55 300:56"});
        QCOMPARE(m_h.loader->importSummary.sleepSourceText, watch.left(256));
        QCOMPARE(m_h.loader->importSummary.vitalsSources, QStringList{watch.left(256)});
        QCOMPARE(m_h.loader->importSummary.sleepSourceCounts, (QHash<QString, int>{{watch.left(256), 10}}));
        const QString unknown = QStringLiteral("HKCategoryValueSleepAnalysisDozing 0") + QString(220, u'z');
        QCOMPARE(log.problems(),
                 (QStringList{"AppleHealthParser: unknown SleepAnalysis value " + unknown
                                  + " (5 records with unknown values)",
                              "AppleHealthParser: 12 records with a source name longer than 256 characters; the "
                              "names are cut to it"}));
    }

    // A file that holds records of which nothing can be stored fails with the reason (for records
    // that lie before the import's history, see historyFromAWeekBeforeCpap). Nothing notes the
    // failed file as imported: tried again, once another export gave the profile its Apple Health
    // machines too, it fails alike each time.
    void nothingStoredFromRecords_data()
    {
        QTest::addColumn<QList<Record>>("records");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("chosen"); // the chooser's answer; empty: no chooser
        QTest::newRow("in bed only") << QList<Record>{healthexport::sleep("InBed", at(10, 22, 30), at(11, 6, 45),
                                                                          QStringLiteral("Clock"))}
                                     << "none of its records has a sleep stage" << QString();
        QTest::newRow("vitals without nights")
            << QList<Record>{hr(at(11, 2, 0), "55"), hr(at(11, 2, 5), "56")}
            << "none of its records has a sleep stage" << QString();
        QTest::newRow("stages of an unknown value")
            << QList<Record>{healthexport::sleep("Dozing", at(10, 22, 30), at(11, 6, 45))}
            << "none of its records has a sleep stage" << QString();
        QTest::newRow("the chosen source has no stages")
            << QList<Record>{healthexport::sleep("AsleepCore", at(10, 22, 30), at(11, 6, 45), QStringLiteral("Health")),
                             healthexport::sleep("InBed", at(10, 22, 0), at(11, 7, 0), healthexport::kWatch)}
            << "no sleep stages from \"" + healthexport::kWatch + "\"" << healthexport::kWatch;
    }
    void nothingStoredFromRecords()
    {
        QFETCH(QList<Record>, records);
        QFETCH(QString, reason);
        QFETCH(QString, chosen);
        HealthExportLoader::SleepSourceChooser chooser;
        if (!chosen.isEmpty())
            chooser = [chosen](const QHash<QString, int> &, const QHash<QString, int> &) { return chosen; };
        m_h.loader->sleepSourceChooser = chooser;
        const QString path = writeXml(records);
        LogCapture log;
        QCOMPARE(import({path, writeXml(night10(), QStringLiteral("next.xml"))}), 0);
        QCOMPARE(m_h.loader->results, QList<int>{-1});
        const QString nothingStored =
            QStringLiteral("AppleHealthLoader::OpenFile: nothing stored from %1: %2").arg(path, reason);
        QCOMPARE(log.count(QtWarningMsg, nothingStored), 1);
        QCOMPARE(m_h.fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);

        m_h.loader->sleepSourceChooser = nullptr;
        QVERIFY(import({writeXml(night10(), QStringLiteral("other.xml"))}) > 0);
        m_h.loader->sleepSourceChooser = chooser;
        const QString refusal = reason.startsWith(QLatin1String("none"))
            ? HealthExportLoader::noSleepStagesText(QStringLiteral("export.xml"))
            : QString();
        for (int again = 1; again <= 2; ++again) {
            m_h.loader->results.clear();
            LogCapture retry;
            import({path});
            QCOMPARE(m_h.loader->results, QList<int>{-1});
            QCOMPARE(retry.count(QtWarningMsg, nothingStored), 1);
            QCOMPARE(m_h.loader->lastRefusal().section(QLatin1Char('\n'), 0, 0), refusal);
        }
    }

    void chooserDecides()
    {
        QList<Record> records = night10();
        records.append(healthexport::sleep("AsleepCore", at(10, 22, 0), at(11, 6, 0), healthexport::kOtherApp));
        QHash<QString, int> offered;
        QHash<QString, int> staged;
        m_h.loader->sleepSourceChooser = [&](const QHash<QString, int> &counts, const QHash<QString, int> &stages) {
            offered = counts;
            staged = stages;
            return healthexport::kOtherApp;
        };
        const QString first = writeXml(records, "a.xml");
        const QString second = writeXml(records, "b.xml");
        QCOMPARE(import({first, second}), 2);
        QCOMPARE(offered.size(), 2);
        // The watch's five records carry a stage, and so does the app's.
        QCOMPARE(staged, (QHash<QString, int>{{healthexport::kWatch, 5}, {healthexport::kOtherApp, 1}}));
        QVERIFY(sleepSession(at(10, 22, 0)));
        QVERIFY(!sleepSession(at(10, 23, 10)));
        // Named once however many files used it; counts add up.
        QCOMPARE(m_h.loader->importSummary.sleepSourceText, healthexport::kOtherApp);
        QCOMPARE(m_h.loader->importSummary.sleepSourceCounts.value(healthexport::kWatch), 10);

        // No answer: the import ends there.
        m_h.loader->results.clear();
        m_h.loader->sleepSourceChooser = [](const QHash<QString, int> &, const QHash<QString, int> &) {
            return QString();
        };
        QCOMPARE(import({writeXml(night10() + records, "c.xml"), second}), 0);
        QCOMPARE(m_h.loader->results, QList<int>{0});
        QVERIFY(m_h.loader->abortRequested());
        QVERIFY(!m_h.loader->importSummary.ready);
    }

    // Nights the machine refuses (older than the import cut-off) are neither stored nor counted.
    void refusedNightsAreNotCounted()
    {
        m_h.fixture->profile()->session->setIgnoreOlderSessions(true);
        m_h.fixture->profile()->session->setIgnoreOlderSessionsDate(QDate(2024, 3, 5));
        QList<Record> records{healthexport::sleep("AsleepCore", at(1, 23, 0), at(2, 6, 0))};
        records += night10();
        QCOMPARE(import({writeXml(records)}), 1);
        QCOMPARE(m_h.loader->results, QList<int>{1});
        QCOMPARE(m_h.loader->importSummary.sleepSessions, 1);
        QCOMPARE(sessionsOf("Sleep"), 1);
    }

    // With CPAP data the import starts a week before the first CPAP day, unless the whole history
    // is wanted. An export of which nothing is stored says why, and an export without sleep stages
    // is said to be one whichever history was asked for.
    void historyFromAWeekBeforeCpap_data()
    {
        QTest::addColumn<QList<Record>>("records");
        QTest::addColumn<bool>("fullHistory");
        QTest::addColumn<QList<QDateTime>>("nights"); // the sleep sessions stored, by their start
        QTest::addColumn<QString>("refusal");         // empty: the file is imported

        // The night of 10 March ends before 13 March, the one of 15 March after it.
        const QList<Record> both =
            night10() + QList<Record>{healthexport::sleep("AsleepCore", at(15, 23, 0), at(16, 6, 0))};
        const QList<QDateTime> first{at(10, 23, 10)};
        const QList<QDateTime> second{at(15, 23, 0)};
        QTest::newRow("overlapping") << both << false << second << QString();
        QTest::newRow("full history") << both << true << first + second << QString();
        const QString beforeHistory =
            QStringLiteral("Every night of \"export.xml\" lies before %1, where the imported history begins (a week "
                           "before the profile's first CPAP day), so no night can be imported from it.\n\nAnswer "
                           "\"Full history\" when the import asks how much history to import.")
                .arg(QLocale().toString(QDate(2024, 3, 13), QLocale::LongFormat));
        QTest::newRow("every night before the history") << night10() << false << QList<QDateTime>() << beforeHistory;
        QTest::newRow("every night, full history") << night10() << true << first << QString();
        // Times in bed before the history and in it, of two sources.
        const QList<Record> inBed{
            healthexport::sleep("InBed", at(10, 22, 30), at(11, 6, 45), QStringLiteral("Clock")),
            healthexport::sleep("InBed", at(15, 22, 30), at(16, 6, 45), QStringLiteral("Pillow")),
            hr(at(11, 2, 0), "55")};
        const QString noStages = HealthExportLoader::noSleepStagesText(QStringLiteral("export.xml"))
            + QStringLiteral("\n\nIts sleep records are times in bed only (%1).");
        const QString twoSources = QStringLiteral("Clock, Pillow");
        QTest::newRow("in bed only, overlapping") << inBed << false << QList<QDateTime>() << noStages.arg(twoSources);
        QTest::newRow("in bed only, full history") << inBed << true << QList<QDateTime>() << noStages.arg(twoSources);
        QTest::newRow("in bed only before the history")
            << inBed.mid(0, 1) << false << QList<QDateTime>() << noStages.arg(QStringLiteral("Clock"));
    }
    void historyFromAWeekBeforeCpap()
    {
        QFETCH(QList<Record>, records);
        QFETCH(bool, fullHistory);
        QFETCH(QList<QDateTime>, nights);
        QFETCH(QString, refusal);

        Machine *cpap = ImportStore::findOrCreateMachine(m_h.fixture->profile(),
                                                         MachineInfo(MT_CPAP, 0, QStringLiteral("TestCPAP"),
                                                                     QStringLiteral("Test"), QStringLiteral("CPAP"),
                                                                     QString(), QStringLiteral("C1"), QString()));
        QVERIFY(cpap && cpap->SaveToDatabase());
        auto *therapy = new Session(cpap, SessionID(at(20, 23).toSecsSinceEpoch()));
        therapy->set_first(ms(at(20, 23)));
        therapy->set_last(ms(at(21, 6)));
        therapy->setEventsLoaded(true);
        ImportStore store(QStringLiteral("test"));
        const QList<Session *> parts = store.file(therapy);
        QVERIFY(!parts.isEmpty() && store.store(parts));
        QCOMPARE(m_h.fixture->profile()->firstDay(MT_CPAP), QDate(2024, 3, 20));

        m_h.loader->fullHistory = fullHistory;
        QCOMPARE(import({writeXml(records)}), refusal.isEmpty() ? 1 : 0);
        QCOMPARE(m_h.loader->results, QList<int>{refusal.isEmpty() ? int(nights.size()) : -1});
        QCOMPARE(m_h.loader->lastRefusal(), refusal);
        QCOMPARE(sessionsOf("Sleep"), nights.size());
        for (const QDateTime &start : std::as_const(nights))
            QVERIFY(sleepSession(start));
        QCOMPARE(sessionsOf("Vitals"), 0);
    }

    void progress()
    {
        QSignalSpy spy(m_h.loader, &MachineLoader::setProgressValue);
        const QString path = writeXml(night10());
        QCOMPARE(import({path}), 1);
        QList<int> values;
        for (const auto &call : spy)
            values.append(call.at(0).toInt());
        // The file's percentages, then the base's count of files done.
        QCOMPARE(values, (QList<int>{0, 100, 1}));

        spy.clear();
        QCOMPARE(import({writeXml(night10(), "a.xml"), writeXml(night10(), "b.xml")}), 2);
        values.clear();
        for (const auto &call : spy)
            values.append(call.at(0).toInt());
        QCOMPARE(values, (QList<int>{1, 2}));
    }
};

QUILM_TEST_GUILESS_MAIN(TestAppleHealthLoader)
#include "tst_appleHealthLoader.moc"
