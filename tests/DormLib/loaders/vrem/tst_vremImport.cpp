#include "DormLib/common/fileUtils.h"
#include "DormLib/loaders/vrem/vremLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/vrem/vremFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vremfolder;

namespace {

// 1 March 2024 22:00 UTC and the next night.
const qint64 kNight1 = 1709330400;
const qint64 kNight2 = kNight1 + 86400;

bool anyContains(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(), [&text](const QString &l) { return l.contains(text); });
}

} // namespace

// vREM data folders imported as the application imports them.
class TestVremImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString folder(const QString &name = QStringLiteral("VREM_data")) const { return m_dir->path() + '/' + name; }
    QString rows(const QString &sql) const { return storedtables::rows(sql).join('\n'); }
    int eventCount(qint64 id, ChannelID channel) const { return m_import->eventCount(id, int(channel)); }
    QVariant setting(qint64 id, ChannelID channel) const
    {
        return m_import->db().scalar(QStringLiteral("SELECT st.value FROM session_settings st JOIN sessions s ON "
                                                    "s.id = st.session_id WHERE s.session_id = %1 AND st.channel_id = %2")
                                         .arg(id)
                                         .arg(channel));
    }
    // Times and values of a channel's events in the stored session.
    QList<QPair<qint64, float>> events(const QString &serial, qint64 id, ChannelID channel) const
    {
        QList<QPair<qint64, float>> out;
        Machine *m = m_import->machine(serial);
        Session *s = m ? m->SessionExists(SessionID(id)) : nullptr;
        if (!s || !s->OpenEvents())
            return out;
        for (EventList *list : s->eventlist().value(channel))
            for (quint32 i = 0; i < list->count(); ++i)
                out.append({list->time(i), list->data(i)});
        return out;
    }

    Folder twoNights() const
    {
        Folder f;
        f.program << programLine(kNight1 * 1000, (kNight1 + 3600) * 1000) << programLine(kNight2 * 1000, (kNight2 + 3600) * 1000);
        f.data[QStringLiteral("OD123")][QStringLiteral("OD0001.dat")] = night(kNight1, 200);
        f.data[QStringLiteral("OD123")][QStringLiteral("od0002.dat")] = night(kNight2, 100);
        return f;
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        VREMLoader::Register();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void init()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<VREMLoader>()));
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_import.reset();
        m_dir.reset();
    }

    // The machine, its sessions with settings, flow, pressure and events, the backup; after a
    // restart the same folder adds nothing, and neither does its backup.
    // More nights than the loader holds before it stores, in one file per night and a last file
    // holding two: every one is stored once.
    void manyNights()
    {
        Folder f;
        const int nights = 2 * VREMLoader::kStoreBatch + 3;
        for (int n = 0; n < nights; ++n) {
            const qint64 start = kNight1 + qint64(n) * 86400;
            f.program << programLine(start * 1000, (start + 60) * 1000);
            const QString file = QStringLiteral("OD%1.dat").arg(qMin(n, nights - 2), 4, 10, QLatin1Char('0'));
            f.data[QStringLiteral("OD123")][file] += night(start, 60);
        }
        QVERIFY(write(folder(), f));
        QCOMPARE(m_import->import(m_dir->path()), nights);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(DISTINCT session_id) FROM sessions")), nights);
        QCOMPARE(eventCount(kNight1 + qint64(nights - 1) * 86400, ch::FlowRate), 60 * 25);
        QCOMPARE(m_import->import(m_dir->path()), 0);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), nights);
    }

    void folderImports()
    {
        QVERIFY(write(folder(), twoNights()));
        QCOMPARE(m_import->import(m_dir->path()), 2);
        QCOMPARE(rows("SELECT loader_name, serial_number, brand, model, model_number, series FROM machines"),
                 QStringLiteral("vREM|123|vREM||vREM CPAP V1A|vREM one"));
        QCOMPARE(rows("SELECT session_id, start_time, end_time FROM sessions ORDER BY 1"),
                 QStringLiteral("%1|%2|%3\n%4|%5|%6")
                     .arg(kNight1)
                     .arg(kNight1 * 1000)
                     .arg((kNight1 + 3600) * 1000)
                     .arg(kNight2)
                     .arg(kNight2 * 1000)
                     .arg((kNight2 + 3600) * 1000));
        QCOMPARE(eventCount(kNight1, ch::FlowRate), 200 * 25);
        QCOMPARE(eventCount(kNight2, ch::FlowRate), 100 * 25);
        QCOMPARE(eventCount(kNight1, ch::Pressure), 200);
        QCOMPARE(events(QStringLiteral("123"), kNight1, ch::Hypopnea),
                 (QList<QPair<qint64, float>>{{(kNight1 + 10) * 1000, 10}}));
        QCOMPARE(events(QStringLiteral("123"), kNight1, ch::Pressure).value(0).second, 10.0F);
        QCOMPARE(setting(kNight1, ch::PressureMin).toDouble(), 5.0);
        QCOMPARE(setting(kNight1, ch::PressureMax).toDouble(), 12.0);
        QCOMPARE(setting(kNight1, ch::RampPressure).toDouble(), 4.0);
        QCOMPARE(setting(kNight1, ch::RampTime).toDouble(), 15.0);

        Machine *machine = m_import->machine(QStringLiteral("123"));
        QVERIFY(machine);
        const QString backup = machine->getBackupPath() + QStringLiteral("VREM_data/");
        QVERIFY(QFile::exists(backup + QStringLiteral("PI.txt")));
        QVERIFY(QFile::exists(backup + QStringLiteral("DI.txt")));
        QVERIFY(QFile::exists(backup + QStringLiteral("OD123/od0002.dat")));

        // Each fixture empties the registry; the reopened profile needs the loader.
        if (!findLoader(QStringLiteral("vREM")))
            registerLoader(new VREMLoader);
        QVERIFY(m_import->reopen());
        const auto before = m_import->snapshot();
        QCOMPARE(m_import->import(m_dir->path()), 0);
        QCOMPARE(storedtables::difference(before, m_import->snapshot()), QString());
        QCOMPARE(m_import->import(backup), 0);
        QVERIFY(!QFile::exists(backup + QStringLiteral("VREM_data")));
    }

    // Start, flow, flow, hypopnea, pressure, flow, end: three seconds of smoothed flow and the
    // pressure from the third second on.
    void packetsOfOneSession()
    {
        Folder f;
        f.program << programLine(kNight1 * 1000, (kNight1 + 60) * 1000);
        QByteArray data = shortPacket('O', kNight1);
        data += flowPacket(QVector<qint8>{4, 8, 12, 16, 20});
        data += flowPacket({});
        data += shortPacket('E', kNight1 + 1, 0x01) + shortPacket('E', kNight1 + 1, 0x03);
        data += shortPacket('P', kNight1 + 1, 100);
        data += flowPacket({}) + shortPacket('A', kNight1 + 3);
        f.data[QStringLiteral("OD1")][QStringLiteral("OD1.bin")] = QByteArray("\x00\x7b", 2) + data;
        QVERIFY(write(folder(), f));
        QCOMPARE(m_import->import(folder()), 1);
        const auto flow = events(QStringLiteral("1"), kNight1, ch::FlowRate);
        QCOMPARE(flow.size(), 75);
        QList<float> firstFive;
        for (int i = 0; i < 5; ++i)
            firstFive << flow[i].second;
        QCOMPARE(firstFive, (QList<float>{4, 6, 8, 10, 14}));
        QCOMPARE(events(QStringLiteral("1"), kNight1, ch::Hypopnea),
                 (QList<QPair<qint64, float>>{{(kNight1 + 1) * 1000, 10}}));
        QCOMPARE(eventCount(kNight1, ch::AllApnea), 0);
        QCOMPARE(events(QStringLiteral("1"), kNight1, ch::Pressure),
                 (QList<QPair<qint64, float>>{{(kNight1 + 2) * 1000, 10}}));
    }

    void modeSettings_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("papMode");
        QTest::addColumn<QVariant>("flexSet");
        QTest::addColumn<QVariant>("flexLevel");
        QTest::newRow("CPAP") << 1 << 1 << QVariant(0) << QVariant();
        QTest::newRow("CPAP with flex") << 2 << 1 << QVariant(1) << QVariant(3);
        QTest::newRow("APAP") << 3 << 2 << QVariant(0) << QVariant();
        QTest::newRow("APAP with flex") << 4 << 2 << QVariant(1) << QVariant(3);
        QTest::newRow("unknown") << 5 << 0 << QVariant() << QVariant();
    }
    void modeSettings()
    {
        QFETCH(int, mode);
        QFETCH(int, papMode);
        QFETCH(QVariant, flexSet);
        QFETCH(QVariant, flexLevel);
        Folder f;
        f.program << programLine(kNight1 * 1000, (kNight1 + 600) * 1000, "12", "5", "4", "15", 3, mode);
        f.data[QStringLiteral("OD7")][QStringLiteral("OD1")] = night(kNight1, 5);
        QVERIFY(write(folder(), f));
        QCOMPARE(m_import->import(folder()), 1);
        QCOMPARE(setting(kNight1, ch::PAPMode).toInt(), papMode);
        QCOMPARE(setting(kNight1, vREM_Mode).toInt(), papMode);
        QCOMPARE(setting(kNight1, vREMFlexSet).isNull(), flexSet.isNull());
        QCOMPARE(setting(kNight1, vREMFlexSet).toInt(), flexSet.toInt());
        QCOMPARE(setting(kNight1, vREMFlexLevel).isNull(), flexLevel.isNull());
        QCOMPARE(setting(kNight1, vREMFlexLevel).toInt(), flexLevel.toInt());
    }

    // The on/off flex setting is the relief mode, the 1-7 level its level.
    void reliefChannels()
    {
        const auto &loader = static_cast<const VREMLoader &>(m_import->loader());
        QCOMPARE(loader.modeChannel(), ChannelID(0xEA56));
        QCOMPARE(loader.pressureReliefLevelChannel(), ChannelID(0xEA57));
        QCOMPARE(loader.pressureReliefModeChannel(), ChannelID(0xEA58));
        QCOMPARE(schema::channel[vREMFlexSet].code(), QStringLiteral("vREMFlexSet"));
        QCOMPARE(schema::channel[vREMFlexLevel].option(7), QStringLiteral("7"));
    }

    // Only stored sessions count: start packets without their line, a line repeated, a night
    // imported before.
    void countsOnlyStored()
    {
        Folder f = twoNights();
        f.program << programLine(kNight1 * 1000, (kNight1 + 1800) * 1000);
        f.data[QStringLiteral("OD123")][QStringLiteral("OD0003.dat")] = night(kNight2 + 86400, 20);
        QVERIFY(write(folder(), f));
        LogCapture log;
        QCOMPARE(m_import->import(folder()), 2);
        QVERIFY(anyContains(log.texts(QtDebugMsg), QStringLiteral("No matching time found for ")));
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), 2);

        // Folder without a single matching line: nothing stored, no failure.
        f.program = QStringList{programLine(1000, 2000)};
        QVERIFY(write(folder(QStringLiteral("vrem2")), f));
        QCOMPARE(m_import->import(folder(QStringLiteral("vrem2"))), 0);
    }

    // A session whose end packet never came ends with its last sample.
    void unterminatedSession()
    {
        Folder f;
        f.program << programLine(kNight1 * 1000, (kNight1 + 3600) * 1000);
        f.data[QStringLiteral("OD9")][QStringLiteral("OD1")] = night(kNight1, 30, 100, false);
        QVERIFY(write(folder(), f));
        LogCapture log;
        QCOMPARE(m_import->import(folder()), 1);
        QVERIFY(anyContains(log.texts(QtWarningMsg), QStringLiteral("has no end record; closed at its last sample")));
        QCOMPARE(rows("SELECT start_time, end_time FROM sessions"),
                 QStringLiteral("%1|%2").arg(kNight1 * 1000).arg((kNight1 + 30) * 1000));
        QCOMPARE(eventCount(kNight1, ch::FlowRate), 30 * 25);
    }

    // One machine per OD folder; PeekInfo reads the folder it is given, whatever was imported last.
    void machinePerDeviceFolder()
    {
        Folder f;
        f.program << programLine(kNight1 * 1000, (kNight1 + 600) * 1000) << programLine(kNight2 * 1000, (kNight2 + 600) * 1000);
        f.data[QStringLiteral("OD123")][QStringLiteral("OD1")] = night(kNight1, 5);
        f.data[QStringLiteral("od456")][QStringLiteral("OD1")] = night(kNight2, 5);
        QVERIFY(write(folder(), f));
        Folder other;
        other.device = QStringLiteral("Model X");
        other.data[QStringLiteral("OD999")][QStringLiteral("OD1")] = QByteArray();
        QVERIFY(write(folder(QStringLiteral("VREM_other")), other));

        VREMLoader &loader = static_cast<VREMLoader &>(m_import->loader());
        QCOMPARE(loader.PeekInfo(folder()).serial, QStringLiteral("123"));
        QCOMPARE(m_import->import(folder()), 2);
        QCOMPARE(rows("SELECT serial_number, model_number FROM machines ORDER BY 1"),
                 QStringLiteral("123|vREM CPAP V1A\n456|vREM CPAP V1A"));
        const MachineInfo info = loader.PeekInfo(folder(QStringLiteral("VREM_other")));
        QCOMPARE(info.serial, QStringLiteral("999"));
        QCOMPARE(info.modelnumber, QStringLiteral("vREM CPAP Model X"));
        QCOMPARE(loader.PeekInfo(m_dir->path() + QStringLiteral("/none")).loadername, QString());
    }

    // Folder names that are no safe path components stay the serial but never make a path.
    void unsafeSerial_data()
    {
        QTest::addColumn<QString>("odFolder");
        QTest::newRow("dot dot") << QStringLiteral("OD..");
        QTest::newRow("dot") << QStringLiteral("OD.");
        QTest::newRow("backslashes") << QStringLiteral("OD\\..\\..\\x");
    }
    void unsafeSerial()
    {
        QFETCH(QString, odFolder);
        Folder f;
        f.program << programLine(kNight1 * 1000, (kNight1 + 600) * 1000);
        f.data[odFolder][QStringLiteral("OD1")] = night(kNight1, 5);
        QVERIFY(write(folder(), f));
        QCOMPARE(m_import->import(folder()), 1);
        Machine *machine = m_import->machine(odFolder.mid(2));
        QVERIFY(machine);
        const QString profileFolder = QFileInfo(machine->getDataPath()).absolutePath();
        QVERIFY(!machine->getDataPath().isEmpty());
        QVERIFY(liesInside(machine->getBackupPath(), machine->getDataPath()));
        QVERIFY(QFile::exists(machine->getBackupPath() + QStringLiteral("VREM_data/PI.txt")));
        QVERIFY(!QFile::exists(profileFolder + QStringLiteral("/x")));
    }
};

QUILM_TEST_GUILESS_MAIN(TestVremImport)
#include "tst_vremImport.moc"
