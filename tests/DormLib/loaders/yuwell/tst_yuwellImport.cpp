#include "DormLib/loaders/yuwell/yuwellFormat.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/yuwell/yuwellFolder.h"

#include <QFile>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <ctime>
#include <memory>

using namespace yuwellfolder;

namespace {

const QByteArray kSerialE = "YH20240101000001";
const QByteArray kSerialF = "YH30240101000002";
// Nights in local wall-clock time, away from any daylight-saving change.
const QDateTime kNight1(QDate(2024, 3, 1), QTime(22, 0, 0));
const QDateTime kNight2(QDate(2024, 3, 2), QTime(22, 30, 0));

qint64 idOf(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

using Events = QList<QPair<qint64, float>>;

} // namespace

// Yuwell data folders imported as the application imports them.
class TestYuwellImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString dir(const QString &sub = QString()) const { return m_dir->path() + (sub.isEmpty() ? QString() : '/' + sub); }
    QString rows(const QString &sql) const { return storedtables::rows(sql).join('\n'); }
    QVariant setting(qint64 id, ChannelID channel) const
    {
        return m_import->db().scalar(QStringLiteral("SELECT st.value FROM session_settings st JOIN sessions s ON "
                                                    "s.id = st.session_id WHERE s.session_id = %1 AND st.channel_id = %2")
                                         .arg(id)
                                         .arg(channel));
    }
    Events events(const QByteArray &serial, qint64 id, ChannelID channel) const
    {
        Events out;
        Machine *m = m_import->machine(QString::fromLatin1(serial));
        Session *s = m ? m->SessionExists(SessionID(id)) : nullptr;
        if (!s || !s->OpenEvents())
            return out;
        for (EventList *list : s->eventlist().value(channel))
            for (quint32 i = 0; i < list->count(); ++i)
                out.append({list->time(i), list->data(i)});
        return out;
    }
    // A layout E machine folder with one session folder per night.
    void writeE(const QString &machine, const QByteArray &serial, const QList<QDateTime> &starts,
                const QList<MinuteE> &minutes = {MinuteE(), MinuteE()})
    {
        QVERIFY(writeMachineE(machine, serial, starts, minutes));
    }
    DataFileF fileF(const QDateTime &start, const QList<MinuteF> &records = {MinuteF(), MinuteF()}) const
    {
        DataFileF f;
        f.start = start;
        f.end = start.addSecs(3600);
        f.serial = kSerialF;
        f.records = records;
        return f;
    }
    // A layout F machine folder with its data files.
    void writeF(const QString &machine, const QList<DataFileF> &files)
    {
        QVERIFY(writeFile(machine + "/RunLog.bys", "log"));
        int n = 0;
        for (const DataFileF &f : files)
            QVERIFY(writeFile(machine + QStringLiteral("/S%1.bys").arg(++n, 3, 10, QChar('0')), dataFileF(f)));
    }
    // Layout B's ring of two nights of five minutes, or, gone on, of three: the third night's
    // block written over the start of the first's, which the index still lists.
    QByteArray ringB(const QByteArray &serial, bool goneOn) const
    {
        EntryB old;
        old.start = kNight1;
        old.minutes = 5;
        EntryB next = old;
        next.start = kNight2;
        next.blockOffset = 100;
        if (!goneOn)
            return fileB(serial, {old, next}, {{0, blockB(QList<MinuteB>(5))}, {100, blockB(QList<MinuteB>(5))}});
        EntryB newest = old;
        newest.start = kNight2.addDays(1);
        newest.blockOffset = 200;
        return fileB(serial, {old, next, newest},
                     {{0, blockB(QList<MinuteB>(5))}, {100, blockB(QList<MinuteB>(5))},
                      {200, blockB(QList<MinuteB>(5))}, {0, QByteArray(3, char(70))}});
    }
    // Imports, restarts, and checks that the same folder adds nothing the second time.
    void reimportAddsNothing(const QString &path)
    {
        QVERIFY(m_import->reopen());
        const auto before = m_import->snapshot();
        QCOMPARE(m_import->import(path), 0);
        QCOMPARE(m_import->snapshot(), before);
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void init()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<YuwellLoader>()));
        // Each test's profile ends with its loaders: the stored machines need theirs.
        registerLoader(new YuwellLoader);
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_import.reset();
        m_dir.reset();
    }

    // Machine, sessions, settings, per-minute lists and the backup; a second import of the
    // folder, and one of the backup, add nothing.
    void formatEImports()
    {
        m_import->profile()->session->setBackupCardData(true);
        writeE(dir("YW"), kSerialE, {kNight1, kNight2});
        QCOMPARE(m_import->import(dir()), 2);
        QCOMPARE(rows("SELECT loader_name, serial_number, brand, model, series FROM machines"),
                 QStringLiteral("YuwellLoader|%1|Yuwell|%1|Yuwell").arg(QString::fromLatin1(kSerialE)));
        QCOMPARE(rows("SELECT session_id, start_time, end_time FROM sessions ORDER BY 1"),
                 QStringLiteral("%1|%2|%3\n%4|%5|%6")
                     .arg(idOf(kNight1))
                     .arg(idOf(kNight1) * 1000)
                     .arg((idOf(kNight1) + 3600) * 1000)
                     .arg(idOf(kNight2))
                     .arg(idOf(kNight2) * 1000)
                     .arg((idOf(kNight2) + 3600) * 1000));
        const qint64 id = idOf(kNight1);
        QCOMPARE(setting(id, ch::PAPMode).toInt(), 4);
        QCOMPARE(setting(id, ch::IPAPHi).toDouble(), 15.0);
        QCOMPARE(setting(id, ch::EPAPLo).toDouble(), 5.0);
        QCOMPARE(setting(id, ch::PS).toDouble(), 4.0);
        const qint64 t0 = id * 1000;
        QCOMPARE(events(kSerialE, id, ch::IPAP), (Events{{t0, 12.0F}, {t0 + 60000, 12.0F}}));
        QCOMPARE(events(kSerialE, id, ch::EPAP).value(1), (QPair<qint64, float>(t0 + 60000, 6.0F)));
        QCOMPARE(events(kSerialE, id, ch::LeakTotal).value(0).second, 25.0F);
        QCOMPARE(events(kSerialE, id, ch::TidalVolume).value(0).second, 500.0F);
        QCOMPARE(events(kSerialE, id, ch::RespRate).value(0).second, 14.0F);
        QCOMPARE(events(kSerialE, id, ch::MinuteVent).value(0).second, 7.0F);
        QCOMPARE(events(kSerialE, id, ch::IE).value(0).second, 2.0F);
        QCOMPARE(events(kSerialE, id, ch::SPO2).value(0).second, 95.0F);
        QCOMPARE(events(kSerialE, id, ch::Pulse).value(0).second, 60.0F);

        Machine *machine = m_import->machine(QString::fromLatin1(kSerialE));
        QVERIFY(machine);
        const QString backup = machine->getBackupPath();
        QVERIFY(QFile::exists(backup + "RunLog.bys"));
        const QString copy = backup + kNight2.toString("yyyyMMddhhmm") + "/01m.bys";
        QVERIFY(QFile::exists(copy));

        // The files of stored sessions that did not change are not copied again; a new night's are.
        const QDateTime copied = QDateTime::currentDateTime().addSecs(-3600);
        {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(copied, QFileDevice::FileModificationTime));
        }
        reimportAddsNothing(dir());
        QCOMPARE(QFileInfo(copy).lastModified(), copied);
        const QDateTime night3 = kNight2.addDays(1);
        writeE(dir("YW"), kSerialE, {night3});
        QCOMPARE(m_import->import(dir()), 1);
        QVERIFY(QFile::exists(backup + night3.toString("yyyyMMddhhmm") + "/01m.bys"));
        QCOMPARE(QFileInfo(copy).lastModified(), copied);
        QCOMPARE(m_import->import(backup), 0);
    }

    // Runs of flagged minutes give one event at their first minute; pulse and SpO2 only where
    // measured; a minute file promising more records than it holds keeps those it holds.
    void formatEMinuteRecords()
    {
        QList<MinuteE> minutes(10);
        for (int i : {3, 4, 5, 6, 9})
            minutes[i].obstructive = true;
        minutes[1].hypopnea = true;
        minutes[2].clearAirway = true;
        minutes[0].pulse = 0;
        minutes[1].pulse = 249;
        minutes[2].pulse = 255;
        minutes[3].pulse = 248;
        minutes[0].spo2 = 0;
        const QString folder = dir("YW/night");
        QVERIFY(writeFile(dir("YW/RunLog.bys"), "log"));
        QVERIFY(writeFile(folder + "/A01S.BYS", sessionFileE(kNight1, kNight1.addSecs(600), kSerialE)));
        QVERIFY(writeFile(folder + "/A01M.BYS", minuteFileE(minutes)));
        QCOMPARE(m_import->import(dir()), 1);
        const qint64 id = idOf(kNight1);
        const qint64 t0 = id * 1000;
        QCOMPARE(events(kSerialE, id, ch::Obstructive), (Events{{t0 + 3 * 60000, 0}, {t0 + 9 * 60000, 0}}));
        QCOMPARE(events(kSerialE, id, ch::Hypopnea), (Events{{t0 + 60000, 0}}));
        QCOMPARE(events(kSerialE, id, ch::ClearAirway), (Events{{t0 + 2 * 60000, 0}}));
        const Events pulse = events(kSerialE, id, ch::Pulse);
        QCOMPARE(pulse.size(), 7);
        QCOMPARE(pulse.first(), (QPair<qint64, float>(t0 + 3 * 60000, 248.0F)));
        QCOMPARE(events(kSerialE, id, ch::SPO2).size(), 9);
        QCOMPARE(events(kSerialE, id, ch::SPO2).first().first, t0 + 60000);

        // A second night's minute file promises ten records and holds seven.
        const QDateTime start = kNight2;
        QVERIFY(writeFile(dir("YW/short/01s.bys"), sessionFileE(start, start.addSecs(600), kSerialE)));
        QVERIFY(writeFile(dir("YW/short/01m.bys"), minuteFileE(minutes.mid(0, 7), 10)));
        LogCapture log;
        QCOMPARE(m_import->import(dir()), 1);
        QCOMPARE(events(kSerialE, idOf(start), ch::IPAP).size(), 7);
        const QStringList problems = log.problems();
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().contains("Yuwell Session Record Short"));
        QVERIFY(problems.first().contains(dir("YW/short/01m.bys")));
    }

    // What makes a folder layout E, and which machines it gives.
    void formatEDetect_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<bool>("detected");
        QTest::newRow("complete") << 98 << kSerialE << true;
        QTest::newRow("97 bytes") << 97 << kSerialE << false;
        QTest::newRow("lower-case yh") << 98 << QByteArray("yh20240101000001") << false;
        QTest::newRow("other text") << 98 << QByteArray("XY20240101000001") << false;
    }
    void formatEDetect()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, serial);
        QFETCH(bool, detected);
        QVERIFY(writeFile(dir("RunLog.bys"), "log"));
        QVERIFY(writeFile(dir("n1/01s.bys"), sessionFileE(kNight1, kNight1.addSecs(60), serial, 150, 50, 40, size)));
        YuwellLoader loader;
        QCOMPARE(loader.Detect(dir()), detected);
    }

    // Two devices under one folder: two machines, the total the sum of both; the same serial in
    // a second folder is imported from the first only.
    void formatETwoDevices()
    {
        const QByteArray other = "YH99999999999999";
        writeE(dir("a"), kSerialE, {kNight1, kNight2});
        writeE(dir("b"), other, {kNight1});
        writeE(dir("c"), kSerialE, {kNight1.addDays(5)});
        QCOMPARE(m_import->import(dir()), 3);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM machines"), 2);
        QCOMPARE(m_import->machine(QString::fromLatin1(other))->sessionList().size(), 1);
        QCOMPARE(m_import->machine(QString::fromLatin1(kSerialE))->sessionList().size(), 2);
    }

    // Two session folders with one start, other lengths and other settings are two recordings
    // under one id: the run stores the first, names the other and skips it; the next run stores
    // nothing.
    void formatESameStartSkipsTheSecond()
    {
        writeE(dir("YW"), kSerialE, {kNight1});
        QVERIFY(writeFile(dir("YW/zz/01s.bys"), sessionFileE(kNight1, kNight1.addSecs(60), kSerialE, 170)));
        LogCapture log;
        const auto named = [&log] {
            return log.texts(QtWarningMsg)
                .filter(QStringLiteral("could not store the recording %1 (").arg(idOf(kNight1)))
                .size();
        };
        QCOMPARE(m_import->import(dir()), 1);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), 1);
        QCOMPARE(named(), 1);
        QVERIFY(!m_import->skippedRecordings().isEmpty());
        const auto kept = m_import->snapshot();
        QCOMPARE(m_import->import(dir()), 0);
        QCOMPARE(storedtables::difference(kept, m_import->snapshot()), QString());
    }

    // Data files with their settings, leak and flags; a second import adds nothing.
    void formatFImports()
    {
        QList<MinuteF> records(10);
        for (int i : {3, 4, 5, 6, 9})
            records[i].obstructive = true;
        records[1].hypopnea = true;
        records[2].clearAirway = true;
        records[0].pressure = 95;
        DataFileF apap = fileF(kNight2, records);
        apap.mode = 1;
        DataFileF noRecords = fileF(kNight1.addDays(-1), {});
        DataFileF oneLeak = fileF(kNight1.addDays(-2), {MinuteF(), MinuteF(), MinuteF()});
        oneLeak.records[1].leak = 12;
        writeF(dir("F"), {fileF(kNight1), apap, noRecords, oneLeak});
        QCOMPARE(m_import->import(dir()), 4);
        QCOMPARE(rows("SELECT loader_name, serial_number, model FROM machines"),
                 QStringLiteral("YuwellLoader|%1|%1").arg(QString::fromLatin1(kSerialF)));

        const qint64 cpap = idOf(kNight1);
        QCOMPARE(setting(cpap, ch::PAPMode).toInt(), 1);
        QCOMPARE(setting(cpap, ch::Pressure).toDouble(), 8.5);
        QVERIFY(setting(cpap, ch::PressureMin).isNull());
        const qint64 auto_ = idOf(kNight2);
        QCOMPARE(setting(auto_, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(auto_, ch::PressureMin).toDouble(), 4.0);
        QCOMPARE(setting(auto_, ch::PressureMax).toDouble(), 15.0);
        QVERIFY(setting(auto_, ch::Pressure).isNull());

        const qint64 t0 = auto_ * 1000;
        QCOMPARE(events(kSerialF, auto_, ch::Obstructive), (Events{{t0 + 3 * 60000, 0}, {t0 + 9 * 60000, 0}}));
        QCOMPARE(events(kSerialF, auto_, ch::Hypopnea), (Events{{t0 + 60000, 0}}));
        QCOMPARE(events(kSerialF, auto_, ch::ClearAirway), (Events{{t0 + 2 * 60000, 0}}));
        const Events pressure = events(kSerialF, auto_, ch::Pressure);
        QCOMPARE(pressure.size(), 10);
        QCOMPARE(pressure.first().second, 9.5F);
        // No leak in any record: the header's value at start and end.
        QCOMPARE(events(kSerialF, auto_, ch::Leak), (Events{{t0, 3.0F}, {t0 + 3600000, 3.0F}}));
        const qint64 empty = idOf(kNight1.addDays(-1));
        QCOMPARE(events(kSerialF, empty, ch::Leak), (Events{{empty * 1000, 3.0F}, {(empty + 3600) * 1000, 3.0F}}));
        QVERIFY(events(kSerialF, empty, ch::Pressure).isEmpty());
        const qint64 leaky = idOf(kNight1.addDays(-2));
        QCOMPARE(events(kSerialF, leaky, ch::Leak),
                 (Events{{leaky * 1000, 0}, {leaky * 1000 + 60000, 12.0F}, {leaky * 1000 + 120000, 0}}));

        reimportAddsNothing(dir());
    }

    // Files that are not sessions, a bad terminator, short records, and a first file of another
    // device: warnings name the file and the rest imports.
    void formatFBadFiles()
    {
        DataFileF noTerminator = fileF(kNight1);
        noTerminator.terminator = 0;
        DataFileF shortRecords = fileF(kNight2);
        shortRecords.promised = 3;
        DataFileF negative = fileF(kNight2.addDays(1));
        negative.promised = -5;
        QVERIFY(writeFile(dir("F/A000.bys"), QByteArray(60, 'x')));
        writeF(dir("F"), {noTerminator, shortRecords});
        QVERIFY(writeFile(dir("F/S003.bys"), dataFileF(negative).left(51).replace(46, 2, "\xfb\xff")));
        QVERIFY(writeFile(dir("F/empty.bys"), QByteArray()));
        QVERIFY(writeFile(dir("F/SUMMER.BYS"), dataFileF(fileF(kNight1.addDays(9)))));
        LogCapture log;
        QCOMPARE(m_import->import(dir()), 1);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), 1);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE session_id = %1").arg(idOf(kNight1))), 1);
        const QString problems = log.problems().join('\n');
        QVERIFY2(problems.contains("Yuwell Session Header missing 0xf9 terminator " + dir("F/S001.bys")), qPrintable(problems));
        QVERIFY(problems.contains("Yuwell Session Record Short " + dir("F/S002.bys")));
        QVERIFY(problems.contains("Yuwell Session Record Short " + dir("F/S003.bys")));
        QVERIFY(problems.contains("no valid start or end time in " + dir("F/A000.bys")));
        QVERIFY(problems.contains("terminator " + dir("F/A000.bys")));
        QVERIFY2(log.problems().size() == 5, qPrintable(problems));
    }

    // Settings as the device was set, in each layout with a ramp (its start below the set
    // pressure) and without: the set pressure, APAP minimum and maximum and the ramp; the
    // recorded pressures stay as they are. Layouts A and C hold no set CPAP pressure: it is where
    // the minutes settle after the ramp, where the ramp ends when the session ends with it, and
    // none when the session ended before its ramp did. An automatic ramp files its start and no
    // length. A YH690 (layout D, mode 10) keeps its pressures from the minutes.
    void settingsAsSet_data()
    {
        QTest::addColumn<QChar>("layout");
        QTest::addColumn<int>("mode");        // the file's mode byte
        QTest::addColumn<int>("rampMinutes");
        QTest::addColumn<int>("rampStart");   // tenths, as the bytes
        QTest::addColumn<int>("setPressure"); // in the file where a byte holds it
        QTest::addColumn<int>("minPressure");
        QTest::addColumn<int>("maxPressure");
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<int>("papMode");
        QTest::addColumn<QVariant>("pressure");
        QTest::addColumn<QVariant>("pressureMin");
        QTest::addColumn<QVariant>("pressureMax");
        QTest::addColumn<QVariant>("rampPressure");
        QTest::addColumn<QVariant>("rampTime");

        // A ramp from start climbing a tenth a minute, then the minutes after it.
        auto ramp = [](int start, int minutes, const QList<int> &after) {
            QList<int> out;
            for (int k = 0; k < minutes; ++k)
                out.append(start + k);
            return out + after;
        };
        const QList<int> apap{50, 65, 90, 120, 70};
        const QVariant none;
        QTest::newRow("A CPAP, ramp") << QChar('A') << 0 << 10 << 40 << 0 << 50 << 150
                                      << ramp(40, 10, {80, 80, 80, 80, 80}) << 1 << QVariant(8.0) << none << none
                                      << QVariant(4.0) << QVariant(10);
        QTest::newRow("A CPAP, no ramp") << QChar('A') << 0 << 0 << 40 << 0 << 50 << 150 << QList<int>{90, 90, 90} << 1
                                         << QVariant(9.0) << none << none << none << QVariant(0);
        QTest::newRow("A CPAP, a stray minute")
            << QChar('A') << 0 << 2 << 60 << 0 << 50 << 150 << QList<int>{60, 61, 100, 100, 95, 100} << 1
            << QVariant(10.0) << none << none << QVariant(6.0) << QVariant(2);
        QTest::newRow("A CPAP, ended in its ramp") << QChar('A') << 0 << 10 << 40 << 0 << 50 << 150 << ramp(40, 5, {})
                                                   << 1 << none << none << none << QVariant(4.0) << QVariant(10);
        QTest::newRow("A CPAP, ends with its ramp")
            << QChar('A') << 0 << 10 << 40 << 0 << 50 << 150 << rampClimb(40, 79, 10) << 1 << QVariant(8.0) << none
            << none << QVariant(4.0) << QVariant(10);
        QTest::newRow("A APAP, ramp") << QChar('A') << 1 << 10 << 40 << 0 << 50 << 150 << ramp(40, 10, apap) << 2
                                      << none << QVariant(5.0) << QVariant(15.0) << QVariant(4.0) << QVariant(10);
        QTest::newRow("B CPAP, ramp") << QChar('B') << 0 << 15 << 70 << 125 << 50 << 150
                                      << ramp(70, 15, {125, 125, 125}) << 1 << QVariant(12.5) << none << none
                                      << QVariant(7.0) << QVariant(15);
        QTest::newRow("B CPAP, no ramp") << QChar('B') << 0 << 0 << 40 << 100 << 50 << 150 << QList<int>{100, 100, 100}
                                         << 1 << QVariant(10.0) << none << none << none << QVariant(0);
        QTest::newRow("B APAP, ramp") << QChar('B') << 1 << 10 << 40 << 100 << 50 << 150 << ramp(40, 10, apap) << 2
                                      << none << QVariant(5.0) << QVariant(15.0) << QVariant(4.0) << QVariant(10);
        QTest::newRow("C CPAP, ramp") << QChar('C') << 0 << 15 << 60 << 0 << 0 << 0 << ramp(60, 15, {150, 150, 150})
                                      << 1 << QVariant(15.0) << none << none << QVariant(6.0) << QVariant(15);
        QTest::newRow("C CPAP, no ramp") << QChar('C') << 0 << 0 << 60 << 0 << 0 << 0 << QList<int>{110, 110, 110} << 1
                                         << QVariant(11.0) << none << none << none << QVariant(0);
        // YH830 sessions that last exactly their ramp, climbing 6.5 to 14.9 or 15.0.
        QTest::newRow("C CPAP, ends with its ramp at 14.9")
            << QChar('C') << 0 << 15 << 65 << 0 << 0 << 0 << rampClimb(65, 149, 15) << 1 << QVariant(15.0) << none
            << none << QVariant(6.5) << QVariant(15);
        QTest::newRow("C CPAP, ends with its ramp at 15.0")
            << QChar('C') << 0 << 15 << 65 << 0 << 0 << 0 << rampClimb(65, 150, 15) << 1 << QVariant(15.0) << none
            << none << QVariant(6.5) << QVariant(15);
        QTest::newRow("D CPAP, ramp") << QChar('D') << 0 << 10 << 40 << 110 << 50 << 150
                                      << ramp(40, 10, {110, 110, 110}) << 1 << QVariant(11.0) << none << none
                                      << QVariant(4.0) << QVariant(10);
        QTest::newRow("D CPAP, no ramp") << QChar('D') << 0 << 0 << 40 << 110 << 50 << 150 << QList<int>{110, 110, 110}
                                         << 1 << QVariant(11.0) << none << none << none << QVariant(0);
        QTest::newRow("D APAP, ramp") << QChar('D') << 1 << 10 << 40 << 110 << 60 << 120
                                      << ramp(40, 10, {60, 65, 90, 120, 70}) << 2 << none << QVariant(6.0)
                                      << QVariant(12.0) << QVariant(4.0) << QVariant(10);
        QTest::newRow("D CPAP, an hour's ramp")
            << QChar('D') << 0 << 60 << 40 << 110 << 50 << 150 << QList<int>{40, 41, 42} << 1 << QVariant(11.0) << none
            << none << QVariant(4.0) << QVariant(60);
        // A YH680's APAP session: byte 76 is 165, its automatic ramp, which leaves 7.0 within minutes.
        QTest::newRow("D APAP, automatic ramp") << QChar('D') << 1 << 165 << 70 << 110 << 100 << 150
                                                << QList<int>{70, 70, 70, 70, 72, 82, 92, 100, 100, 104} << 2 << none
                                                << QVariant(10.0) << QVariant(15.0) << QVariant(7.0) << none;
        QTest::newRow("D YH690") << QChar('D') << 10 << 10 << 20 << 55 << 25 << 60 << QList<int>{45, 60, 90, 70} << 2
                                 << none << QVariant(4.5) << QVariant(9.0) << none << none;
    }
    void settingsAsSet()
    {
        QFETCH(QChar, layout);
        QFETCH(int, mode);
        QFETCH(int, rampMinutes);
        QFETCH(int, rampStart);
        QFETCH(int, setPressure);
        QFETCH(int, minPressure);
        QFETCH(int, maxPressure);
        QFETCH(QList<int>, samples);
        QFETCH(int, papMode);
        QFETCH(QVariant, pressure);
        QFETCH(QVariant, pressureMin);
        QFETCH(QVariant, pressureMax);
        QFETCH(QVariant, rampPressure);
        QFETCH(QVariant, rampTime);

        const QByteArray serial = "YH60240101000006";
        const QDateTime end = kNight1.addSecs(samples.size() * 60);
        // The layout's minute records, one per sample, each like minute but for its pressure.
        auto records = [&samples](auto minute) {
            QList<decltype(minute)> out;
            for (int p : samples) {
                minute.pressure = quint8(p);
                out.append(minute);
            }
            return out;
        };
        if (layout == 'A') {
            DataFileF f = fileF(kNight1);
            f.serial = serial;
            f.mode = quint8(mode);
            f.rampMinutes = quint8(rampMinutes);
            f.pressure = quint8(rampStart);
            f.minPressure = quint8(minPressure);
            f.maxPressure = quint8(maxPressure);
            f.records = records(MinuteF());
            QVERIFY(writeFile(dir("RunLog.bys"), "log"));
            QVERIFY(writeFile(dir(QString::fromLatin1(serial) + "/A1.BYS"), dataFileF(f)));
        } else if (layout == 'B') {
            EntryB e;
            e.start = kNight1;
            e.end = end;
            e.mode = quint8(mode);
            e.rampMinutes = quint8(rampMinutes);
            e.rampStart = quint8(rampStart);
            e.setPressure = quint8(setPressure);
            e.minPressure = quint8(minPressure);
            e.maxPressure = quint8(maxPressure);
            e.minutes = quint16(samples.size());
            QVERIFY(writeFile(dir("YHSD-NEW.BYS"), fileB(serial, {e}, {{0, blockB(records(MinuteB()))}})));
        } else if (layout == 'C') {
            MinuteC minute;
            minute.mode = quint8(mode);
            minute.rampStart = quint8(rampStart);
            minute.rampMinutes = quint8(rampMinutes);
            QVERIFY(writeFile(dir(QString::fromLatin1(serial) + "/c1.bys"),
                              sessionFileC(kNight1, end, serial, records(minute))));
        } else {
            SettingsD settings;
            settings.rampStart = quint8(rampStart);
            settings.setPressure = quint8(setPressure);
            settings.minPressure = quint8(minPressure);
            settings.maxPressure = quint8(maxPressure);
            settings.rampMinutes = quint8(rampMinutes);
            QVERIFY(writeFile(dir("RunLog.bys"), "log"));
            QVERIFY(writeFile(dir("s1/01s.bys"), summaryD(kNight1, end, serial, quint8(mode), settings)));
            QVERIFY(writeFile(dir("s1/01m.bys"), minuteFileD(records(MinuteD()))));
        }
        QCOMPARE(m_import->import(dir()), 1);

        const qint64 id = idOf(kNight1);
        QCOMPARE(setting(id, ch::PAPMode).toInt(), papMode);
        const QList<QPair<ChannelID, QVariant>> expected{{ch::Pressure, pressure},
                                                         {ch::PressureMin, pressureMin},
                                                         {ch::PressureMax, pressureMax},
                                                         {ch::RampPressure, rampPressure}};
        for (const auto &[channel, value] : expected) {
            const QVariant stored = setting(id, channel);
            QVERIFY2(stored.isNull() == value.isNull(), qPrintable(QString::number(channel, 16)));
            if (!value.isNull())
                QCOMPARE(stored.toDouble(), value.toDouble());
        }
        // The YH690's summary is not read: it files no ramp.
        QCOMPARE(setting(id, ch::RampTime).isNull(), rampTime.isNull());
        QCOMPARE(setting(id, ch::RampTime).toInt(), rampTime.toInt());
        Events recorded;
        for (int k = 0; k < samples.size(); ++k)
            recorded.append({(id + k * 60) * 1000, samples.at(k) * 0.1F}); // as the list's gain gives it
        QCOMPARE(events(serial, id, ch::Pressure), recorded);
    }

    // Layout A: a folder per device named after its serial, every file a session; flags and
    // leak only where set; a file whose last record is cut short keeps its whole records.
    void formatAImports()
    {
        QList<MinuteF> records(12);
        records[3].obstructive = records[4].obstructive = true;
        records[5].hypopnea = true;
        records[6].clearAirway = true;
        records[7].leak = 25;
        DataFileF apap = fileF(kNight2, records);
        apap.mode = 1;
        DataFileF cut = fileF(kNight1.addDays(-1), records);
        QVERIFY(writeFile(dir("RunLog.bys"), "log"));
        const QString device = dir(QString::fromLatin1(kSerialF));
        QVERIFY(writeFile(device + "/A1.BYS", dataFileF(fileF(kNight1, records))));
        QVERIFY(writeFile(device + "/A2.BYS", dataFileF(apap)));
        QVERIFY(writeFile(device + "/A3.BYS", dataFileF(cut).chopped(5)));
        LogCapture log;
        QCOMPARE(m_import->import(dir()), 3);
        QCOMPARE(log.problems(), QStringList{"YuwellFormatA::readSessionFile: Yuwell Session Record Short " + device + "/A3.BYS"});
        QCOMPARE(rows("SELECT loader_name, serial_number, model FROM machines"),
                 QStringLiteral("YuwellLoader|%1|%1").arg(QString::fromLatin1(kSerialF)));
        const qint64 id = idOf(kNight2);
        const qint64 t0 = id * 1000;
        QCOMPARE(setting(id, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(id, ch::PressureMin).toDouble(), 4.0);
        QCOMPARE(setting(id, ch::PressureMax).toDouble(), 15.0);
        // Where the minutes settle: the header's 8.5 is the ramp's start.
        QCOMPARE(setting(idOf(kNight1), ch::Pressure).toDouble(), 8.0);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM session_settings WHERE channel_id = 0"), 0);
        QCOMPARE(events(kSerialF, id, ch::Obstructive), (Events{{t0 + 3 * 60000, 0}, {t0 + 4 * 60000, 0}}));
        QCOMPARE(events(kSerialF, id, ch::Hypopnea), (Events{{t0 + 5 * 60000, 0}}));
        QCOMPARE(events(kSerialF, id, ch::ClearAirway), (Events{{t0 + 6 * 60000, 0}}));
        QCOMPARE(events(kSerialF, id, ch::LeakTotal), (Events{{t0 + 7 * 60000, 25.0F}}));
        QCOMPARE(events(kSerialF, id, ch::Pressure).size(), 12);
        QCOMPARE(events(kSerialF, idOf(kNight1.addDays(-1)), ch::Pressure).size(), 11);

        reimportAddsNothing(dir());
    }

    // Device folders of layout A. A short first file hides the folder from the card's layout, but
    // it is still read as a device folder of its own. A folder whose name is not its files'
    // serial is that serial's folder all the same: the files name the device.
    void formatAFolders_data()
    {
        QTest::addColumn<int>("records");
        QTest::newRow("short first file") << 2;
        QTest::newRow("long first file") << 12;
    }
    void formatAFolders()
    {
        QFETCH(int, records);
        QVERIFY(writeFile(dir("RunLog.bys"), "log"));
        QVERIFY(writeFile(dir("YH1/a.bys"), dataFileF(fileF(kNight1, QList<MinuteF>(records)))));
        QVERIFY(YuwellLoader().Detect(dir()));
        LogCapture log;
        QCOMPARE(m_import->import(dir()), 1);
        QCOMPARE(rows("SELECT serial_number FROM machines"), QString::fromLatin1(kSerialF));
        QCOMPARE(events(kSerialF, idOf(kNight1), ch::Pressure).size(), records);
        QCOMPARE(log.problems(), QStringList());
    }

    // Layout C: the first minute's mode gives the settings; values by each minute's own mode; a
    // file without minutes has no mode; a cut last record keeps the records before it.
    void formatCModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVariant>("papMode");
        QTest::addColumn<int>("pressures"); // Pressure events
        QTest::addColumn<int>("bilevel");   // IPAP events
        QTest::newRow("CPAP") << 0 << QVariant(1) << 3 << 0;
        QTest::newRow("fixed bilevel") << 2 << QVariant(3) << 0 << 3;
        QTest::newRow("AVAPS") << 4 << QVariant(8) << 0 << 3;
        QTest::newRow("auto bilevel") << 5 << QVariant(5) << 0 << 3;
        QTest::newRow("APAP") << 6 << QVariant(2) << 3 << 0;
        QTest::newRow("other") << 9 << QVariant(0) << 0 << 0;
        QTest::newRow("no minutes") << -1 << QVariant() << 0 << 0;
    }
    void formatCModes()
    {
        QFETCH(int, mode);
        QFETCH(QVariant, papMode);
        QFETCH(int, pressures);
        QFETCH(int, bilevel);
        QList<MinuteC> minutes(mode < 0 ? 0 : 3);
        for (MinuteC &m : minutes)
            m.mode = quint8(mode);
        if (!minutes.isEmpty()) {
            minutes[1].obstructive = minutes[2].obstructive = true;
            minutes[2].leak = 40;
        }
        const QString device = dir(QString::fromLatin1(kSerialE));
        QVERIFY(writeFile(device + "/c1.bys", sessionFileC(kNight1, kNight1.addSecs(3600), kSerialE, minutes)
                                                  + QByteArray(160, '\0')));
        QVERIFY(writeFile(device + "/c2.bys", sessionFileC(kNight2, kNight2.addSecs(3600), kSerialE, minutes,
                                                           minutes.size() + 1)));
        LogCapture log;
        QCOMPARE(m_import->import(dir()), 2);
        QCOMPARE(log.problems().size(), 1);
        const qint64 id = idOf(kNight1);
        const qint64 t0 = id * 1000;
        QCOMPARE(setting(id, ch::PAPMode).isNull(), papMode.isNull());
        QCOMPARE(setting(id, ch::PAPMode).toInt(), papMode.toInt());
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM session_settings WHERE channel_id = 0"), 0);
        if (mode == 0) // where the minutes settle, not the ramp's start
            QCOMPARE(setting(id, ch::Pressure).toDouble(), 9.0);
        if (mode == 6) {
            QCOMPARE(setting(id, ch::PressureMin).toDouble(), 9.0);
            // The file holds no maximum pressure.
            QVERIFY(setting(id, ch::PressureMax).isNull());
        }
        if (bilevel) {
            QCOMPARE(setting(id, ch::IPAP).toDouble(), 14.0);
            QCOMPARE(setting(id, ch::EPAP).toDouble(), 6.0);
        }
        QCOMPARE(events(kSerialE, id, ch::Pressure).size(), pressures);
        QCOMPARE(events(kSerialE, id, ch::IPAP).size(), bilevel);
        QCOMPARE(events(kSerialE, id, ch::EPAP).size(), bilevel);
        QCOMPARE(events(kSerialE, id, ch::TidalVolume).size(), int(minutes.size()));
        QCOMPARE(events(kSerialE, idOf(kNight2), ch::TidalVolume).size(), int(minutes.size()));
        if (!minutes.isEmpty()) {
            QCOMPARE(events(kSerialE, id, ch::Obstructive), (Events{{t0 + 60000, 0}, {t0 + 120000, 0}}));
            QCOMPARE(events(kSerialE, id, ch::LeakTotal), (Events{{t0 + 120000, 4.0F}}));
            QCOMPARE(events(kSerialE, id, ch::RespRate).value(0).second, 15.0F);
        }
    }

    // A layout C device folder given itself reads as its device; one of another device's text
    // in a folder beside it is a second machine.
    void formatCDeviceFolder()
    {
        const QString device = dir("copy");
        QVERIFY(writeFile(device + "/c1.bys", sessionFileC(kNight1, kNight1.addSecs(3600), kSerialE, QList<MinuteC>(3))));
        QVERIFY(writeFile(device + "/c2.bys", sessionFileC(kNight2, kNight2.addSecs(3600), kSerialE, QList<MinuteC>(2))));
        QVERIFY(YuwellLoader().Detect(device));
        QCOMPARE(m_import->import(device), 2);
        QCOMPARE(rows("SELECT serial_number FROM machines"), QString::fromLatin1(kSerialE));
        QCOMPARE(events(kSerialE, idOf(kNight2), ch::TidalVolume).size(), 2);
        QVERIFY(writeFile(dir("other/c1.bys"), sessionFileC(kNight1, kNight1.addSecs(60), kSerialF, QList<MinuteC>(1))));
        QCOMPARE(m_import->import(dir()), 1);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM machines WHERE loader_name = 'YuwellLoader'"), 2);
    }

    // A YH830 night whose first session lasts exactly its ramp (6.5 climbing to 14.9) and whose
    // second, after midnight, settles at 15.0: the first, whose settings the Daily page shows,
    // holds 15.0 too, and so does the night.
    void formatCNightStartsWithRampOnly()
    {
        const bool zoneSet = qEnvironmentVariableIsSet("TZ");
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const auto restore = qScopeGuard([&] {
            if (zoneSet)
                qputenv("TZ", zone);
            else
                qunsetenv("TZ");
            tzset();
        });
        QList<MinuteC> ramp;
        for (int p : rampClimb(65, 149, 15)) {
            ramp.append(MinuteC());
            ramp.last().rampStart = 65;
            ramp.last().rampMinutes = 15;
            ramp.last().pressure = quint8(p);
        }
        QList<MinuteC> settled = ramp;
        for (int k = 0; k < 30; ++k) {
            settled.append(ramp.first());
            settled.last().pressure = 150;
        }
        const QDateTime first(QDate(2025, 12, 26), QTime(23, 40));
        const QDateTime second = first.addSecs(3600);
        const QString device = dir(QString::fromLatin1(kSerialE));
        QVERIFY(writeFile(device + "/c1.bys", sessionFileC(first, first.addSecs(ramp.size() * 60), kSerialE, ramp)));
        QVERIFY(writeFile(device + "/c2.bys",
                          sessionFileC(second, second.addSecs(settled.size() * 60), kSerialE, settled)));
        QCOMPARE(m_import->import(dir()), 2);

        QVERIFY(m_import->reopen());
        Day *day = m_import->profile()->GetDay(first.date(), MT_CPAP);
        QVERIFY(day);
        QCOMPARE(day->sessionCount(), 2);
        Session *opening = day->firstSession(MT_CPAP);
        QVERIFY(opening);
        QCOMPARE(qint64(opening->session()), idOf(first));
        QCOMPARE(opening->settings().value(ch::Pressure).toDouble(), 15.0);
        QCOMPARE(opening->settings().value(ch::RampTime).toInt(), 15);
        QCOMPARE(day->getPressureSettings(), QStringLiteral("Fixed 15.0 (cmH2O)"));
    }

    // Layout B, current index: minute records of a block and a block without its marker; SpO2 0
    // is no reading and leaves a gap.
    void formatBImports()
    {
        const QByteArray serial = "YH50240101000005";
        EntryB cpap;
        cpap.start = kNight1;
        cpap.end = kNight1.addSecs(3600);
        cpap.minutes = 4;
        cpap.blockOffset = 100;
        EntryB apap = cpap;
        apap.start = kNight2;
        apap.end = kNight2.addSecs(3600);
        apap.mode = 1;
        apap.blockOffset = 200;
        QList<MinuteB> minutes(4);
        minutes[0].obstructive = true;
        minutes[1] = {85, 0, false, true, 249, false, 20};
        minutes[2] = {90, 97, false, false, 61, true, 0};
        minutes[3] = {95, 96, false, false, 60, false, 249};
        QVERIFY(writeFile(dir("YHSD-NEW.BYS"),
                          fileB(serial, {cpap, apap}, {{100, blockB(minutes)}, {200, blockB(minutes).mid(1)}})));
        QVERIFY(YuwellLoader().Detect(dir()));
        QCOMPARE(m_import->import(dir()), 2);
        QCOMPARE(rows("SELECT loader_name, serial_number, model FROM machines"),
                 QStringLiteral("YuwellLoader|%1|%1").arg(QString::fromLatin1(serial)));

        const qint64 id = idOf(kNight1);
        const qint64 t0 = id * 1000;
        QCOMPARE(setting(id, ch::PAPMode).toInt(), 1);
        QCOMPARE(setting(id, ch::Pressure).toDouble(), 10.0);
        QCOMPARE(events(serial, id, ch::Pressure),
                 (Events{{t0, 8.0F}, {t0 + 60000, 8.5F}, {t0 + 120000, 9.0F}, {t0 + 180000, 9.5F}}));
        QCOMPARE(events(serial, id, ch::SPO2), (Events{{t0, 95}, {t0 + 120000, 97}, {t0 + 180000, 96}}));
        QCOMPARE(events(serial, id, ch::Pulse), (Events{{t0, 60}, {t0 + 120000, 61}, {t0 + 180000, 60}}));
        QCOMPARE(events(serial, id, ch::LeakTotal), (Events{{t0 + 60000, 20}}));
        QCOMPARE(events(serial, id, ch::Obstructive), (Events{{t0, 0}}));
        QCOMPARE(events(serial, id, ch::Hypopnea), (Events{{t0 + 60000, 0}}));
        QCOMPARE(events(serial, id, ch::ClearAirway), (Events{{t0 + 120000, 0}}));

        const qint64 noMarker = idOf(kNight2);
        QCOMPARE(setting(noMarker, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(noMarker, ch::PressureMin).toDouble(), 4.0);
        QCOMPARE(setting(noMarker, ch::PressureMax).toDouble(), 15.0);
        QVERIFY(events(serial, noMarker, ch::Pressure).isEmpty());
        QVERIFY(events(serial, noMarker, ch::LeakTotal).isEmpty());
        reimportAddsNothing(dir());
    }

    // Layout B's ring as the devices write it: a 190-minute block from 0xFE7E reaches the
    // trailer inside its 55th record and goes on at 0x7600, its 0xFA at 0x79B6 and the next
    // block from 0x79B7. Every record reads back exactly; a block whose 0xFA is missing is named
    // with its entry, and what it holds is kept.
    void formatBRingEnd_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("closed") << true;
        QTest::newRow("0xFA missing") << false;
    }
    void formatBRingEnd()
    {
        QFETCH(bool, closed);
        const QByteArray serial = "YH58000000000001";
        QList<MinuteB> minutes(190);
        for (int k = 0; k < 190; ++k)
            minutes[k] = {quint8(40 + k % 150), quint8(81 + k % 19), k % 7 == 1, k % 11 == 2,
                          quint8(50 + k % 90), k % 13 == 3, quint8(1 + k % 240)};
        EntryB wrapped;
        wrapped.start = kNight1;
        wrapped.minutes = 190;
        wrapped.blockOffset = quint16(0xFE7E - kRingStartB);
        EntryB next;
        next.start = kNight2;
        next.minutes = 2;
        next.blockOffset = quint16(0x79B7 - kRingStartB);
        QByteArray block = blockB(minutes);
        QCOMPARE(0xFE7E + 1 + 54 * 7 + 2, kRingEndB); // the 55th record is split after 2 bytes
        if (!closed)
            block.back() = '\0';
        const QList<MinuteB> nextMinutes{{70, 96, true, false, 64, false, 12}, {75, 97, false, true, 65, true, 13}};
        const QByteArray file = fileB(serial, {wrapped, next}, {{wrapped.blockOffset, block},
                                                              {next.blockOffset, blockB(nextMinutes)}});
        QCOMPARE(quint8(file.at(0x79B6)), quint8(closed ? 0xFA : 0));
        QCOMPARE(quint8(file.at(0x79B7)), quint8(0xF9));
        QVERIFY(writeFile(dir("YHSD-NEW.BYS"), file));

        LogCapture log;
        QCOMPARE(m_import->import(dir()), 2);
        const qint64 t0 = idOf(kNight1) * 1000;
        QList<QPair<qint64, int>> pressure; // in tenths
        Events spo2, pulse, leak, obstructive, hypopnea, clearAirway;
        for (int k = 0; k < 190; ++k) {
            const qint64 t = t0 + k * 60000;
            const MinuteB &m = minutes.at(k);
            pressure.append({t, m.pressure});
            spo2.append({t, m.spo2});
            pulse.append({t, m.pulse});
            leak.append({t, m.leak});
            if (m.obstructive)
                obstructive.append({t, 0});
            if (m.hypopnea)
                hypopnea.append({t, 0});
            if (m.clearAirway)
                clearAirway.append({t, 0});
        }
        QList<QPair<qint64, int>> read;
        for (const auto &[t, value] : events(serial, idOf(kNight1), ch::Pressure))
            read.append({t, qRound(value * 10)});
        QCOMPARE(read, pressure);
        QCOMPARE(events(serial, idOf(kNight1), ch::SPO2), spo2);
        QCOMPARE(events(serial, idOf(kNight1), ch::Pulse), pulse);
        QCOMPARE(events(serial, idOf(kNight1), ch::LeakTotal), leak);
        QCOMPARE(events(serial, idOf(kNight1), ch::Obstructive), obstructive);
        QCOMPARE(events(serial, idOf(kNight1), ch::Hypopnea), hypopnea);
        QCOMPARE(events(serial, idOf(kNight1), ch::ClearAirway), clearAirway);
        const qint64 t1 = idOf(kNight2) * 1000;
        QCOMPARE(events(serial, idOf(kNight2), ch::Pressure), (Events{{t1, 7.0F}, {t1 + 60000, 7.5F}}));
        QCOMPARE(events(serial, idOf(kNight2), ch::LeakTotal), (Events{{t1, 12}, {t1 + 60000, 13}}));
        QCOMPARE(events(serial, idOf(kNight2), ch::Obstructive), (Events{{t1, 0}}));
        QCOMPARE(events(serial, idOf(kNight2), ch::ClearAirway), (Events{{t1 + 60000, 0}}));

        const QStringList problems = log.problems();
        QCOMPARE(problems.size(), closed ? 0 : 1);
        QCOMPARE(m_import->skippedFiles().size(), closed ? 0 : 1);
        if (!closed) {
            QVERIFY2(problems.first().contains("index entry 0") && problems.first().contains("0xFA")
                         && problems.first().contains(dir("YHSD-NEW.BYS")),
                     qPrintable(problems.first()));
            QCOMPARE(m_import->skippedFiles().first().path, dir("YHSD-NEW.BYS"));
            QCOMPARE(m_import->skippedFiles().first().night, kNight1.date());
        }
    }

    // Layout B's ring overwrites the oldest blocks with new nights while the index still lists
    // them: a night stored before keeps its records, and the new night is read.
    void formatBOverwrittenBlock()
    {
        const QByteArray serial = "YH58000000000001";
        QVERIFY(writeFile(dir("YHSD-NEW.BYS"), ringB(serial, false)));
        QCOMPARE(m_import->import(dir()), 2);
        // Newer blocks have written over the oldest block's start.
        QVERIFY(writeFile(dir("YHSD-NEW.BYS"), ringB(serial, true)));
        QVERIFY(m_import->reopen());
        LogCapture log;
        QCOMPARE(m_import->import(dir()), 1);
        QCOMPARE(log.problems(), QStringList());
        QCOMPARE(m_import->skippedFiles().size(), 0);
        QCOMPARE(events(serial, idOf(kNight1), ch::Pressure).size(), 5);
        QCOMPARE(events(serial, idOf(kNight2.addDays(1)), ch::Pressure).size(), 5);
    }

    // A minute's event byte is its number of events, in every layout that keeps minutes: the
    // events lie apart within their minute.
    void minuteEventsAsCounted_data()
    {
        QTest::addColumn<QChar>("layout");
        QTest::newRow("A") << QChar('A');
        QTest::newRow("B") << QChar('B');
        QTest::newRow("C") << QChar('C');
        QTest::newRow("D") << QChar('D');
    }
    void minuteEventsAsCounted()
    {
        QFETCH(QChar, layout);
        const QByteArray serial = "YH55000000000007";
        // Obstructive, hypopnea and clear-airway bytes of four minutes.
        const QList<std::array<quint8, 3>> bytes{{2, 0, 0}, {0, 1, 3}, {0, 0, 0}, {1, 2, 0}};
        auto records = [&bytes](auto minute) {
            QList<decltype(minute)> out;
            for (const auto &b : bytes) {
                minute.obstructive = b[0];
                minute.hypopnea = b[1];
                minute.clearAirway = b[2];
                out.append(minute);
            }
            return out;
        };
        const QDateTime end = kNight1.addSecs(bytes.size() * 60);
        if (layout == 'A') {
            DataFileF f = fileF(kNight1);
            f.end = end;
            f.serial = serial;
            f.records = records(MinuteF());
            QVERIFY(writeFile(dir("RunLog.bys"), "log"));
            QVERIFY(writeFile(dir(QString::fromLatin1(serial) + "/A1.BYS"), dataFileF(f)));
        } else if (layout == 'B') {
            const EntryB e = entryB(kNight1, int(bytes.size()), 0, 3, 3);
            QVERIFY(writeFile(dir("YHSD-NEW.BYS"), fileB(serial, {e}, {{0, blockB(records(MinuteB()))}})));
        } else if (layout == 'C') {
            QVERIFY(writeFile(dir(QString::fromLatin1(serial) + "/c1.bys"),
                              sessionFileC(kNight1, end, serial, records(MinuteC()))));
        } else {
            QVERIFY(writeFile(dir("RunLog.bys"), "log"));
            QVERIFY(writeFile(dir("s1/01s.bys"), summaryD(kNight1, end, serial)));
            QVERIFY(writeFile(dir("s1/01m.bys"), minuteFileD(records(MinuteD()))));
        }
        QCOMPARE(m_import->import(dir()), 1);

        const qint64 id = idOf(kNight1);
        const qint64 t0 = id * 1000;
        QCOMPARE(events(serial, id, ch::Obstructive), (Events{{t0, 0}, {t0 + 30000, 0}, {t0 + 180000, 0}}));
        QCOMPARE(events(serial, id, ch::Hypopnea),
                 (Events{{t0 + 60000, 0}, {t0 + 180000, 0}, {t0 + 210000, 0}}));
        QCOMPARE(events(serial, id, ch::ClearAirway), (Events{{t0 + 60000, 0}, {t0 + 80000, 0}, {t0 + 100000, 0}}));
        // The night's figures count every one: 9 events in 4 minutes.
        QCOMPARE(rows("SELECT obstructive_count, hypopnea_count, clear_airway_count, printf('%.1f', ahi) FROM "
                      "daily_summaries"),
                 QStringLiteral("3|3|3|135.0"));
    }

    // Layout B's ring as devices leave it: the blocks of the oldest sessions written over by
    // newer ones, their index entries still there. Such a session keeps the events its entry
    // counted (byte 20 obstructive apneas, byte 21 hypopneas) as counts without times; one whose
    // minutes are there counts them, as its entry does too.
    void formatBOverwrittenSessionsKeepTheirCounts()
    {
        const QByteArray serial = "YH36000000000003";
        // 13 Feb 2021 00:01, 420 minutes, counted by the device as 14 and 6: AHI 2.86.
        const EntryB oldest = entryB(QDateTime(QDate(2021, 2, 13), QTime(0, 1)), 420, 50, 14, 6);
        const EntryB older = entryB(QDateTime(QDate(2021, 2, 13), QTime(23, 0)), 60, 3000, 3, 1);
        // Ten minutes still there, holding 2 in places: the entry counts the bytes' sums.
        const EntryB kept = entryB(QDateTime(QDate(2021, 2, 14), QTime(22, 0)), 10, 4000, 3, 2);
        QList<MinuteB> keptMinutes(10);
        keptMinutes[0].obstructive = 2;
        keptMinutes[3].obstructive = 1;
        keptMinutes[5].hypopnea = 2;
        keptMinutes[7].clearAirway = 2;
        // The newest block, from the ring's start, covers where both oldest blocks began.
        const EntryB newest = entryB(QDateTime(QDate(2021, 2, 15), QTime(22, 0)), 500, 0);
        const QByteArray newestBlock = blockB(QList<MinuteB>(500));
        QVERIFY(newestBlock.size() > 3000);
        QVERIFY(writeFile(dir("YHSD-NEW.BYS"), fileB(serial, {oldest, older, kept, newest},
                                                     {{4000, blockB(keptMinutes)}, {0, newestBlock}})));

        QCOMPARE(m_import->import(dir()), 4);
        const QString sessions = QStringLiteral("%1|1\n%2|1\n%3|0\n%4|0")
                                     .arg(oldest.start.toSecsSinceEpoch())
                                     .arg(older.start.toSecsSinceEpoch())
                                     .arg(kept.start.toSecsSinceEpoch())
                                     .arg(newest.start.toSecsSinceEpoch());
        QCOMPARE(rows("SELECT session_id, summary_only FROM sessions ORDER BY session_id"), sessions);
        const QString figures = QStringLiteral("2021-02-12|14|6|0|2.86\n"
                                               "2021-02-13|3|1|0|4.00\n"
                                               "2021-02-14|3|2|2|42.00\n"
                                               "2021-02-15|0|0|0|0.00");
        const QString sql = QStringLiteral("SELECT date, obstructive_count, hypopnea_count, clear_airway_count, "
                                           "printf('%.2f', ahi) FROM daily_summaries ORDER BY date");
        QCOMPARE(rows(sql), figures);
        QCOMPARE(events(serial, kept.start.toSecsSinceEpoch(), ch::Obstructive).size(), 3);

        // The counts are the sessions' own: the days computed again from what is stored agree.
        QVERIFY(m_import->db().exec("DELETE FROM daily_summaries"));
        QVERIFY(m_import->reopen());
        QCOMPARE(rows(sql), figures);
        reimportAddsNothing(dir());
    }

    void rebuildKeepsWhatTheBackupLost_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("E, a night's folder gone") << QStringLiteral("E");
        QTest::newRow("D, a night's folder gone") << QStringLiteral("D");
        QTest::newRow("B, a night's block written over") << QStringLiteral("B");
    }

    // The backup's copies of every night share their names: what decides is whether the backup
    // still holds a night's bytes. A night it lost keeps its recordings and is named; the others
    // are read again.
    void rebuildKeepsWhatTheBackupLost()
    {
        QFETCH(QString, layout);
        m_import->profile()->session->setBackupCardData(true);
        m_import->profile()->session->setCompressBackupData(false);
        QByteArray serial = kSerialE;
        QString lostFolder; // the backup's copy of night 1's folder
        if (layout == QLatin1String("B")) {
            serial = "YH58000000000001";
            QVERIFY(writeFile(dir("YHSD-NEW.BYS"), ringB(serial, false)));
            QCOMPARE(m_import->import(dir()), 2);
            // The ring went on: the backup's copy of it no longer holds night 1's block.
            QVERIFY(writeFile(dir("YHSD-NEW.BYS"), ringB(serial, true)));
            QCOMPARE(m_import->import(dir()), 1);
        } else if (layout == QLatin1String("E")) {
            writeE(dir("YW"), kSerialE, {kNight1, kNight2});
            QCOMPARE(m_import->import(dir()), 2);
            lostFolder = kNight1.toString("yyyyMMddhhmm");
        } else {
            serial = "YH40240101000004";
            QVERIFY(writeFile(dir("RunLog.bys"), "log"));
            const QList<QPair<QString, QDateTime>> nights{{"s1", kNight1}, {"s2", kNight2}};
            for (const auto &[name, start] : nights) {
                QVERIFY(writeFile(dir(name + "/01s.bys"), summaryD(start, start.addSecs(3600), serial)));
                QVERIFY(writeFile(dir(name + "/01m.bys"), minuteFileD(QList<MinuteD>(3))));
            }
            QCOMPARE(m_import->import(dir()), 2);
            lostFolder = QStringLiteral("s1");
        }
        const auto samples = [this](const QDateTime &night) {
            return m_import->scalar(QStringLiteral("SELECT COALESCE(SUM(e.count), 0) FROM event_lists e JOIN sessions s "
                                                   "ON s.id = e.session_id WHERE s.session_id = %1")
                                        .arg(idOf(night)));
        };
        const int night1Samples = samples(kNight1);
        QVERIFY(night1Samples > 0);
        const int sessions = m_import->scalar("SELECT COUNT(*) FROM sessions");
        if (!lostFolder.isEmpty()) {
            const QString backup = m_import->machine(QString::fromLatin1(serial))->getBackupPath();
            QDirIterator it(backup, {lostFolder}, QDir::Dirs, QDirIterator::Subdirectories);
            QVERIFY(it.hasNext());
            QVERIFY(QDir(it.next()).removeRecursively());
        }

        QVERIFY(m_import->rebuild(QString::fromLatin1(serial)) >= 0);
        QCOMPARE(m_import->keptNights(), QList<QDate>{kNight1.date()});
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), sessions);
        QCOMPARE(samples(kNight1), night1Samples);
        QVERIFY(samples(kNight2) > 0);
    }

    // Layout B, older index in a device subfolder: only plausible entries become sessions, built
    // from the entry's totals.
    void formatBOlderIndex()
    {
        EntryB good;
        good.start = kNight1;
        good.minutes = 40;
        good.apneas = 3;
        good.hypopneas = 1;
        good.sessionPressure = 80;
        good.sessionLeak = 125;
        EntryB longest = good;
        longest.start = kNight2;
        longest.minutes = 1440;
        QList<EntryB> entries{good, longest};
        EntryB bad = good;
        bad.start = QDateTime::currentDateTime().addDays(1);
        entries.append(bad);
        for (int minutes : {0, 1441}) {
            bad = good;
            bad.start = kNight1.addDays(-entries.size());
            bad.minutes = quint16(minutes);
            entries.append(bad);
        }
        bad = good;
        bad.start = kNight1.addDays(-10);
        bad.minPressure = 90;
        bad.maxPressure = 80;
        entries.append(bad);
        bad.start = kNight1.addDays(-11);
        bad.minPressure = 40;
        bad.rampMinutes = 61;
        entries.append(bad);
        QVERIFY(writeFile(dir("YH1234/YHSD-NEW.BYS"), fileB("OLD DEVICE", entries, {}, 0)));
        QCOMPARE(m_import->import(dir()), 2);
        QCOMPARE(rows("SELECT serial_number FROM machines"), QStringLiteral("YH1234"));
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), 2);

        const qint64 id = idOf(kNight1);
        const qint64 t0 = id * 1000;
        const qint64 end = t0 + 40 * 60000;
        QCOMPARE(events("YH1234", id, ch::Obstructive), (Events{{t0, 0}, {t0 + 600000, 0}, {t0 + 1200000, 0}}));
        QCOMPARE(events("YH1234", id, ch::Hypopnea), (Events{{t0 + 1800000, 0}}));
        QCOMPARE(events("YH1234", id, ch::Leak), (Events{{t0, 12}, {end, 12}}));
        QCOMPARE(events("YH1234", id, ch::Pressure), (Events{{t0, 8.0F}, {end, 8.0F}}));
        QVERIFY(events("YH1234", id, ch::SPO2).isEmpty());
        reimportAddsNothing(dir());
    }

    // Layout B is the file of exactly 65536 bytes.
    void formatBDetect_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("found");
        QTest::newRow("short") << 65535 << false;
        QTest::newRow("exact") << 65536 << true;
        QTest::newRow("long") << 65537 << false;
    }
    void formatBDetect()
    {
        QFETCH(int, size);
        QFETCH(bool, found);
        EntryB e;
        e.start = kNight1;
        QByteArray data = fileB("YH50240101000005", {e});
        data.resize(size);
        QVERIFY(writeFile(dir("YHSD-NEW.BYS"), data));
        QCOMPARE(YuwellLoader().Detect(dir()), found);
    }

    // Layout B as real devices write it: a big-endian count of 300 entries, a 190-minute block
    // passing the ring's end, and minutes without an oximeter (SpO2 127, pulse 0xFF). Where the
    // count and the dated entries disagree, the dated entries are read, with both numbers said.
    void formatBRealCard_data()
    {
        QTest::addColumn<int>("counted");
        QTest::newRow("count matches") << 300;
        QTest::newRow("count below the index") << 46;
        QTest::newRow("count above the index") << 814;
    }
    void formatBRealCard()
    {
        QFETCH(int, counted);
        const QByteArray serial = "YH58000000000001";
        QList<EntryB> entries;
        QList<QPair<int, QByteArray>> blocks;
        // The newest night passes the ring's end; the older ones follow it.
        EntryB longest;
        longest.start = kNight1;
        longest.minutes = 190;
        longest.end = kNight1.addSecs(190 * 60);
        longest.blockOffset = quint16(0xFE7E - kRingStartB);
        QList<MinuteB> minutes(190);
        for (int k = 0; k < 190; ++k) {
            const bool oximeter = k % 2 == 0;
            minutes[k] = {quint8(50 + k % 100), quint8(oximeter ? 95 : 127), false, false,
                          quint8(oximeter ? 60 : 0xFF), false, 20};
        }
        const QByteArray block = blockB(minutes);
        entries.append(longest);
        blocks.append({longest.blockOffset, block});
        int offset = 0x79B7 - kRingStartB; // behind the wrapped tail
        for (int i = 1; i < 300; ++i) {
            EntryB e;
            e.start = kNight1.addDays(-i);
            e.minutes = 2;
            e.end = e.start.addSecs(120);
            e.blockOffset = quint16(offset);
            const QByteArray two = blockB({{80, 127, false, false, 0xFF, false, 20}, {81, 96, true, false, 60, false, 0}});
            blocks.append({offset, two});
            offset += two.size();
            entries.append(e);
        }
        const QByteArray file = fileB(serial, entries, blocks, counted);
        QCOMPARE(file.mid(30, 2).toHex(), QByteArray::number(counted, 16).rightJustified(4, '0'));
        QCOMPARE(file.right(5).toHex(), QByteArray("42424242ff"));
        QVERIFY(writeFile(dir("YH580/YHSD-NEW.BYS"), file));

        LogCapture log;
        QCOMPARE(m_import->import(dir()), 300);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), 300);
        const QStringList problems = log.problems();
        const QString said = problems.join('\n');
        QCOMPARE(problems.filter("SpO2 values above 100").size(), 1);
        QVERIFY2(said.contains(QStringLiteral("counts %1 sessions, the index holds 300").arg(counted)) == (counted != 300),
                 qPrintable(said));
        QCOMPARE(problems.size(), counted == 300 ? 1 : 2);

        const qint64 id = idOf(kNight1);
        const qint64 t0 = id * 1000;
        QList<QPair<qint64, int>> pressure; // in tenths
        Events spo2;
        for (int k = 0; k < 190; ++k) {
            pressure.append({t0 + k * 60000, 50 + k % 100});
            if (k % 2 == 0)
                spo2.append({t0 + k * 60000, 95});
        }
        QList<QPair<qint64, int>> read;
        for (const auto &[t, value] : events(serial, id, ch::Pressure))
            read.append({t, qRound(value * 10)});
        QCOMPARE(read, pressure);
        QCOMPARE(events(serial, id, ch::SPO2), spo2);
        QCOMPARE(events(serial, id, ch::Pulse).size(), 95);
        QVERIFY(events(serial, id, ch::Obstructive).isEmpty());
        QVERIFY(events(serial, id, ch::Hypopnea).isEmpty());
        QVERIFY(events(serial, id, ch::ClearAirway).isEmpty());
        const qint64 older = idOf(kNight1.addDays(-299));
        QCOMPARE(events(serial, older, ch::SPO2), (Events{{older * 1000 + 60000, 96}}));
        QCOMPARE(events(serial, older, ch::Obstructive), (Events{{older * 1000 + 60000, 0}}));
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM session_channels WHERE channel_id = %1 AND max > 100")
                                      .arg(ch::SPO2)),
                 0);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM session_channels WHERE channel_id = %1 AND max > 0")
                                      .arg(ch::SPO2)),
                 300);
    }

    // A card with nothing usable is refused with a warning saying what was looked for, and
    // leaves no machine: an empty folder, a cut or an emptied index, an unknown folder.
    void nothingUsable_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty folder") << "empty" << "no Yuwell data in";
        QTest::newRow("index file cut") << "cut" << "holds 30000 bytes, not 65536";
        QTest::newRow("index file emptied") << "zero" << "no Yuwell data in";
        QTest::newRow("index entries cleared") << "cleared" << "counts 141 sessions, the index holds 0";
        QTest::newRow("foreign folder") << "foreign" << "no Yuwell data in";
    }
    void nothingUsable()
    {
        QFETCH(QString, damage);
        QFETCH(QString, said);
        EntryB e;
        e.start = kNight1;
        e.minutes = 1;
        QByteArray file = fileB("YH50240101000005", {e}, {{4, blockB({MinuteB()})}});
        if (damage == "cut")
            file.truncate(30000);
        else if (damage == "zero")
            file.clear();
        else if (damage == "cleared")
            file = fileB("YH50240101000005", {}, {}, 141);
        if (damage == "foreign")
            QVERIFY(writeFile(dir("DATALOG/20240301/x.edf"), "0       "));
        else if (damage != "empty")
            QVERIFY(writeFile(dir("YHSD-NEW.BYS"), file));
        LogCapture log;
        QCOMPARE(m_import->import(dir()), -1);
        QVERIFY2(log.problems().join('\n').contains(said), qPrintable(log.problems().join('\n')));
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM machines"), 0);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM sessions"), 0);
        QVERIFY(m_import->profile()->GetMachines(MT_CPAP).isEmpty());
    }

    // A copy holding several devices, each in its own folder and layout, imports every one;
    // a folder that no layout takes is passed over.
    void severalDevices()
    {
        m_import->profile()->session->setBackupCardData(true);
        const QByteArray serialB = "YH58000000000001";
        const QByteArray serialD = "YH68000000000002";
        const QByteArray serialA = "YH69000000000003";
        EntryB b1;
        b1.start = kNight1;
        b1.minutes = 2;
        b1.blockOffset = 4;
        EntryB b2 = b1;
        b2.start = kNight2;
        b2.blockOffset = 20;
        QVERIFY(writeFile(dir("YH580/YHSD-NEW.BYS"),
                          fileB(serialB, {b1, b2}, {{4, blockB(QList<MinuteB>(2))}, {20, blockB(QList<MinuteB>(2))}})));
        QVERIFY(writeFile(dir("YH680/RunLog.bys"), "log"));
        QVERIFY(writeFile(dir("YH680/s1/01s.bys"), summaryD(kNight1, kNight1.addSecs(600), serialD)));
        QVERIFY(writeFile(dir("YH680/s1/01m.bys"), minuteFileD(QList<MinuteD>(2))));
        for (int i = 0; i < 2; ++i) {
            DataFileF f = fileF(i == 0 ? kNight1 : kNight2, QList<MinuteF>(12));
            f.serial = serialA;
            f.closed = true;
            QVERIFY(writeFile(dir(QStringLiteral("YH690/0010000%1.BYS").arg(i + 1)), dataFileF(f)));
        }
        QVERIFY(writeFile(dir("other/notes.txt"), "not a device"));
        QVERIFY(YuwellLoader().Detect(dir()));
        QCOMPARE(m_import->import(dir()), 5);
        QCOMPARE(rows("SELECT serial_number, COUNT(s.id) FROM machines m JOIN sessions s ON s.machine_id = m.id "
                      "GROUP BY m.id ORDER BY 1"),
                 QStringLiteral("%1|2\n%2|1\n%3|2").arg(QString::fromLatin1(serialB), QString::fromLatin1(serialD),
                                                       QString::fromLatin1(serialA)));
        const QString backupA = m_import->machine(QString::fromLatin1(serialA))->getBackupPath();
        QVERIFY(QFile::exists(backupA + "00100002.BYS"));
        QVERIFY(!QFile::exists(backupA + "YH580"));
        reimportAddsNothing(dir());
    }

    // Layout A as real devices write it, each file closed by one 0xFA: read from the card and
    // from the device folder given itself. A file of any other size is refused by name.
    void formatAClosedFiles_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("card") << false;
        QTest::newRow("device folder") << true;
    }
    void formatAClosedFiles()
    {
        QFETCH(bool, direct);
        const QString device = dir("YH55000000000004");
        const QByteArray serial = "YH55000000000004";
        QVERIFY(writeFile(dir("RunLog.bys"), "log"));
        for (int i = 0; i < 3; ++i) {
            QList<MinuteF> records(4 + i);
            records[1].obstructive = true;
            DataFileF f = fileF(kNight1.addDays(-i), records);
            f.serial = serial;
            f.closed = true;
            QVERIFY(writeFile(device + QStringLiteral("/0010000%1.BYS").arg(i + 1), dataFileF(f)));
        }
        DataFileF odd = fileF(kNight2, QList<MinuteF>(4));
        odd.serial = serial;
        QVERIFY(writeFile(device + "/00100009.BYS", dataFileF(odd) + "\xfa\xfa"));
        QCOMPARE(QFileInfo(device + "/00100001.BYS").size(), 51 + 4 * 10 + 1);
        LogCapture log;
        QCOMPARE(m_import->import(direct ? device : dir()), 3);
        QCOMPARE(log.problems().size(), 1);
        QVERIFY(log.problems().first().contains(device + "/00100009.BYS"));
        QCOMPARE(rows("SELECT serial_number FROM machines"), QString::fromLatin1(serial));
        for (int i = 0; i < 3; ++i) {
            const qint64 id = idOf(kNight1.addDays(-i));
            QCOMPARE(events(serial, id, ch::Pressure).size(), 4 + i);
            QCOMPARE(events(serial, id, ch::Obstructive), (Events{{id * 1000 + 60000, 0}}));
        }
        reimportAddsNothing(direct ? device : dir());
    }

    // Folder names come from device text: only [A-Za-z0-9_-] stays, the rest becomes '_'.
    void deviceTextInFolderNames()
    {
        m_import->profile()->session->setBackupCardData(true);
        writeE(dir("YW"), "YH360A*20A040293", {kNight1});
        QCOMPARE(m_import->import(dir()), 1);
        QCOMPARE(rows("SELECT serial_number, model FROM machines"), QStringLiteral("YH360A_20A040293|YH360A*20A040293"));
        Machine *machine = m_import->machine("YH360A_20A040293");
        QVERIFY(machine);
        QVERIFY2(machine->getBackupPath().endsWith("/YuwellLoader_YH360A_20A040293/Backup/"),
                 qPrintable(machine->getBackupPath()));
        QVERIFY(QFile::exists(machine->getBackupPath() + "RunLog.bys"));
    }

    // Layout D flow files with 1200-byte records and with 1201-byte records closed by 0xFE: a
    // known pattern per minute reads back exactly. A size that fits neither is said.
    void formatDFlowRecords_data()
    {
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("minutes"); // minutes of flow read
        QTest::addColumn<int>("problems");
        QTest::newRow("1200") << 1200 << 0 << 3 << 0;
        QTest::newRow("1201") << 1201 << 0 << 3 << 0;
        QTest::newRow("1201, last cut") << 1201 << 100 << 2 << 2;
    }
    void formatDFlowRecords()
    {
        QFETCH(int, recordSize);
        QFETCH(int, cut);
        QFETCH(int, minutes);
        QFETCH(int, problems);
        const QByteArray serial = "YH40240101000004";
        auto sample = [](int k, int j) { return 20 + (k * 37 + j) % 200; };
        QList<QByteArray> flow;
        for (int k = 0; k < 3; ++k) {
            QByteArray bytes;
            for (int j = 0; j < 600; ++j)
                bytes += char(sample(k, j));
            flow.append(bytes);
        }
        QVERIFY(writeFile(dir("RunLog.bys"), "log"));
        QVERIFY(writeFile(dir("s1/01s.bys"), summaryD(kNight1, kNight1.addSecs(180), serial)));
        QVERIFY(writeFile(dir("s1/01m.bys"), minuteFileD(QList<MinuteD>(3))));
        const QByteArray file = flowFileD(flow, -1, recordSize);
        QCOMPARE(file.size(), 8 + 3 * recordSize);
        QVERIFY(writeFile(dir("s1/01d.bys"), file.chopped(cut)));
        LogCapture log;
        QCOMPARE(m_import->import(dir()), 1);
        QCOMPARE(log.problems().size(), problems);
        const qint64 t0 = idOf(kNight1) * 1000;
        Events expected;
        for (int k = 0; k < minutes; ++k)
            for (int j = 0; j < 600; ++j)
                expected.append({t0 + k * 60000 + j * 100, float(sample(k, j) - 70)});
        QCOMPARE(events(serial, idOf(kNight1), ch::FlowRate), expected);
    }

    // Layout D in the data folder itself: minute and flow records, upper-case names, folders
    // without a minute or flow file, no minutes, and short last records that keep the whole ones.
    // A folder without its minute file keeps what its summary and flow give, and is named.
    void formatDImports()
    {
        const QByteArray serial = "YH40240101000004";
        QVERIFY(writeFile(dir("RunLog.bys"), "log"));
        auto write = [this](const QString &name, const QByteArray &summary, const QByteArray &minutes,
                            const QByteArray &flow = QByteArray(), const QString &suffix = QStringLiteral("bys")) {
            if (!summary.isEmpty())
                QVERIFY(writeFile(dir(name + "/01s." + suffix), summary));
            if (!minutes.isEmpty())
                QVERIFY(writeFile(dir(name + "/01m." + suffix), minutes));
            if (!flow.isEmpty())
                QVERIFY(writeFile(dir(name + "/01d." + suffix), flow));
        };
        QList<MinuteD> cpapMinutes(3);
        cpapMinutes[0].pressure = 90;
        cpapMinutes[0].obstructive = true;
        cpapMinutes[1].leak = 25;
        cpapMinutes[1].spo2 = 0;
        cpapMinutes[1].pulse = 0;
        cpapMinutes[1].hypopnea = true;
        cpapMinutes[2].pulse = 249;
        cpapMinutes[2].clearAirway = true;
        write("s1", summaryD(kNight1, kNight1.addSecs(3600), serial), minuteFileD(cpapMinutes),
              flowFileD({QByteArray("\x46\x00\xff", 3)}));
        QList<MinuteD> apapMinutes(3);
        apapMinutes[0].pressure = 60;
        apapMinutes[1].pressure = 85;
        apapMinutes[2].pressure = 70;
        write("s2", summaryD(kNight2, kNight2.addSecs(3600), serial, 1), minuteFileD(apapMinutes), {}, "BYS");
        const QDateTime noMinutes = kNight1.addDays(-5);
        write("s3", summaryD(noMinutes, noMinutes.addSecs(60), serial), {}, flowFileD({{}}));
        const QDateTime cpapEmpty = kNight1.addDays(-1);
        const QDateTime apapEmpty = kNight1.addDays(-2);
        write("s4", summaryD(cpapEmpty, cpapEmpty.addSecs(60), serial), minuteFileD({}));
        write("s5", summaryD(apapEmpty, apapEmpty.addSecs(60), serial, 1), minuteFileD({}));
        const QDateTime shortMinute = kNight1.addDays(-3);
        const QDateTime shortFlow = kNight1.addDays(-4);
        write("s6", summaryD(shortMinute, shortMinute.addSecs(600), serial), minuteFileD(QList<MinuteD>(2), 3));
        write("s7", summaryD(shortFlow, shortFlow.addSecs(600), serial), minuteFileD(QList<MinuteD>(2)),
              flowFileD({{}}, 2));
        LogCapture log;
        QVERIFY(YuwellLoader().Detect(dir()));
        QCOMPARE(m_import->import(dir()), 7);
        QCOMPARE(rows("SELECT serial_number, model FROM machines"),
                 QStringLiteral("%1|%1").arg(QString::fromLatin1(serial)));
        const QString problems = log.problems().join('\n');
        QVERIFY2(problems.contains("Yuwell Session Record Short " + dir("s6/01m.bys")), qPrintable(problems));
        QVERIFY(problems.contains("Yuwell Session Record Short " + dir("s7/01d.bys")));
        QVERIFY(problems.contains("no minute file in " + dir("s3")));
        QCOMPARE(log.problems().size(), 3);
        QCOMPARE(m_import->skippedFiles().size(), 3);

        const qint64 id = idOf(kNight1);
        const qint64 t0 = id * 1000;
        QCOMPARE(setting(id, ch::PAPMode).toInt(), 1);
        QCOMPARE(setting(id, ch::Pressure).toDouble(), 10.0);
        QCOMPARE(events(serial, id, ch::Pressure), (Events{{t0, 9.0F}, {t0 + 60000, 8.0F}, {t0 + 120000, 8.0F}}));
        QCOMPARE(events(serial, id, ch::LeakTotal), (Events{{t0 + 60000, 25}}));
        QCOMPARE(events(serial, id, ch::SPO2), (Events{{t0, 95}, {t0 + 120000, 95}}));
        QCOMPARE(events(serial, id, ch::Pulse), (Events{{t0, 60}}));
        QCOMPARE(events(serial, id, ch::Obstructive), (Events{{t0, 0}}));
        QCOMPARE(events(serial, id, ch::Hypopnea), (Events{{t0 + 60000, 0}}));
        QCOMPARE(events(serial, id, ch::ClearAirway), (Events{{t0 + 120000, 0}}));
        const Events flow = events(serial, id, ch::FlowRate);
        QCOMPARE(flow.size(), 600);
        QCOMPARE(flow.mid(0, 3), (Events{{t0, 0}, {t0 + 100, -70}, {t0 + 200, 185}}));
        QCOMPARE(flow.last(), (QPair<qint64, float>{t0 + 59900, 0}));

        const qint64 apap = idOf(kNight2);
        QCOMPARE(setting(apap, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(apap, ch::PressureMin).toDouble(), 5.0);
        QCOMPARE(setting(apap, ch::PressureMax).toDouble(), 15.0);
        QVERIFY(events(serial, apap, ch::FlowRate).isEmpty());

        // The summary holds the pressures without minutes too; nothing is stored without a channel.
        QCOMPARE(setting(idOf(cpapEmpty), ch::Pressure).toDouble(), 10.0);
        QCOMPARE(setting(idOf(apapEmpty), ch::PressureMin).toDouble(), 5.0);
        QCOMPARE(setting(idOf(apapEmpty), ch::PressureMax).toDouble(), 15.0);
        QCOMPARE(m_import->scalar("SELECT COUNT(*) FROM session_settings WHERE channel_id = 0"), 0);
        QCOMPARE(events(serial, idOf(noMinutes), ch::FlowRate).size(), 600);
        QVERIFY(events(serial, idOf(noMinutes), ch::Pressure).isEmpty());
        QCOMPARE(events(serial, idOf(shortMinute), ch::Pressure).size(), 2);
        QCOMPARE(events(serial, idOf(shortFlow), ch::Pressure).size(), 2);
        QCOMPARE(events(serial, idOf(shortFlow), ch::FlowRate).size(), 600);

        reimportAddsNothing(dir());
    }

    // Minutes without an oximeter (SpO2 127, pulse 0xFF) and a damaged SpO2 of 101 are gaps in
    // every layout that records SpO2, with one warning per file.
    void noOximeterMinutes_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("D") << "D";
        QTest::newRow("E") << "E";
    }
    void noOximeterMinutes()
    {
        QFETCH(QString, layout);
        const QByteArray serial = "YH40240101000004";
        const QList<int> spo2{95, 127, 101, 96};
        QVERIFY(writeFile(dir("RunLog.bys"), "log"));
        for (int night = 0; night < 2; ++night) {
            const QDateTime start = kNight1.addDays(night);
            const QString folder = dir(QStringLiteral("s%1/").arg(night));
            if (layout == "D") {
                QList<MinuteD> minutes(spo2.size());
                for (int k = 0; k < spo2.size(); ++k) {
                    minutes[k].spo2 = quint8(spo2.at(k));
                    minutes[k].pulse = spo2.at(k) == 127 ? 0xFF : 60;
                }
                QVERIFY(writeFile(folder + "01s.bys", summaryD(start, start.addSecs(600), serial)));
                QVERIFY(writeFile(folder + "01m.bys", minuteFileD(minutes)));
            } else {
                QList<MinuteE> minutes(spo2.size());
                for (int k = 0; k < spo2.size(); ++k) {
                    minutes[k].spo2 = quint8(spo2.at(k));
                    minutes[k].pulse = spo2.at(k) == 127 ? 0xFF : 60;
                }
                QVERIFY(writeFile(folder + "01s.bys", sessionFileE(start, start.addSecs(600), serial)));
                QVERIFY(writeFile(folder + "01m.bys", minuteFileE(minutes)));
            }
        }
        LogCapture log;
        QCOMPARE(m_import->import(dir()), 2);
        const QStringList problems = log.problems();
        QCOMPARE(problems.size(), 2);
        QVERIFY2(problems.at(0).contains("2 SpO2 values above 100") && problems.at(0).contains(dir("s0/01m.bys")),
                 qPrintable(problems.at(0)));
        QVERIFY(problems.at(1).contains(dir("s1/01m.bys")));
        const qint64 t0 = idOf(kNight1) * 1000;
        QCOMPARE(events(serial, idOf(kNight1), ch::SPO2), (Events{{t0, 95}, {t0 + 180000, 96}}));
        QCOMPARE(events(serial, idOf(kNight1), ch::Pulse).size(), 3);
    }

    // A night recorded without an oximeter, pulse and SpO2 bytes 0 throughout: no readings, so
    // the session has no pulse or SpO2 list and its day no oximetry.
    void zeroOximetryNight()
    {
        const QByteArray serial = "YH36000000000001";
        EntryB night;
        night.start = kNight1;
        night.minutes = 30;
        QList<MinuteB> minutes(30);
        for (MinuteB &m : minutes)
            m.spo2 = m.pulse = 0;
        QVERIFY(writeFile(dir("YHSD-NEW.BYS"), fileB(serial, {night}, {{0, blockB(minutes)}})));
        LogCapture log;
        QCOMPARE(m_import->import(dir()), 1);
        QCOMPARE(log.problems(), QStringList());
        const qint64 id = idOf(kNight1);
        QCOMPARE(events(serial, id, ch::Pressure).size(), 30);
        QVERIFY(events(serial, id, ch::Pulse).isEmpty());
        QVERIFY(events(serial, id, ch::SPO2).isEmpty());
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM session_channels WHERE channel_id IN (%1, %2)")
                                      .arg(ch::Pulse)
                                      .arg(ch::SPO2)),
                 0);
        QCOMPARE(rows("SELECT date, has_oximetry FROM daily_summaries"),
                 kNight1.date().toString(Qt::ISODate) + QStringLiteral("|0"));
    }

    // Two device folders that report one serial: the first folder's sessions are read.
    void formatDSameSerialTwice()
    {
        const QByteArray serial = "YH40240101000004";
        for (const QString &device : {QStringLiteral("YH1"), QStringLiteral("YH2")}) {
            const QDateTime start = device == "YH1" ? kNight1 : kNight2;
            QVERIFY(writeFile(dir(device + "/RunLog.bys"), "log"));
            QVERIFY(writeFile(dir(device + "/s/01s.bys"), summaryD(start, start.addSecs(600), serial)));
            QVERIFY(writeFile(dir(device + "/s/01m.bys"), minuteFileD(QList<MinuteD>(2))));
        }
        QCOMPARE(m_import->import(dir()), 1);
        QCOMPARE(m_import->scalar("SELECT session_id FROM sessions"), idOf(kNight1));
    }

    // A session of which the device kept no minute record (layout E without a minute file, a
    // layout B block written over before the first import) is stored as a summary, beside one
    // with records on the same night: showing the night after a restart warns about nothing.
    void sessionsWithoutRecordsAreSummaries_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("E") << "E";
        QTest::newRow("B") << "B";
    }
    void sessionsWithoutRecordsAreSummaries()
    {
        QFETCH(QString, layout);
        const QDateTime recorded = kNight1;
        const QDateTime summary = kNight1.addSecs(2 * 3600);
        QByteArray serial = kSerialE;
        if (layout == "E") {
            writeE(dir("YW"), serial, {recorded});
            QVERIFY(writeFile(dir("YW/late/01s.bys"), sessionFileE(summary, summary.addSecs(3600), serial)));
        } else {
            serial = "YH58000000000001";
            EntryB kept;
            kept.start = recorded;
            kept.end = recorded.addSecs(3600);
            kept.minutes = 3;
            EntryB over = kept;
            over.start = summary;
            over.end = summary.addSecs(3600);
            over.blockOffset = 100;
            QVERIFY(writeFile(dir("YHSD-NEW.BYS"), fileB(serial, {kept, over}, {{0, blockB(QList<MinuteB>(3))},
                                                                                {100, QByteArray(3, char(70))}})));
        }
        QCOMPARE(m_import->import(dir()), 2);
        QCOMPARE(rows("SELECT session_id, summary_only FROM sessions ORDER BY session_id"),
                 QStringLiteral("%1|0\n%2|1").arg(idOf(recorded)).arg(idOf(summary)));

        QVERIFY(m_import->reopen());
        Day *day = m_import->profile()->GetDay(recorded.date(), MT_CPAP);
        QVERIFY(day);
        QCOMPARE(day->sessionCount(), 2);
        LogCapture log;
        // As the daily page opens the day and its graphs ask each session for its lists.
        day->openEvents();
        for (Session *s : day->sessions())
            QCOMPARE(s->OpenEvents(), !s->summaryOnly());
        QCOMPARE(log.problems(), QStringList());
    }

    // The dispatch: no folder, no layout, and a folder two layouts fit.
    void dispatch()
    {
        YuwellLoader loader;
        QVERIFY(!loader.Detect(dir("missing")));
        QVERIFY(!loader.Detect(dir()));
        QCOMPARE(m_import->import(dir()), -1);
        // A layout E folder that also holds a layout F data file is read as layout E.
        writeE(dir(), kSerialE, {kNight1});
        QVERIFY(writeFile(dir("S001.bys"), dataFileF(fileF(kNight2))));
        QVERIFY(loader.Detect(dir()));
        QCOMPARE(m_import->import(dir()), 1);
        QVERIFY(m_import->machine(QString::fromLatin1(kSerialE)));
        QVERIFY(!m_import->machine(QString::fromLatin1(kSerialF)));
    }

    // A session's times in Europe/Berlin, on and past the nights the clocks change: the start as
    // the zone places the device's clock (it runs on through a change), the end as far after it as
    // the device counted, also past the noon after a change, where the next night's offset begins.
    void sessionSpan_data()
    {
        QTest::addColumn<QDateTime>("start"); // the device's fields
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("endUtc");
        const auto device = [](const QDate &date, const QTime &time) { return QDateTime(date, time, QTimeZone::utc()); };
        QTest::newRow("winter") << device(QDate(2024, 1, 10), QTime(22, 0)) << device(QDate(2024, 1, 11), QTime(6, 0))
                                << "2024-01-10T21:00:00Z" << "2024-01-11T05:00:00Z";
        QTest::newRow("summer") << device(QDate(2024, 7, 10), QTime(22, 0)) << device(QDate(2024, 7, 11), QTime(6, 0))
                                << "2024-07-10T20:00:00Z" << "2024-07-11T04:00:00Z";
        QTest::newRow("in the gap") << device(QDate(2024, 3, 31), QTime(2, 30)) << device(QDate(2024, 3, 31), QTime(3, 30))
                                    << "2024-03-31T01:30:00Z" << "2024-03-31T02:30:00Z";
        QTest::newRow("across the gap") << device(QDate(2024, 3, 30), QTime(23, 0))
                                        << device(QDate(2024, 3, 31), QTime(7, 0)) << "2024-03-30T22:00:00Z"
                                        << "2024-03-31T06:00:00Z";
        QTest::newRow("past noon after the gap") << device(QDate(2024, 3, 31), QTime(10, 0))
                                                 << device(QDate(2024, 3, 31), QTime(13, 0)) << "2024-03-31T09:00:00Z"
                                                 << "2024-03-31T12:00:00Z";
        QTest::newRow("in the overlap") << device(QDate(2024, 10, 27), QTime(2, 30))
                                        << device(QDate(2024, 10, 27), QTime(3, 30)) << "2024-10-27T00:30:00Z"
                                        << "2024-10-27T01:30:00Z";
        QTest::newRow("past noon after the overlap") << device(QDate(2024, 10, 27), QTime(11, 0))
                                                     << device(QDate(2024, 10, 27), QTime(12, 30))
                                                     << "2024-10-27T09:00:00Z" << "2024-10-27T10:30:00Z";
    }
    void sessionSpan()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, utc);
        QFETCH(QString, endUtc);
        const QTimeZone berlin("Europe/Berlin");
        QVERIFY(berlin.isValid());
        const auto fields = [](const QDateTime &t) {
            return YuwellFormat::deviceTime(t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                            t.time().minute(), t.time().second());
        };
        const YuwellFormat::Span span = YuwellFormat::sessionSpan(fields(start), fields(end), DeviceClock(berlin));
        QVERIFY(span.isValid());
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(span.start, Qt::UTC).toString(Qt::ISODate), utc);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(span.end, Qt::UTC).toString(Qt::ISODate), endUtc);
        QCOMPARE(span.end - span.start, start.msecsTo(end));
        QCOMPARE(span.night(), start.addSecs(-12 * 3600).date());
        QCOMPARE(YuwellFormat::deviceTime(2024, 2, 30, 1, 0, 0), qint64(-1));
        QVERIFY(!YuwellFormat::sessionSpan(-1, fields(end), DeviceClock(berlin)).isValid());
    }
};

QUILM_TEST_GUILESS_MAIN(TestYuwellImport)
#include "tst_yuwellImport.moc"
