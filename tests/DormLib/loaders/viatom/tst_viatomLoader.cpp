#include "DormLib/loaders/viatom/viatomFile.h"
#include "DormLib/loaders/viatom/viatomLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testMain.h"
#include "support/viatom/viatomFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace viatomfiles;

namespace {

const int kPulse = 0x1800;
const int kSpO2 = 0x1801;
const int kPerfIndex = 0x1805;
const int kMotion = 0x2992;

const QDateTime kStart(QDate(2024, 3, 5), QTime(22, 15, 30));

qint64 ms(const QDateTime &t)
{
    return t.toMSecsSinceEpoch();
}

// A format-5 night of n samples at 4 s.
HeaderFile format5(const QDateTime &start, int n = 6)
{
    HeaderFile recording;
    recording.sig = 5;
    recording.start = start;
    recording.duration = 4 * n;
    recording.samples = night(n);
    return recording;
}

// The loader with an abort asked for before its first file.
class AbortedLoader : public ViatomLoader
{
public:
    int OpenFiles(const QStringList &paths) override
    {
        abortImport();
        return ViatomLoader::OpenFiles(paths);
    }
};

} // namespace

class TestViatomLoader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_dir;

    Profile *profile() const { return m_import->profile(); }
    int scalar(const QString &sql) const { return m_import->scalar(sql); }

    QString write(const QString &relative, const QByteArray &data)
    {
        const QString path = m_dir->filePath(relative);
        return writeFile(path, data) ? path : QString();
    }

    int import(const QStringList &files) { return importFiles(profile(), m_import->loader(), files); }

    // Each imported event list of the session (not the calculated ones): channel, start offset from start, last offset, count, rate, gain.
    QStringList lists(qint64 sessionId, const QDateTime &start) const
    {
        return storedtables::rows(QStringLiteral("SELECT e.channel_id, e.first_time - %1, e.last_time - %1, e.count, "
                                                 "CAST(e.rate AS INTEGER), CAST(e.gain * 10 AS INTEGER) FROM event_lists e "
                                                 "JOIN sessions s ON s.id = e.session_id WHERE s.session_id = %2 AND "
                                                 "e.channel_id IN (6144, 6145, 6149, 10642) ORDER BY e.channel_id, e.first_time")
                                      .arg(ms(start))
                                      .arg(sessionId));
    }

    QStringList sessions() const
    {
        return storedtables::rows(QStringLiteral("SELECT m.serial_number, s.session_id, s.start_time, s.end_time "
                                                 "FROM sessions s JOIN machines m ON m.id = s.machine_id "
                                                 "ORDER BY m.serial_number, s.session_id"));
    }

    QStringList settings(qint64 sessionId) const
    {
        return storedtables::rows(QStringLiteral("SELECT st.channel_id, st.value FROM session_settings st JOIN "
                                                 "sessions s ON s.id = st.session_id WHERE s.session_id = %1 "
                                                 "ORDER BY st.channel_id")
                                      .arg(sessionId));
    }

    static QString sessionRow(const QString &serial, const QDateTime &start, qint64 lengthMs)
    {
        return QStringLiteral("%1|%2|%3|%4")
            .arg(serial)
            .arg(start.toSecsSinceEpoch())
            .arg(ms(start))
            .arg(ms(start) + lengthMs);
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ViatomLoader().registerChannels();
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<ViatomLoader>()));
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        m_import.reset();
        m_dir.reset();
    }

    // Format 5: the folder's serial, the device's summary, and an invalid reading that breaks
    // pulse and SpO2 but not movement.
    void format5Night()
    {
        HeaderFile recording = format5(kStart);
        recording.summary = Summary{85, 12, 7, 300, 25000, 4321};
        recording.samples[2] = Sample{0xFF, 0xFF, 0xFF, 0, 0};
        recording.samples[4] = Sample{0xFF, 63, 0, 0, 0};
        recording.samples[5].motion = 4;
        const QString path = write("O2Ring 2345/" + timedName(kStart, "O2Ring 2345_", ".dat"), recording.data());

        QCOMPARE(import({path}), 1);
        QCOMPARE(sessions(), QStringList{sessionRow("O2Ring 2345", kStart, 24000)});
        const qint64 id = kStart.toSecsSinceEpoch();
        QCOMPARE(lists(id, kStart), (QStringList{"6144|0|4000|2|4000|10", "6144|12000|20000|3|4000|10",
                                                 "6145|0|4000|2|4000|10", "6145|12000|12000|1|4000|10",
                                                 "6145|20000|20000|1|4000|10", "10642|0|20000|6|4000|10"}));
        QCOMPARE(settings(id), (QStringList{"58784|8.5", "58785|12", "58786|7", "58787|300", "58788|25000",
                                            "58789|4321"}));
        // The new row carries the loader's data version, so the next start finds nothing to update.
        QCOMPARE(scalar("SELECT COUNT(*) FROM machines WHERE loader_name = 'Viatom' AND brand = 'Viatom' AND "
                        "model = 'Viatom Oximeter' AND series = 'Viatom Software' AND machine_type = 2 AND "
                        "data_version = 3"),
                 1);
        QCOMPARE(m_import->loader().loaderVersion(), 3);
    }

    // An SpO2 above 100 % is no reading: the SpO2 list breaks there, pulse and movement go on, and
    // the file is told about once.
    void spo2AboveHundred_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("eventLists");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("highest");

        HeaderFile five = format5(kStart);
        five.samples[2].spo2 = 126;
        five.samples[3].spo2 = 127;
        QTest::newRow("format 5") << "O2Ring 2345/" + timedName(kStart) << five.data()
                                  << QStringList{"6144|0|20000|6|4000|10", "6145|0|4000|2|4000|10",
                                                 "6145|16000|20000|2|4000|10", "10642|0|20000|6|4000|10"}
                                  << "ParseFileViatom" << 2 << "127";

        O2RingSFile ring;
        ring.start = kStart;
        ring.interval = 2;
        ring.samples = night(4);
        ring.samples[1].spo2 = 126;
        QTest::newRow("O2Ring S") << "O2Ring S 1234/" + timedName(kStart) << ring.data()
                                  << QStringList{"6144|0|6000|4|2000|10", "6145|0|0|1|2000|10",
                                                 "6145|4000|6000|2|2000|10", "10642|0|6000|4|2000|10"}
                                  << "ParseFileViatom" << 1 << "126";

        QTest::newRow("POD 2") << "POD/28/host/" + pod2Name(kStart)
                               << pod2Data({{96, 61, 27, 100}, {101, 62, 27, 100}, {95, 63, 27, 100}})
                               << QStringList{"6144|0|2000|3|1000|10", "6145|0|0|1|1000|10",
                                              "6145|2000|2000|1|1000|10", "6149|0|2000|3|1000|1"}
                               << "ParseFilePOD2" << 1 << "101";
    }

    void spo2AboveHundred()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, eventLists);
        QFETCH(QString, reader);
        QFETCH(int, refused);
        QFETCH(QString, highest);
        const QString path = write(name, data);
        LogCapture log;
        QCOMPARE(import({path}), 1);
        QCOMPARE(lists(kStart.toSecsSinceEpoch(), kStart), eventLists);
        QCOMPARE(scalar("SELECT COUNT(*) FROM event_lists WHERE channel_id = 6145 AND max_value > 100"), 0);
        QCOMPARE(log.problems(),
                 QStringList{QStringLiteral("ViatomLoader::%1: %2 holds %3 SpO2 value(s) above 100 % (up to %4 %), "
                                            "stored as gaps")
                                 .arg(reader, path)
                                 .arg(refused)
                                 .arg(highest)});
    }

    // The vendor app's CSV export beside the night file matches the names but is no Viatom file:
    // skipped with a debug line wherever it stands in the list, never a failure. A list of nothing
    // but such files fails with a warning.
    void foreignFilesSkipped_data()
    {
        QTest::addColumn<QByteArray>("foreign");
        QTest::addColumn<bool>("first");
        const QByteArray csv("Time,Oxygen Level,Pulse Rate,Motion\n22:15:30 05/03/2024,97,60,0\n");
        QTest::newRow("vendor CSV after") << csv << false;
        QTest::newRow("vendor CSV first") << csv << true;
        QTest::newRow("unknown format") << QByteArray(60, '\x09') << false;
    }

    void foreignFilesSkipped()
    {
        QFETCH(QByteArray, foreign);
        QFETCH(bool, first);
        const QString night = write("O2Ring 2345/" + timedName(kStart, "O2Ring 2345_", ".dat"), format5(kStart).data());
        const QString other = write("O2Ring 2345/" + timedName(kStart, "O2Ring 2345_", ".csv"), foreign);
        const QStringList files = first ? QStringList{other, night} : QStringList{night, other};
        LogCapture log;
        QCOMPARE(import(files), 2);
        QCOMPARE(sessions(), QStringList{sessionRow("O2Ring 2345", kStart, 24000)});
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("ViatomLoader::ParseFileViatom: skipping %1 - not a Viatom data "
                                                      "file (format number %2 )")
                                           .arg(other)
                                           .arg(quint16(quint8(foreign[0]) | quint8(foreign[1]) << 8))),
                 1);
        QVERIFY2(log.problems().isEmpty(), qPrintable(log.problems().join('\n')));

        // Again: the night is held, the other file still skipped, and the run succeeds.
        QCOMPARE(import(files), 2);
        QCOMPARE(sessions().size(), 1);

        QCOMPARE(import({other}), -1);
        QCOMPARE(log.count(QtWarningMsg, "ViatomLoader::OpenFiles: none of the 1 file(s) is a Viatom data file"), 1);
        QCOMPARE(sessions().size(), 1);
    }

    // Format 3 at 2 s with doubled records, format 6 at 1 s and O2Ring S: the step each gives.
    void otherFormats_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QStringList>("eventLists");
        QTest::addColumn<int>("settingCount");

        HeaderFile doubled;
        doubled.sig = 3;
        doubled.start = kStart;
        doubled.duration = 16;
        doubled.samples = night(8);
        for (int i = 1; i < 8; i += 2)
            doubled.samples[i] = doubled.samples[i - 1];
        doubled.declaredSize = 8 * 5 / 2 + 40;
        QTest::newRow("format 3 doubled") << "Downloads" << doubled.data() << "" << qint64(16000)
                                          << QStringList{"6144|0|12000|4|4000|10", "6145|0|12000|4|4000|10",
                                                         "10642|0|12000|4|4000|10"}
                                          << 0;

        HeaderFile six;
        six.sig = 6;
        six.start = kStart;
        six.duration = 3;
        six.samples = night(3);
        six.samples[1].hr = 0xFF;
        six.summary.steps = 5;
        QTest::newRow("format 6") << "O2 1234" << six.data() << "" << qint64(3000)
                                  << QStringList{"6144|0|0|1|1000|10", "6144|2000|2000|1|1000|10",
                                                 "6145|0|0|1|1000|10", "6145|2000|2000|1|1000|10",
                                                 "10642|0|2000|3|1000|10"}
                                  << 6;

        O2RingSFile ring;
        ring.start = kStart;
        ring.interval = 2;
        ring.samples = night(4);
        ring.summary = Summary{90, 4, 2, 60, 20000, 0};
        QTest::newRow("O2Ring S") << "O2Ring S 1234" << ring.data() << "O2Ring S 1234" << qint64(8000)
                                  << QStringList{"6144|0|6000|4|2000|10", "6145|0|6000|4|2000|10",
                                                 "10642|0|6000|4|2000|10"}
                                  << 6;
    }

    void otherFormats()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, data);
        QFETCH(QString, serial);
        QFETCH(qint64, length);
        QFETCH(QStringList, eventLists);
        QFETCH(int, settingCount);
        const QString path = write(folder + "/" + timedName(kStart, "", ".dat"), data);
        QCOMPARE(import({path}), 1);
        QCOMPARE(sessions(), QStringList{sessionRow(serial, kStart, length)});
        QCOMPARE(lists(kStart.toSecsSinceEpoch(), kStart), eventLists);
        QCOMPARE(settings(kStart.toSecsSinceEpoch()).size(), settingCount);
    }

    // 28800 s in 7201 records: the step is the whole seconds per record.
    void stepInWholeSeconds()
    {
        HeaderFile recording = format5(kStart, 7201);
        recording.duration = 28800;
        const QString path = write("O2Ring 2345/" + timedName(kStart), recording.data());
        QCOMPARE(import({path}), 1);
        QCOMPARE(sessions(), QStringList{sessionRow("O2Ring 2345", kStart, qint64(7201) * 3000)});
    }

    // POD 2: every record one second; readings out of range dropped; the perfusion index kept in
    // tenths; a dead battery told; the values of the recording read back after a restart.
    void pod2Night()
    {
        const QList<Pod2Sample> records{
            {96, 61, 27, 100}, {0, 0, 30, 100}, {0xFF, 62, 240, 100}, {95, 63, 241, 50}, {94, 20, 10, 100}};
        const QString path = write("POD/28/host/" + pod2Name(kStart), pod2Data(records));
        LogCapture log;
        QCOMPARE(import({path}), 1);
        QCOMPARE(sessions(), QStringList{sessionRow("POD2", kStart, 5000)});
        const qint64 id = kStart.toSecsSinceEpoch();
        QCOMPARE(lists(id, kStart), (QStringList{"6144|0|3000|3|1000|10", "6145|0|0|1|1000|10",
                                                 "6145|3000|4000|2|1000|10", "6149|0|4000|4|1000|1"}));
        QVERIFY(settings(id).isEmpty());
        QCOMPARE(log.count(QtWarningMsg, "ViatomLoader: Dead battery detected during session starting "
                                             + kStart.toString(Qt::TextDate)),
                 1);
        QCOMPARE(log.count(QtWarningMsg, "ViatomLoader: Untested data from device: ParseFilePOD2:197: rec.hr = 20 "
                                         "!= 30-250; ParseFilePOD2:238: pi = 24.1 != 0-24%"),
                 1);

        QVERIFY(m_import->reopen());
        Machine *pod = m_import->machine("POD2");
        QVERIFY(pod);
        Session *s = pod->SessionExists(SessionID(id));
        QVERIFY(s);
        QVERIFY(s->OpenEvents());
        const QList<EventList *> pi = s->eventlist().value(kPerfIndex);
        QCOMPARE(pi.size(), 1);
        QCOMPARE(pi.first()->count(), 4U);
        const QList<float> expected{2.7F, 3.0F, 24.0F, 1.0F};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(pi.first()->data(quint32(i)) - expected[i]) < 0.001F, qPrintable(QString::number(i)));
    }

    // Files of two devices in one run: both machines and both sessions are stored, also when the
    // two recordings began in the same second.
    void everyMachineStored()
    {
        const QString first = write("O2Ring 1111/" + timedName(kStart, "a"), format5(kStart).data());
        const QString second = write("O2Ring 2222/" + timedName(kStart, "b"), format5(kStart).data());
        const QDateTime later = kStart.addDays(1);
        const QString third = write("O2Ring 1111/" + timedName(later, "a"), format5(later).data());
        QCOMPARE(import({first, second, third}), 3);
        QCOMPARE(sessions(), (QStringList{sessionRow("O2Ring 1111", kStart, 24000),
                                          sessionRow("O2Ring 1111", later, 24000),
                                          sessionRow("O2Ring 2222", kStart, 24000)}));
        QVERIFY(m_import->reopen());
        QCOMPARE(m_import->machine("O2Ring 1111")->sessionList().size(), 2);
        QCOMPARE(m_import->machine("O2Ring 2222")->sessionList().size(), 1);
    }

    // Recordings already held, a copy of one in the same run, and one older than the import
    // cut-off count as handled but are neither stored again nor counted as imported.
    void refusedRecordings()
    {
        const QString first = write("O2Ring 2345/" + timedName(kStart), format5(kStart).data());
        QCOMPARE(import({first}), 1);
        const auto before = m_import->snapshot();

        const QString copy = write("O2Ring 2345/copy " + timedName(kStart), format5(kStart).data());
        const QDateTime old = kStart.addDays(-30);
        const QString older = write("O2Ring 2345/" + timedName(old), format5(old).data());
        profile()->session->setIgnoreOlderSessionsDate(kStart.addDays(-10).date());
        profile()->session->setIgnoreOlderSessions(true);
        LogCapture log;
        QCOMPARE(import({first, copy, older}), 3);
        QCOMPARE(log.count(QtDebugMsg, "Imported 0 sessions"), 1);
        QCOMPARE(m_import->snapshot().value("sessions"), before.value("sessions"));
        QCOMPARE(m_import->snapshot().value("event_lists"), before.value("event_lists"));

        // Two names for one recording in one run: one session.
        const QDateTime next = kStart.addDays(1);
        const QString a = write("O2Ring 2345/" + timedName(next, "a"), format5(next).data());
        const QString b = write("O2Ring 2345/" + timedName(next, "b"), format5(next).data());
        QCOMPARE(import({a, b}), 2);
        QCOMPARE(log.count(QtDebugMsg, "Imported 1 sessions"), 1);
        QCOMPARE(sessions().size(), 2);
    }

    // A file that cannot be read is named in a warning and noted for the run's summary; the
    // files before and after it are imported.
    void badFileIsNamedAndPassedOver_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("one byte") << QByteArray(1, '\x05') << timedName(kStart.addDays(2))
                                  << "too short for a Viatom data file";
        QTest::newRow("no time anywhere") << format5(kStart.addDays(2)).data().left(2) + QByteArray(2, '\0')
                + format5(kStart.addDays(2)).data().mid(4)
                                          << "night.dat"
                                          << "invalid timestamp in Viatom data file";
        QTest::newRow("no step") <<
            [] {
                HeaderFile recording = format5(kStart.addDays(2));
                recording.duration = 2;
                return recording.data();
            }() << timedName(kStart.addDays(2))
                                 << "its 6 samples take 2 seconds";
        QTest::newRow("missing") << QByteArray() << ""
                                 << "it does not exist";
    }

    void badFileIsNamedAndPassedOver()
    {
        QFETCH(QByteArray, bad);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QStringList files;
        QList<int> stored{0, 1, 3, 4};
        for (int day = 0; day < 5; ++day) {
            const QDateTime start = kStart.addDays(day);
            if (day == 2)
                files << (name.isEmpty() ? m_dir->filePath("O2Ring 2345/absent.dat")
                                         : write("O2Ring 2345/" + name, bad));
            else
                files << write("O2Ring 2345/" + timedName(start), format5(start).data());
        }
        LogCapture log;
        QCOMPARE(m_import->importFiles(files), 5);
        QStringList expected;
        for (const int day : stored)
            expected << sessionRow("O2Ring 2345", kStart.addDays(day), 24000);
        QCOMPARE(sessions(), expected);
        QCOMPARE(
            log.count(QtWarningMsg, "ViatomLoader::OpenFile: " + files.at(2) + " could not be read: " + reason)
                + log.count(QtWarningMsg, "ViatomLoader::OpenFile: " + files.at(2) + " has been ignored: " + reason),
            1);
        QCOMPARE(m_import->skippedFiles().size(), 1);
        QCOMPARE(m_import->skippedFiles().first().path, files.at(2));
        QCOMPARE(m_import->skippedFiles().first().reason, reason);
    }

    // Nothing handled: an empty list, a first file that fails, an abort before the first file.
    void nothingHandled()
    {
        QCOMPARE(m_import->loader().OpenFiles({}), -1);
        const QString bad = write("POD/28/host/recording.dat", pod2Data({{}}));
        LogCapture log;
        QCOMPARE(import({bad}), -1);
        // A POD 2 name without a time would file the recording at 1970.
        QCOMPARE(log.count(QtWarningMsg, bad + " no start time in the name of the POD 2 file"), 1);
        AbortedLoader aborted;
        const QString good = write("O2Ring 2345/" + timedName(kStart), format5(kStart).data());
        QCOMPARE(importFiles(profile(), aborted, {good}), -1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sessions"), 0);
    }

    // Unexpected data is told once per machine: a later import into the same machine tells only
    // what is new.
    void unexpectedDataToldOnce()
    {
        HeaderFile recording = format5(kStart);
        recording.bytes = {{12, 1}};
        const QString first = write("O2Ring 2345/" + timedName(kStart), recording.data());
        const QDateTime next = kStart.addDays(1);
        recording = format5(next);
        recording.bytes = {{12, 1}};
        const QString same = write("O2Ring 2345/" + timedName(next), recording.data());
        const QDateTime third = kStart.addDays(2);
        recording = format5(third);
        recording.bytes = {{12, 1}, {31, 4}};
        const QString more = write("O2Ring 2345/" + timedName(third), recording.data());

        const QString told = QStringLiteral("ViatomLoader: Untested data from device: ");
        LogCapture log;
        QCOMPARE(import({first}), 1);
        QCOMPARE(import({same}), 1);
        QCOMPARE(import({more}), 1);
        QCOMPARE(log.count(QtWarningMsg, told + "ParseHeader:647: header[12] = 1 != 0"), 1);
        QCOMPARE(log.count(QtWarningMsg, told + "ParseHeader:663: header[31] = 4 != 0"), 1);
        QCOMPARE(viatomUnexpectedMessages.size(), 2);
    }

    void serialFromFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("serial");
        QTest::newRow("11 characters, 4 digits") << "O2Ring 2345" << "O2Ring 2345";
        QTest::newRow("7 characters") << "O2 1234" << "";
        QTest::newRow("no number") << "Downloads" << "";
    }

    void serialFromFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, serial);
        QCOMPARE(ViatomLoader::serialFromFolder(folder), serial);
    }

    void pod2Paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("pod2");
        QTest::newRow("POD 2 folder") << "/data/28/host/1709673330000.dat" << true;
        QTest::newRow("cleaned") << "/data/28/host/../host/x.dat" << true;
        QTest::newRow("other case") << "/data/28/Host/1709673330000.dat" << false;
        QTest::newRow("POD 2 name elsewhere") << "/data/1709673330000.dat" << false;
    }

    void pod2Paths()
    {
        QFETCH(QString, path);
        QFETCH(bool, pod2);
        QCOMPARE(ViatomLoader::IsPOD2Path(path), pod2);
    }

    // The file dialog's patterns take the names devices give and leave others.
    void nameFilters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("14 digits") << "O2Ring 2345_20240305221530.dat" << true;
        QTest::newRow("with separators") << "2024-03-05 22:15:30.bin" << true;
        QTest::newRow("POD 2") << "1709673330000.dat" << true;
        QTest::newRow("other") << "night.dat" << false;
    }

    void nameFilters()
    {
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QVERIFY(QFile(write(name, "x")).exists());
        const QStringList found =
            QDir(m_dir->path()).entryList(m_import->loader().fileNameFilters(), QDir::Files);
        QCOMPARE(found.contains(name), matches);
    }
};

QUILM_TEST_GUILESS_MAIN(TestViatomLoader)
#include "tst_viatomLoader.moc"
