#include "DormLib/loaders/sefam/sefamLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/sefam/sefamCard.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace sefamcard;

namespace {

const QDateTime kNight(QDate(2024, 5, 1), QTime(22, 0, 0));
const qint64 kEpoch = 1714600000;

bool anyContains(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(), [&text](const QString &l) { return l.contains(text); });
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Sefam cards imported as the application imports them.
class TestSefamImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_card;

    QString root() const { return m_card->path() + QStringLiteral("/1200R/0001"); }
    QString rows(const QString &sql) const { return storedtables::rows(sql).join('\n'); }
    int events(qint64 id, ChannelID channel) const { return m_import->eventCount(id, int(channel)); }
    QVariant setting(qint64 id, ChannelID channel) const
    {
        return m_import->db().scalar(QStringLiteral("SELECT st.value FROM session_settings st JOIN sessions s ON "
                                                    "s.id = st.session_id WHERE s.session_id = %1 AND st.channel_id = %2")
                                         .arg(id)
                                         .arg(channel));
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        SefamLoader::Register();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void init()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<SefamLoader>()));
        m_card = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_import.reset();
        m_card.reset();
    }

    // Three nights: settings and events from the log, settings carried to a log without
    // them, and settings and events from the archive; a mask-off stretch; the backup; a second
    // import after a restart adds nothing.
    void cardImports()
    {
        m_import->profile()->session->setBackupCardData(true);
        Folder one = nightFolder(QStringLiteral("DATA_1"), kNight, kEpoch, 60);
        // 15 seconds without the mask after 20 minutes.
        one.samples[QStringLiteral("PRE")].replace(12000, 150, QByteArray(150, char(5)));
        one.log = logRecord(kEpoch + 5, 2, (90 << 8) | 30, settingsPayload(40, 15, 150, 50, 0, 0x01, 2))
            + logRecord(kEpoch + 600, 3, 125) + logRecord(kEpoch + 700, 5, 0) + logRecord(kEpoch - 1, 7, 0)
            + logRecord(kEpoch + 3601, 7, 0) + logRecord(kEpoch + 3600, 8, 0);
        Folder two = nightFolder(QStringLiteral("DATA_2"), kNight.addDays(1), kEpoch + 86400, 30);
        two.log = logRecord(kEpoch + 86400 + 60, 7, 0);
        Folder three = nightFolder(QStringLiteral("DATA_10"), kNight.addDays(2), kEpoch + 2 * 86400, 30);
        QVERIFY(writeFolder(root(), one));
        QVERIFY(writeFolder(root(), two));
        QVERIFY(writeFolder(root(), three));
        ArchiveBlock block;
        // Two minutes longer than the folder: the snore of its last minute lies outside.
        block.minutes = 32;
        block.events[31].snore = 1;
        block.totals[4] = 1;
        block.minTenths = 45;
        block.maxTenths = 110;
        block.events[1].obstructive = 2;
        block.totals[0] = 2;
        QVERIFY(writeFile(root() + QStringLiteral("/0001.RAM"), archiveFile({block})));

        LogCapture log;
        QCOMPARE(m_import->import(m_card->path()), 3);
        QCOMPARE(rows("SELECT loader_name, serial_number, brand, model, model_number FROM machines"),
                 QStringLiteral("SefamLoader|SN123456|Sefam|S.Box Auto|S.Box Auto"));
        QCOMPARE(rows("SELECT session_id, start_time, end_time FROM sessions ORDER BY 1"),
                 QStringLiteral("%1|%2|%3\n%4|%5|%6\n%7|%8|%9")
                     .arg(kEpoch)
                     .arg(kNight.toMSecsSinceEpoch())
                     .arg(kNight.addSecs(3600).toMSecsSinceEpoch())
                     .arg(kEpoch + 86400)
                     .arg(kNight.addDays(1).toMSecsSinceEpoch())
                     .arg(kNight.addDays(1).addSecs(1800).toMSecsSinceEpoch())
                     .arg(kEpoch + 2 * 86400)
                     .arg(kNight.addDays(2).toMSecsSinceEpoch())
                     .arg(kNight.addDays(2).addSecs(1800).toMSecsSinceEpoch()));

        // Night one: fixed 9.0 cmH2O, events inside the session only, mask off for 15 s.
        QCOMPARE(setting(kEpoch, ch::PAPMode).toInt(), 1);
        QCOMPARE(setting(kEpoch, ch::Pressure).toDouble(), 9.0);
        QCOMPARE(setting(kEpoch, ch::RampTime).toInt(), 15);
        QCOMPARE(setting(kEpoch, SEFAM_MaskLeakSet).toInt(), 30);
        QCOMPARE(setting(kEpoch, SEFAM_Circuit).toInt(), 15);
        QCOMPARE(setting(kEpoch, SEFAM_HumidLevel).toInt(), 2);
        QCOMPARE(events(kEpoch, ch::Obstructive), 1);
        QCOMPARE(events(kEpoch, ch::ObstructiveHypopnea), 1);
        QCOMPARE(events(kEpoch, ch::VSnore), 0);
        QCOMPARE(events(kEpoch, ch::FlowLimit), 1);
        // Night two carries night one's settings; night three takes the archive's.
        QCOMPARE(setting(kEpoch + 86400, ch::PAPMode).toInt(), 1);
        QCOMPARE(setting(kEpoch + 86400, ch::Pressure).toDouble(), 9.0);
        QCOMPARE(events(kEpoch + 86400, ch::VSnore), 1);
        QCOMPARE(setting(kEpoch + 2 * 86400, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(kEpoch + 2 * 86400, ch::PressureMin).toDouble(), 4.5);
        QCOMPARE(setting(kEpoch + 2 * 86400, ch::PressureMax).toDouble(), 11.0);
        QCOMPARE(events(kEpoch + 2 * 86400, ch::Obstructive), 2);
        QCOMPARE(events(kEpoch + 2 * 86400, ch::VSnore), 0);
        QVERIFY(anyContains(log.texts(QtWarningMsg), QStringLiteral("\"DATA_10\" archive minutes disagree with the "
                                                                   "block totals — OA 2 2 CA 0 0 OH 0 0 CH 0 0 snore 0 1")));

        Machine *machine = m_import->machine(QStringLiteral("SN123456"));
        QVERIFY(machine);
        Session *s = machine->SessionExists(SessionID(kEpoch));
        QVERIFY(s && s->OpenEvents());
        const qint64 t0 = kNight.toMSecsSinceEpoch();
        const EventList *oa = s->eventlist().value(ch::Obstructive).value(0);
        QVERIFY(oa);
        QCOMPARE(oa->time(0), t0 + 587500);
        QCOMPARE(oa->data(0), 12.0F);
        QCOMPARE(s->slices().size(), 3);
        QCOMPARE(s->slices()[1].start, t0 + 1200000);
        QCOMPARE(s->slices()[1].end, t0 + 1215000);
        QCOMPARE(s->slices()[1].status, 3);
        // Mask pressure and pressure cut around the mask-off stretch; flow 127 with leak 10.
        QCOMPARE(s->eventlist().value(ch::MaskPressure).size(), 2);
        QCOMPARE(s->eventlist().value(ch::Pressure).size(), 2);
        const EventList *flow = s->eventlist().value(ch::FlowRate).value(0);
        QVERIFY(flow);
        QCOMPARE(qRound(flow->data(0) * 10), -65);
        Session *archived = machine->SessionExists(SessionID(kEpoch + 2 * 86400));
        QVERIFY(archived && archived->OpenEvents());
        const EventList *oa3 = archived->eventlist().value(ch::Obstructive).value(0);
        QVERIFY(oa3);
        QCOMPARE(oa3->time(0), kNight.addDays(2).toMSecsSinceEpoch() + 75000);
        QCOMPARE(oa3->time(1), kNight.addDays(2).toMSecsSinceEpoch() + 105000);

        const QString backup = machine->getBackupPath() + QStringLiteral("1200R/0001/");
        QVERIFY(QFile::exists(backup + QStringLiteral("DATA_1/DATA_1.FLW")));
        QVERIFY(QFile::exists(backup + QStringLiteral("0001.RAM")));

        QVERIFY(m_import->reopen());
        const auto before = m_import->snapshot();
        QCOMPARE(m_import->import(m_card->path()), 0);
        QCOMPARE(m_import->snapshot(), before);
        QCOMPARE(m_import->import(backup), 0);
        QCOMPARE(m_import->snapshot(), before);
        QVERIFY(!QFile::exists(backup + QStringLiteral("1200R")));
    }

    // Only stored sessions count: unreadable folders, empty ones and a second folder of the
    // same session are skipped with a warning, the files that cannot be read named; the rest
    // imports.
    void badFoldersSkipped()
    {
        Folder good = nightFolder(QStringLiteral("DATA_1"), kNight, kEpoch, 10);
        Folder same = nightFolder(QStringLiteral("DATA_2"), kNight, kEpoch, 10);
        Folder empty = nightFolder(QStringLiteral("DATA_3"), kNight.addDays(1), kEpoch + 86400, 10, 0xFF, 0xFF, 0xFF);
        Folder truncated = nightFolder(QStringLiteral("DATA_4"), kNight.addDays(2), kEpoch + 2 * 86400, 10);
        QVERIFY(writeFolder(root(), good));
        QVERIFY(writeFolder(root(), same));
        QVERIFY(writeFolder(root(), empty));
        QVERIFY(writeFolder(root(), truncated));
        for (const QString &c : {QStringLiteral("FLW"), QStringLiteral("PRE"), QStringLiteral("LK")})
            QVERIFY(QFile::resize(root() + QStringLiteral("/DATA_4/DATA_4.") + c, 60));
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/DATA_5")));
        LogCapture log;
        QCOMPARE(m_import->import(m_card->path()), 1);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), 1);
        const QStringList warnings = log.texts(QtWarningMsg);
        QVERIFY(anyContains(warnings, QStringLiteral("\"DATA_3\" skipped — no valid samples")));
        // Files that cannot be read are named and noted as not read: each record file of DATA_4,
        // the channel list DATA_5 lacks.
        QVERIFY(anyContains(warnings,
                            QStringLiteral("DATA_4/DATA_4.FLW could not be read: payload 22 is not a multiple")));
        QVERIFY(anyContains(warnings, QStringLiteral("DATA_5/DATA_5.INI could not be read: it does not exist")));
        QCOMPARE(m_import->skippedFiles().size(), 4);
    }

    // A card imported again after it changed: a night added is read alone (and carries the
    // settings of the held night before it), a file gone loses nothing, and a copy of the same
    // bytes reads nothing again; the card as it then lies costs a look at each file. A file of a
    // held night that cannot be read whole now is named, and the night keeps what is stored.
    void changedCardReadsOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("nights");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("named");
        QTest::newRow("a night added") << 2 << QString() << QString() << 1 << QString();
        QTest::newRow("a record file removed") << 2 << "DATA_1/DATA_1.PRE" << QString() << 0 << QString();
        QTest::newRow("the card copied anew") << 2 << QString() << QString() << 0 << QString();
        QTest::newRow("a held night's flow cut")
            << 2 << QString() << "DATA_1/DATA_1.FLW" << 0
            << "could not be read: payload 6150 is not a multiple of record size 103";
    }
    void changedCardReadsOnlyWhatChanged()
    {
        QFETCH(int, nights);
        QFETCH(QString, removed);
        QFETCH(QString, cut);
        QFETCH(int, stored);
        QFETCH(QString, named);
        const auto writeNights = [this](int count) {
            for (int n = 0; n < count; ++n) {
                Folder f = nightFolder(QStringLiteral("DATA_%1").arg(n + 1), kNight.addDays(n), kEpoch + n * 86400, 10);
                // The first night's settings carry to the second.
                f.log = n == 0 ? logRecord(kEpoch + 5, 2, (90 << 8) | 30, settingsPayload(40, 15, 150, 50, 0, 0x01, 2))
                               : logRecord(kEpoch + n * 86400 + 60, 7, 0);
                if (!writeFolder(root(), f))
                    return false;
            }
            return true;
        };
        QVERIFY(writeNights(nights));
        QCOMPARE(m_import->import(m_card->path()), nights);
        const QMap<QString, QStringList> expected = storedtables::imported();
        cleanup();
        init();

        QVERIFY(writeNights(stored == 1 ? 1 : nights));
        QCOMPARE(m_import->import(m_card->path()), stored == 1 ? 1 : nights);
        // Every file written anew: new times of change.
        QVERIFY(writeNights(nights));
        if (!removed.isEmpty())
            QVERIFY(QFile::remove(root() + QLatin1Char('/') + removed));
        const QString cutPath = root() + QLatin1Char('/') + cut;
        if (!cut.isEmpty())
            QVERIFY(QFile::resize(cutPath, QFileInfo(cutPath).size() - 30));
        {
            LogCapture log;
            QCOMPARE(m_import->import(m_card->path()), stored);
            const QStringList problems = log.problems();
            QVERIFY2(problems.size() == (named.isEmpty() ? 0 : 1), qPrintable(problems.join('\n')));
            if (!named.isEmpty())
                QVERIFY2(problems.first().startsWith(QStringLiteral("SefamLoader::Open: ") + cutPath)
                             && problems.first().endsWith(named),
                         qPrintable(problems.first()));
            QCOMPARE(m_import->skippedFiles().size(), named.isEmpty() ? 0 : 1);
            QCOMPARE(log.texts(QtDebugMsg).filter(QStringLiteral("is read again")).size(), named.isEmpty() ? 0 : 1);
        }
        const QString diff = storedtables::difference(expected, storedtables::imported(), 20);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        if (!named.isEmpty())
            return;

        LogCapture log;
        QCOMPARE(m_import->import(m_card->path()), 0);
        QCOMPARE(log.texts(QtDebugMsg).filter(QStringLiteral("are as they were read")).size(), 1);
    }

    // More nights than the loader holds before it stores: every one is stored once.
    void manyNights()
    {
        const int nights = 2 * SefamLoader::kStoreBatch + 3;
        for (int n = 0; n < nights; ++n) {
            QVERIFY(writeFolder(root(), nightFolder(QStringLiteral("DATA_%1").arg(n + 1), kNight.addDays(n),
                                                    kEpoch + n * 86400, 1)));
        }
        QCOMPARE(m_import->import(m_card->path()), nights);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(DISTINCT session_id) FROM sessions")), nights);
        QCOMPARE(m_import->import(m_card->path()), 0);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), nights);
    }

    // Two folders of one card with one start, of other lengths and pressures: one id, two
    // recordings. The first is stored with the card's other night, the second skipped and said;
    // the next run stores nothing and says it again.
    void twoRecordingsWithOneIdKeepTheRest()
    {
        QVERIFY(writeFolder(root(), nightFolder(QStringLiteral("DATA_1"), kNight, kEpoch, 20)));
        QVERIFY(writeFolder(root(), nightFolder(QStringLiteral("DATA_2"), kNight, kEpoch, 30, 120)));
        QVERIFY(writeFolder(root(), nightFolder(QStringLiteral("DATA_3"), kNight.addDays(1), kEpoch + 86400, 20)));
        const QString said = QStringLiteral(" in %1 was not stored: the recording starting ").arg(m_card->path());
        QCOMPARE(m_import->import(m_card->path()), 2);
        QVERIFY2(m_import->skippedRecordings().startsWith(QStringLiteral("The recording starting "))
                     && m_import->skippedRecordings().contains(said)
                     && m_import->skippedRecordings().contains(QStringLiteral(", read by this import, has the same id")),
                 qPrintable(m_import->skippedRecordings()));
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);
        const auto kept = m_import->snapshot();
        QCOMPARE(m_import->import(m_card->path()), 0);
        QVERIFY2(!m_import->skippedRecordings().isEmpty(), "the second run says nothing");
        QCOMPARE(storedtables::difference(kept, m_import->snapshot()), QString());
    }

    // A serial with separators and zero bytes stays the machine's text but names no folder.
    void unsafeSerialConfined()
    {
        m_import->profile()->session->setBackupCardData(true);
        Folder f = nightFolder(QStringLiteral("DATA_1"), kNight, kEpoch, 10);
        f.serial = QStringLiteral("../..") + QChar(0) + QStringLiteral("/x");
        QVERIFY(writeFolder(root(), f));
        QCOMPARE(m_import->import(m_card->path()), 1);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM machines")), 1);
        const QString serial = storedtables::rows("SELECT serial_number FROM machines").value(0);
        QVERIFY(serial.contains(QStringLiteral("/x")));
        Machine *machine = m_import->machine(serial);
        QVERIFY(machine);
        const QString backup = machine->getBackupPath();
        QVERIFY(!backup.isEmpty());
        QVERIFY(!backup.contains(QStringLiteral("/x")));
        QVERIFY(QFile::exists(backup + QStringLiteral("1200R/0001/DATA_1/DATA_1.FLW")));
        QVERIFY(backup.endsWith(QStringLiteral("/SefamLoader_") + machine->hexID() + QStringLiteral("/Backup/")));
    }

    // Pressure below 2 cmH2O for ten seconds or more is mask-off time: slices and cut waveforms.
    void maskOff_data()
    {
        QTest::addColumn<QList<int>>("runs"); // start sample, length, byte; PRE at 10 per second
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("pressurePieces");
        QTest::newRow("15 s off") << QList<int>{12000, 150, 5} << QList<int>{2, 3, 2} << 2;
        QTest::newRow("9.9 s is no stretch") << QList<int>{12000, 99, 5} << QList<int>{} << 1;
        QTest::newRow("off at the start") << QList<int>{0, 150, 0xFF} << QList<int>{3, 2} << 1;
        QTest::newRow("two stretches") << QList<int>{1000, 100, 5, 1400, 100, 5} << QList<int>{2, 3, 2, 3, 2} << 3;
        QTest::newRow("one missing sample") << QList<int>{500, 1, 0xFF} << QList<int>{} << 2;
    }
    void maskOff()
    {
        QFETCH(QList<int>, runs);
        QFETCH(QList<int>, statuses);
        QFETCH(int, pressurePieces);
        Folder f = nightFolder(QStringLiteral("DATA_1"), kNight, kEpoch, 60, 25);
        QByteArray &pre = f.samples[QStringLiteral("PRE")];
        for (int i = 0; i + 2 < runs.size(); i += 3)
            pre.replace(runs[i], runs[i + 1], QByteArray(runs[i + 1], char(runs[i + 2])));
        QVERIFY(writeFolder(root(), f));
        QCOMPARE(m_import->import(m_card->path()), 1);
        Session *s = m_import->machine(QStringLiteral("SN123456"))->SessionExists(SessionID(kEpoch));
        QVERIFY(s && s->OpenEvents());
        QList<int> got;
        for (const SessionSlice &slice : s->slices())
            got << slice.status;
        QCOMPARE(got, statuses);
        if (!statuses.isEmpty()) {
            QCOMPARE(s->slices().first().start, kNight.toMSecsSinceEpoch());
            QCOMPARE(s->slices().last().end, kNight.toMSecsSinceEpoch() + 3600000);
        }
        // The sample left out, or the mask-off stretch, splits both pressure waveforms.
        QCOMPARE(int(s->eventlist().value(ch::MaskPressure).size()), pressurePieces);
        QCOMPARE(int(s->eventlist().value(ch::Pressure).size()), pressurePieces);
    }

    // Where the session folders may lie, and the identity read from them.
    void identity_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("createdBy");
        QTest::addColumn<bool>("detected");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("model");
        QTest::newRow("model code folder") << "1279R/0001" << "" << true << "Sanrai" << "Sanrai Reve" << "1279R";
        QTest::newRow("created by wins text") << "1200R/0001" << "s.box_auto" << true << "Sefam" << "Sefam S.Box"
                                              << "S.Box Auto";
        QTest::newRow("accented text by code") << "1279R/0001" << "Rêve Auto" << true << "Sanrai" << "Sanrai Reve"
                                               << "Rêve Auto";
        QTest::newRow("digits folder") << "0001" << "nea auto" << true << "Sefam" << "Sefam Nea" << "Néa Auto";
        QTest::newRow("two letters not searched") << "1279RX/0001" << "" << false << "Sefam" << "Sefam" << "";
        QTest::newRow("root itself") << "" << "Other" << true << "Sefam" << "Sefam" << "Other";
    }
    void identity()
    {
        QFETCH(QString, layout);
        QFETCH(QString, createdBy);
        QFETCH(bool, detected);
        QFETCH(QString, brand);
        QFETCH(QString, series);
        QFETCH(QString, model);
        Folder f = nightFolder(QStringLiteral("DATA_1"), kNight, 0, 1);
        f.createdBy = createdBy;
        QVERIFY(writeFolder(layout.isEmpty() ? m_card->path() : m_card->path() + QLatin1Char('/') + layout, f));
        SefamLoader loader;
        QCOMPARE(loader.Detect(m_card->path()), detected);
        const MachineInfo info = loader.PeekInfo(m_card->path());
        QCOMPARE(info.brand, brand);
        QCOMPARE(info.series, series);
        QCOMPARE(info.model, model);
        QCOMPARE(info.serial, detected ? QStringLiteral("SN123456") : QString());
        QCOMPARE(info.loadername, QStringLiteral("SefamLoader"));
    }
};

QUILM_TEST_MAIN(TestSefamImport)
#include "tst_sefamImport.moc"
