#include "DormLib/common/gzip.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/filingProfile.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/resmed/resmedCard.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Built-in and ResMed channel ids the rows are checked by.
const int kFlowRate = 0x1100;
const int kMaskPressureHi = 0x1102;
const int kPressure = 0x110C;
const int kClearAirway = 0x1001;
const int kObstructive = 0x1002;
const int kHypopnea = 0x1003;
const int kRERA = 0x1006;
const int kPAPMode = 0x1200;
const int kPressureMin = 0x1020;
const int kPressureMax = 0x1021;
const int kEPRLevel = 0xE202;

const QString kSerial = QStringLiteral("23192876543");

QDateTime at(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, EDFInfo::timeZone);
}

qint64 secs(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

// The night of 1 March: two hours with events of every kind, one of them after the end.
resmedcard::Night &addFirstNight(resmedcard::Card &card)
{
    auto &n = card.addNight(at(QDate(2025, 3, 1), QTime(22, 30)), 120);
    n.events = {{"Obstructive Apnea", 600, 12},  {"Hypopnea", 900, 18},     {"Obstructive Apnea", 1800, 15},
                {"Central Apnea", 1200, 11},     {"Hypopnea", 2400, 22},    {"Arousal", 3000, 5},
                {"Obstructive Apnea", 3600, 10}, {"Obstructive Apnea", 7300, 10}};
    n.csr = {{4000, 4100}};
    return n;
}

QString rowsOf(const QString &sql)
{
    return storedtables::rows(sql).join('\n');
}

// Events of an EVE file by channel, as the importer must match their texts, within [first, last] ms.
QHash<int, int> eveCounts(const QString &path, qint64 first, qint64 last)
{
    QHash<int, int> counts;
    EDFInfo eve;
    if (!eve.Open(path) || !eve.Parse())
        return counts;
    const qint64 start = eve.edfHdr.startDate.toMSecsSinceEpoch();
    for (const auto &list : eve.annotations)
        for (const auto &a : list) {
            const qint64 t = start + qint64(a.onset * 1000);
            if (t < first || t > last)
                continue;
            const QString text = a.text.toLower();
            if (text.startsWith(QLatin1String("obstructive apnea")))
                ++counts[kObstructive];
            else if (text.startsWith(QLatin1String("hypopnea")))
                ++counts[kHypopnea];
            else if (text.startsWith(QLatin1String("central apnea")))
                ++counts[kClearAirway];
            else if (text.startsWith(QLatin1String("arousal")))
                ++counts[kRERA];
        }
    return counts;
}

// Warnings and worse, without the day totals' note on fractional counts: summary-only sessions
// carry counts computed from STR indices, which are rarely whole.
QStringList importProblems(const LogCapture &log)
{
    QStringList out;
    for (const auto &line : log.problems())
        if (!line.startsWith(QLatin1String("Day::count for code")))
            out << line;
    return out;
}

// Gives a signal of an EDF file a digital maximum equal to its minimum: a signal without a range.
bool dropDigitalRange(const QString &path, const QByteArray &label)
{
    QByteArray bytes = testfiles::readFile(path);
    if (bytes.size() < 256)
        return false;
    const int signalCount = bytes.mid(252, 4).trimmed().toInt();
    int index = -1;
    for (int i = 0; i < signalCount && index < 0; ++i) {
        if (bytes.mid(256 + 16 * i, 16).trimmed() == label)
            index = i;
    }
    if (index < 0)
        return false;
    // Label, transducer, dimension, physical minimum and maximum come before the digital range.
    const int digitalMinimum = 256 + signalCount * (16 + 80 + 8 + 8 + 8) + 8 * index;
    const int digitalMaximum = digitalMinimum + 8 * signalCount;
    bytes.replace(digitalMaximum, 8, bytes.mid(digitalMinimum, 8));
    return testfiles::writeFile(path, bytes);
}

// Asks for an abort once a day is queued, as a user cancelling mid-import.
class AbortingLoader : public ResmedLoader
{
public:
    void queueDayTask(ResMedDay *day, QDate date, Machine *machine) override
    {
        ResmedLoader::queueDayTask(day, date, machine);
        abortImport();
    }
};

} // namespace

class TestResmedImport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_card;

    Profile *profile() const { return m_import->profile(); }
    TestDatabase &db() const { return m_import->db(); }
    QString card() const { return m_card->path(); }
    int scalar(const QString &sql) const { return m_import->scalar(sql); }
    int import(const QString &path) { return m_import->import(path); }
    Machine *machine() const { return m_import->machine(kSerial); }
    int eventCount(qint64 sessionId, int channel) const { return m_import->eventCount(sessionId, channel); }

    void openProfile()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<ResmedLoader>()));
    }

    void closeProfile() { m_import.reset(); }

    double setting(qint64 sessionId, int channel) const
    {
        return db().scalar(QStringLiteral("SELECT st.value FROM session_settings st JOIN sessions s ON "
                                          "s.id = st.session_id WHERE s.session_id = %1 AND st.channel_id = %2")
                               .arg(sessionId)
                               .arg(channel))
            .toDouble();
    }

    // Every stored row the import decides, without row ids and creation times.
    QString snapshot() const
    {
        return rowsOf(QStringLiteral("SELECT session_id, start_time, end_time, summary_only, no_settings, enabled "
                                     "FROM sessions ORDER BY session_id"))
            + "\n--\n"
            + rowsOf(QStringLiteral("SELECT s.session_id, e.channel_id, e.eventlist_index, e.event_type, e.first_time, "
                                    "e.last_time, e.count, e.rate, e.gain, e.min_value, e.max_value, e.dimension "
                                    "FROM event_lists e JOIN sessions s ON s.id = e.session_id ORDER BY 1, 2, 3"))
            + "\n--\n"
            + rowsOf(QStringLiteral("SELECT s.session_id, st.channel_id, st.value FROM session_settings st "
                                    "JOIN sessions s ON s.id = st.session_id ORDER BY 1, 2"))
            + "\n--\n"
            + rowsOf(QStringLiteral("SELECT s.session_id, c.channel_id, c.count, c.min, c.max, c.avg, c.p95 "
                                    "FROM session_channels c JOIN sessions s ON s.id = c.session_id ORDER BY 1, 2"))
            + "\n--\n"
            + rowsOf(QStringLiteral("SELECT date, session_count, total_hours, ahi, obstructive_count, "
                                    "hypopnea_count, clear_airway_count, rera_count FROM daily_summaries ORDER BY date"));
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ResmedLoader().registerChannels();
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init()
    {
        openProfile();
        m_card = std::make_unique<QTemporaryDir>();
        appSettings->setEnableMultithreading(false);
    }

    void cleanup()
    {
        closeProfile();
        m_card.reset();
    }

    // One night: the machine, its one session with times, settings and events, the day's
    // summary and the backup copies.
    void oneNightImports_data()
    {
        QTest::addColumn<bool>("json");
        QTest::addColumn<bool>("gzip");
        QTest::newRow("Identification.tgt, plain files") << false << false;
        QTest::newRow("Identification.json, gzip files") << true << true;
    }

    void oneNightImports()
    {
        QFETCH(bool, json);
        QFETCH(bool, gzip);
        resmedcard::Card c;
        c.json = json;
        c.datalogGzip = gzip;
        const resmedcard::Night night = addFirstNight(c);
        QVERIFY(resmedcard::write(card(), c));

        QCOMPARE(import(card()), 1);

        QCOMPARE(scalar("SELECT COUNT(*) FROM machines"), 1);
        QCOMPARE(rowsOf("SELECT loader_name, serial_number, model, series, model_number, machine_type FROM machines"),
                 QStringLiteral("ResMed|23192876543|AirSense 10 AutoSet|AirSense 10|37028|1"));
        Machine *m = machine();
        QVERIFY(m);

        const qint64 id = secs(night.start);
        const qint64 first = night.start.toMSecsSinceEpoch();
        const qint64 last = first + 120 * 60 * 1000;
        QCOMPARE(rowsOf("SELECT session_id, start_time, end_time, summary_only, no_settings FROM sessions"),
                 QStringLiteral("%1|%2|%3|0|0").arg(id).arg(first).arg(last));

        QCOMPARE(setting(id, kPAPMode), 2.0);       // APAP
        QCOMPARE(setting(id, kPressureMin), 6.0);
        QCOMPARE(setting(id, kPressureMax), 15.0);
        QCOMPARE(setting(id, kEPRLevel), 2.0);

        QCOMPARE(eventCount(id, kFlowRate), resmedcard::brpSamples(night));
        QCOMPARE(eventCount(id, kMaskPressureHi), resmedcard::brpSamples(night));
        QVERIFY(eventCount(id, kPressure) > 0);
        QCOMPARE(eventCount(id, kObstructive), 3);   // the fourth lies after the end
        QCOMPARE(eventCount(id, kHypopnea), 2);
        QCOMPARE(eventCount(id, kClearAirway), 1);
        QCOMPARE(eventCount(id, kRERA), 1);

        QCOMPARE(rowsOf("SELECT date, session_count, obstructive_count, hypopnea_count, clear_airway_count, "
                        "rera_count FROM daily_summaries"),
                 QStringLiteral("2025-03-01|1|3|2|1|1"));
        QCOMPARE(db().scalar("SELECT total_hours FROM daily_summaries").toDouble(), 2.0);

        const QString backup = m->getBackupPath();
        QVERIFY(backup.startsWith(m->getDataPath()));
        for (const char *name : {json ? "Identification.json" : "Identification.tgt", "Identification.crc",
                                 "STR.edf", "STR.crc"})
            QVERIFY2(QFile::exists(backup + name), name);
        QCOMPARE(testfiles::readFile(backup + "STR.edf"), testfiles::readFile(card() + "/STR.edf"));
        for (const char *kind : {"BRP", "PLD", "SAD", "EVE", "CSL"}) {
            const QString copy = backup + "DATALOG/2025/20250301_223000_" + kind + ".edf";
            QVERIFY2(QFile::exists(copy), qPrintable(copy));
            // Backups are kept unpacked unless CompressBackupData asks otherwise.
            const QString source = resmedcard::datalogPath(card(), c, night, kind);
            QCOMPARE(testfiles::readFile(copy), gzip ? gUncompress(testfiles::readFile(source + ".gz"))
                                                     : testfiles::readFile(source));
        }
    }

    // The same card again adds no row; the card's STR file moves to a dated backup.
    void secondImportAddsNothing()
    {
        resmedcard::Card c;
        addFirstNight(c);
        QVERIFY(resmedcard::write(card(), c));
        QCOMPARE(import(card()), 1);
        const QString before = snapshot();

        LogCapture log;
        QCOMPARE(import(card()), 0);
        QCOMPARE(snapshot(), before);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sessions"), 1);
        QVERIFY2(importProblems(log).isEmpty(), qPrintable(importProblems(log).join('\n')));
        QVERIFY(QFile::exists(machine()->getBackupPath() + "STR_Backup/STR-20250301.edf"));
    }

    // An STR signal without a range is named once per import, however many copies of STR.edf
    // the import reads, and its value is absent.
    void strSignalWithoutRangeIsNamedOnce()
    {
        resmedcard::Card c;
        addFirstNight(c);
        QVERIFY(resmedcard::write(card(), c));
        QVERIFY(dropDigitalRange(card() + "/STR.edf", "S.RampTime"));
        const QString once = QStringLiteral(
            "ResmedLoader: STR.edf has a zero digital range in signals \"S.RampTime\" - their samples are skipped");
        for (int run = 0; run < 2; ++run) {
            LogCapture log;
            QCOMPARE(import(card()), run == 0 ? 1 : 0);
            QCOMPARE(importProblems(log).join('\n'), once);
        }
        QCOMPARE(scalar("SELECT COUNT(*) FROM session_settings WHERE channel_id = 4130"), 0); // RampTime 0x1022
        QCOMPARE(scalar("SELECT COUNT(*) FROM session_settings WHERE channel_id = 57869"), 1); // RMS9_RampEnable
    }

    // A later STR day without DATALOG files becomes one summary-only session of its mask period.
    void strDayWithoutFilesAddsSummarySession()
    {
        resmedcard::Card c;
        addFirstNight(c);
        QVERIFY(resmedcard::write(card(), c));
        QCOMPARE(import(card()), 1);

        auto &later = c.addNight(at(QDate(2025, 3, 3), QTime(23, 15)), 300);
        later.datalog = false;
        later.strValues["AHI"] = 4.5;
        QVERIFY(resmedcard::writeStr(card(), c));

        QCOMPARE(import(card()), 1);
        const qint64 id = secs(later.start);
        QCOMPARE(rowsOf(QStringLiteral("SELECT start_time, end_time, summary_only FROM sessions WHERE session_id = %1")
                            .arg(id)),
                 QStringLiteral("%1|%2|1").arg(id * 1000).arg((id + 300 * 60) * 1000));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sessions"), 2);
        QCOMPARE(setting(id, kPressureMax), 15.0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM daily_summaries WHERE date = '2025-03-03'"), 1);
    }

    // An abort after a day's stored sessions were taken out for re-import keeps nothing of the
    // run: the old rows and sessions stay. Without such a purge the abort keeps its 0.
    void abortAfterPurge_data()
    {
        QTest::addColumn<bool>("purge");
        QTest::addColumn<int>("result");
        QTest::newRow("summary session purged for its files") << true << -1;
        QTest::newRow("nothing purged") << false << 0;
    }

    void abortAfterPurge()
    {
        QFETCH(bool, purge);
        resmedcard::Card c;
        auto &night = addFirstNight(c);
        night.datalog = !purge;
        QVERIFY(resmedcard::write(card(), c));
        if (purge)
            QCOMPARE(import(card()), 1);
        const QString before = snapshot();
        const qint64 id = secs(night.start);

        night.datalog = true;
        QVERIFY(resmedcard::writeNight(card(), c, night));
        m_import->setLoader(std::make_unique<AbortingLoader>());
        LogCapture log;
        QTEST(import(card()), "result");
        QCOMPARE(snapshot(), before);
        if (purge) {
            QVERIFY(machine());
            Session *kept = machine()->SessionExists(id);
            QVERIFY(kept);
            QVERIFY(kept->summaryOnly());
            QVERIFY(log.problems().contains(
                "ResmedLoader::Open: Import aborted after stored sessions were taken out for re-import - the "
                "import is not kept"));
        }
    }

    void badFilesAreSkipped_data()
    {
        QTest::addColumn<QString>("damage");
        // Texts one logged line must hold, naming what was skipped and why, and its level.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("level");
        QTest::newRow("empty BRP") << "empty" << QStringList{"20250302_223000_BRP.edf", "is empty and has been ignored"}
                                   << int(QtWarningMsg);
        QTest::newRow("truncated BRP") << "truncated" << QStringList{"LoadBRP failed to parse", "20250302_223000_BRP.edf"}
                                       << int(QtWarningMsg);
        // A recording the machine began and never filled is no damage: a debug line.
        QTest::newRow("header only, records -1")
            << "headerOnly" << QStringList{"20250302_223000_BRP.edf", "holds only its header and no records"}
            << int(QtDebugMsg);
    }

    // One damaged file leaves the rest of the card imported.
    void badFilesAreSkipped()
    {
        QFETCH(QString, damage);
        QFETCH(QStringList, expected);
        QFETCH(int, level);
        resmedcard::Card c;
        const resmedcard::Night good = addFirstNight(c);
        const resmedcard::Night bad = c.addNight(at(QDate(2025, 3, 2), QTime(22, 30)), 60);
        QVERIFY(resmedcard::write(card(), c));
        const QString brp = resmedcard::datalogPath(card(), c, bad, "BRP");
        const QByteArray bytes = testfiles::readFile(brp);
        if (damage == "empty")
            QVERIFY(testfiles::writeFile(brp, QByteArray()));
        else if (damage == "truncated")
            QVERIFY(testfiles::writeFile(brp, bytes.left(bytes.size() / 2 + 7)));
        else if (damage == "headerOnly") {
            const int headerBytes = bytes.mid(184, 8).trimmed().toInt();
            QByteArray header = bytes.left(headerBytes);
            header.replace(236, 8, QByteArray("-1").leftJustified(8, ' '));
            QVERIFY(testfiles::writeFile(brp, header));
        }

        LogCapture log;
        QCOMPARE(import(card()), 2);

        const qint64 goodId = secs(good.start);
        const qint64 badId = secs(bad.start);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sessions"), 2);
        QCOMPARE(eventCount(goodId, kFlowRate), resmedcard::brpSamples(good));
        QCOMPARE(eventCount(goodId, kObstructive), 3);
        QVERIFY(scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE session_id = %1").arg(badId)) == 1);
        QVERIFY(eventCount(badId, kPressure) > 0);   // from the night's PLD file
        QCOMPARE(eventCount(badId, kFlowRate), 0);

        bool named = false;
        for (const auto &line : log.lines()) {
            bool all = int(line.type) == level;
            for (const auto &text : expected)
                all = all && line.text.contains(text);
            named = named || all;
        }
        QVERIFY2(named, qPrintable(expected.join(" ... ")));
        // Nothing worse than a warning, and no warning on the good night's files.
        for (const auto &line : log.lines()) {
            QVERIFY2(line.type != QtCriticalMsg && line.type != QtFatalMsg, qPrintable(line.text));
            if (line.type == QtWarningMsg)
                QVERIFY2(!line.text.contains("20250301_223000"), qPrintable(line.text));
        }
    }

    void multithreadingGivesSameRows_data()
    {
        QTest::addColumn<bool>("compress");
        QTest::newRow("plain event data") << false;
        QTest::newRow("compressed event data") << true;
    }

    // Days imported in parallel store the same rows as days imported in turn, to the byte of
    // every blob, whether the event data is compressed or not (the images are then built on the
    // pool threads).
    void multithreadingGivesSameRows()
    {
        QFETCH(bool, compress);
        resmedcard::Card c;
        addFirstNight(c);
        for (int d = 2; d <= 5; ++d) {
            auto &n = c.addNight(at(QDate(2025, 3, d), QTime(23, 0)), 45 + 10 * d);
            n.events = {{"Hypopnea", 100.0 * d, 12}, {"Obstructive Apnea", 600, 10}};
            n.datalog = d != 4;   // one summary-only day among them
        }
        c.datalogGzip = true;
        QVERIFY(resmedcard::write(card(), c));

        QString inTurn;
        QMap<QString, QStringList> inTurnTables;
        for (const bool threaded : {false, true}) {
            closeProfile();
            openProfile();
            m_import->filing().settings().setCompressSessionData(compress);
            appSettings->setEnableMultithreading(threaded);
            QCOMPARE(import(card()), 5);
            appSettings->setEnableMultithreading(false);
            // Waveforms compress well: with compression on, some images are stored compressed.
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM event_data WHERE compression_method <> 0")) > 0,
                     compress);
            // A new machine draws a random id: the one thing two imports may store differently.
            QVERIFY(db().exec(QStringLiteral("UPDATE machines SET machine_id = 1")));
            if (!threaded) {
                inTurn = snapshot();
                inTurnTables = m_import->snapshot();
                QVERIFY(inTurn.count('\n') > 20);
                QVERIFY(inTurnTables.value(QStringLiteral("event_data")).size() > 10);
                continue;
            }
            QCOMPARE(snapshot(), inTurn);
            const QString difference = storedtables::difference(inTurnTables, m_import->snapshot());
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }

    // The recorded card: every night of use in its STR.edf is a day, and the DATALOG night has
    // its waveforms and as many events as its EVE file holds.
    void realCardImports()
    {
        const QString root = testfiles::realDataDir() + "/resmed-airsense10-card";
        if (!QFile::exists(root + "/STR.edf"))
            QSKIP("the recorded ResMed card is not there");

        // Nights of use, read independently: a record with a mask pair that differs.
        QSet<QDate> used;
        {
            EDFInfo str;
            QVERIFY(str.Open(root + "/STR.edf") && str.Parse());
            EDFSignalInfo *on = str.FindSignal("MaskOn");
            EDFSignalInfo *off = str.FindSignal("MaskOff");
            QVERIFY(on && off);
            const QDate first = str.edfHdr.startDate.date();
            const int n = int(on->sampleCount);
            for (qint64 k = 0; k < str.edfHdr.numDataRecords; ++k)
                for (int j = 0; j < n; ++j) {
                    const qint16 a = on->dataArray.at(k * n + j), b = off->dataArray.at(k * n + j);
                    if (a >= 0 && b >= 0 && a != b)
                        used.insert(first.addDays(k));
                }
        }
        QVERIFY(used.size() > 200);

        LogCapture log;
        const int stored = import(root);
        QVERIFY(stored > 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sessions"), stored);
        QVERIFY2(importProblems(log).isEmpty(), qPrintable(importProblems(log).join('\n')));
        QCOMPARE(scalar("SELECT COUNT(DISTINCT date) FROM daily_summaries WHERE session_count > 0"), used.size());
        QCOMPARE(rowsOf("SELECT serial_number, series, model_number FROM machines"),
                 QStringLiteral("22201577318|AirSense 10|37090"));

        // The one night with DATALOG files.
        QCOMPARE(scalar("SELECT COUNT(*) FROM sessions WHERE summary_only = 0"), 1);
        const qint64 id = db().scalar("SELECT session_id FROM sessions WHERE summary_only = 0").toLongLong();
        const qint64 first = db().scalar("SELECT start_time FROM sessions WHERE summary_only = 0").toLongLong();
        const qint64 last = db().scalar("SELECT end_time FROM sessions WHERE summary_only = 0").toLongLong();
        QCOMPARE(eventCount(id, kFlowRate), 661500);
        QCOMPARE(eventCount(id, kMaskPressureHi), 661500);
        QVERIFY(eventCount(id, kPressure) > 0);
        const QHash<int, int> expected =
            eveCounts(root + "/DATALOG/20251126/20251127_004009_EVE.edf", first, last);
        QVERIFY(expected.value(kObstructive) > 0 && expected.value(kClearAirway) > 0);
        for (int channel : {kObstructive, kHypopnea, kClearAirway, kRERA})
            QCOMPARE(eventCount(id, channel), expected.value(channel));
    }

    // Every day of the recorded card without DATALOG files has the AHI its STR.edf gives, which
    // counts the apneas of AI that OAI, CAI and UAI do not sort: 102 of its days have such.
    void realCardSummaryDaysKeepTheDevicesAhi()
    {
        const QString root = testfiles::realDataDir() + "/resmed-airsense10-card";
        if (!QFile::exists(root + "/STR.edf"))
            QSKIP("the recorded ResMed card is not there");

        QMap<QString, float> device;
        int unsorted = 0;
        {
            EDFInfo str;
            QVERIFY(str.Open(root + "/STR.edf") && str.Parse());
            auto value = [&str](const char *label, qint64 k) {
                const EDFSignalInfo *s = str.FindSignal(QLatin1String(label));
                return s ? s->dataArray.at(k * s->sampleCount) * s->gain + s->offset : -1.0F;
            };
            const QDate first = str.edfHdr.startDate.date();
            for (qint64 k = 0; k < str.edfHdr.numDataRecords; ++k) {
                if (value("AHI", k) < 0)
                    continue;
                device.insert(first.addDays(k).toString(Qt::ISODate), value("AHI", k));
                if (value("AI", k) - value("OAI", k) - value("CAI", k) - value("UAI", k) > 0.05F)
                    ++unsorted;
            }
        }
        QCOMPARE(unsorted, 102);
        const QStringList withFiles = QDir(root + "/DATALOG").entryList(QDir::Dirs | QDir::NoDotAndDotDot);

        QVERIFY(import(root) > 0);
        int days = 0;
        QStringList off;
        for (const QString &row : storedtables::rows("SELECT date, ahi FROM daily_summaries WHERE session_count > 0")) {
            const QString date = row.section('|', 0, 0);
            if (withFiles.contains(QString(date).remove('-')))
                continue;
            ++days;
            const float stored = row.section('|', 1).toFloat();
            if (!device.contains(date) || qAbs(stored - device.value(date)) > 0.1F + 1e-4F)
                off << QStringLiteral("%1: stored %2, the device's %3").arg(date).arg(stored).arg(device.value(date, -1));
        }
        QCOMPARE(days, 243);
        QVERIFY2(off.isEmpty(), qPrintable(off.join('\n')));
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedImport)
#include "tst_resmedImport.moc"
