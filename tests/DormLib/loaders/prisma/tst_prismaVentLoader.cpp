// prisma VENT cards: device folders, day archives, parameter logs, sessions and whole imports.
#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/prisma/prismaChannels.h"
#include "DormLib/loaders/prisma/prismaLoader.h"
#include "DormLib/loaders/prisma/prismaVentLoader.h"
#include "DormLib/loaders/prisma/prismaVentParameterLog.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/prisma/prismaCard.h"
#include "support/prisma/prismaStored.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using prismacard::VentDay;
using prismacard::VentEvent;
using prismacard::VentParameter;
using prismacard::VentRecording;
using prismacard::WmSignal;

namespace {

const QString kSerial = QStringLiteral("V123");
const QDate kDay(2024, 3, 1);

QDateTime at(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, EDFInfo::timeZone);
}

// A recording of seconds with a flow signal and an SpO2 signal, all zero unless given, and a
// pulse signal when one is given.
QByteArray recording(const QDateTime &start, int seconds, const QList<qint16> &saturation = {},
                     const QList<qint16> &pulseRate = {})
{
    WmSignal flow("Patient Flow", 2, 25, {}, "-32768", "32767", "-327.68", "327.67", "L/min");
    WmSignal spo2("SpO2 Value", 1, 1, {}, "0", "255", "0", "255", "%");
    WmSignal pressure("Airway Pressure", 1, 1, {}, "0", "255", "0", "25.5", "cmH2O");
    WmSignal pulse("Pulse Rate", 1, 1, {}, "0", "255", "0", "255", "bpm");
    for (int i = 0; i < seconds; ++i) {
        for (int k = 0; k < 25; ++k)
            flow.samples.append(qint16((i * 25 + k) % 50 - 25));
        spo2.samples.append(saturation.value(i));
        pressure.samples.append(qint16(50 + i % 10));
        pulse.samples.append(pulseRate.value(i));
    }
    if (pulseRate.isEmpty())
        return prismacard::wmedf(start, {flow, spo2, pressure});
    return prismacard::wmedf(start, {flow, spo2, pressure, pulse});
}


} // namespace

class TestPrismaVentLoader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<LoaderImportFixture> m_fixture;
    int m_cards = 0;

    LoaderImportFixture &f() { return *m_fixture; }
    QString newCard() { return m_tmp.filePath(QStringLiteral("card%1").arg(++m_cards)); }

    // A device folder of the test serial, with one day archive of date when one is given.
    static bool deviceFolder(const QString &folder, const QString &date = QString())
    {
        QList<VentDay> days;
        if (!date.isEmpty())
            days.append(prismacard::standardVentDay(QDate::fromString(date, Qt::ISODate), 1, {}));
        return prismacard::writeVentFolder(folder, prismacard::ventDeviceXml(kSerial), days);
    }

    QStringList events(qint64 sessionId, ChannelID channel)
    {
        return prismastored::events(f().machine(kSerial), sessionId, channel);
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        PrismaLoader().registerChannels();
        PrismaVentLoader().registerChannels();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void init()
    {
        m_fixture = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_fixture->open(std::make_unique<PrismaVentLoader>()));
        f().profile()->session->setBackupCardData(true);
    }
    void cleanup() { m_fixture.reset(); }

    void deviceFolders_data()
    {
        QTest::addColumn<QStringList>("folders"); // device folders made below the card
        QTest::addColumn<QStringList>("found");
        QTest::newRow("the card itself") << QStringList{".", "inner"} << QStringList{"."};
        QTest::newRow("directly inside") << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("inside a WM folder") << QStringList{"x", "wm01/dev"} << QStringList{"wm01/dev", "x"};
        QTest::newRow("too deep") << QStringList{"WM1/a/dev", "other/dev"} << QStringList{};
    }
    void deviceFolders()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, found);
        const QString card = newCard();
        for (const QString &folder : folders)
            QVERIFY(deviceFolder(card + "/" + folder));
        QStringList expected;
        for (const QString &folder : found)
            expected << QFileInfo(card + "/" + folder).absoluteFilePath();
        QStringList got = findDeviceFolders(card);
        QCOMPARE(got, expected);
        QCOMPARE(PrismaVentLoader().Detect(card), !found.isEmpty());
    }

    void notDeviceFolders_data()
    {
        QTest::addColumn<QByteArray>("deviceXml");
        QTest::addColumn<QString>("marker");
        QTest::newRow("marker missing") << QByteArray("<Device_settings/>") << "";
        QTest::newRow("text after 4096 bytes")
            << QByteArray(4100, ' ') + "<Device_settings/>" << "configuration.json";
        QTest::newRow("other text") << QByteArray("<Device/>") << "prismaVENT.sdpvdat";
    }
    void notDeviceFolders()
    {
        QFETCH(QByteArray, deviceXml);
        QFETCH(QString, marker);
        const QString card = newCard();
        QVERIFY(testfiles::writeFile(card + "/device.xml", deviceXml));
        if (!marker.isEmpty())
            QVERIFY(testfiles::writeFile(card + "/" + marker, "{}"));
        QVERIFY(!isDeviceFolder(card));
        QVERIFY(findDeviceFolders(card).isEmpty());
    }

    // The folder with the newest day archive wins; on equal dates the first listed.
    void chosenFolder_data()
    {
        QTest::addColumn<QStringList>("dates"); // of folders a, b, c; empty: no archive
        QTest::addColumn<QString>("chosen");
        QTest::newRow("newest") << QStringList{"2024-01-01", "2024-02-01", "2023-12-01"} << "b";
        QTest::newRow("equal dates") << QStringList{"2024-01-01", "2024-01-01", ""} << "a";
        QTest::newRow("archives beat none") << QStringList{"", "", "2020-01-01"} << "c";
        QTest::newRow("none has archives") << QStringList{"", "", ""} << "a";
    }
    void chosenFolder()
    {
        QFETCH(QStringList, dates);
        QFETCH(QString, chosen);
        const QString card = newCard();
        for (int i = 0; i < dates.size(); ++i)
            QVERIFY(deviceFolder(card + "/" + QChar('a' + i), dates.at(i)));
        QCOMPARE(QFileInfo(chooseDeviceFolder(card)).fileName(), chosen);
    }

    // By date; archives of one date in ordinal name order.
    void dayArchives()
    {
        const QString folder = newCard();
        for (const char *name : {"12_2024-03-01.zip", "3_2024-02-28.zip", "1_2024-01-01.zip", "10_2024-01-01.zip",
                                 "2_2024-01-01.zip", "7_2024-01-02.ZIP", "x_2024-01-01.zip", "7_2024-1-01.zip",
                                 "7-2024-01-01.zip", "7_2024-01-01.zip.bak"})
            QVERIFY(testfiles::writeFile(folder + "/" + name, "z"));
        QCOMPARE(listDayArchives(folder),
                 (QStringList{"10_2024-01-01.zip", "1_2024-01-01.zip", "2_2024-01-01.zip", "7_2024-01-02.ZIP",
                              "3_2024-02-28.zip", "12_2024-03-01.zip"}));
    }

    void identity_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected"); // model|modelnumber|serial|properties; empty: none
        QTest::newRow("VENT50-C") << prismacard::ventDeviceXml(" S1 ", " 5 ", "anything", "42")
                                  << "prisma VENT50-C|5|S1|WM_number=42,firmware=3.1";
        QTest::newRow("type text") << prismacard::ventDeviceXml("S1", "05", "40") << "prisma VENT 40|05|S1|firmware=3.1";
        QTest::newRow("no type text") << prismacard::ventDeviceXml("S1", "9") << "prisma VENT|9|S1|firmware=3.1";
        QTest::newRow("blank serial") << prismacard::ventDeviceXml("   ") << "";
        QTest::newRow("not XML") << QByteArray("<Device_settings><Device_sn>") << "";
    }
    void identity()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        const QString card = newCard();
        QVERIFY(prismacard::writeVentFolder(card, xml, {}));
        const MachineInfo info = PrismaVentLoader().PeekInfo(card);
        QStringList properties;
        for (auto it = info.properties.cbegin(); it != info.properties.cend(); ++it)
            properties << it.key() + "=" + it.value();
        properties.sort();
        const QString got = info.type == MT_UNKNOWN
                                ? QString()
                                : QStringList{info.model, info.modelnumber, info.serial, properties.join(',')}.join('|');
        QCOMPARE(got, expected);
    }

    void parameterTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms"); // -1: no match
        QTest::newRow("fraction") << "1:02:03.4" << qint64(3723400);
        QTest::newRow("plus") << "+0:00:00" << qint64(0);
        QTest::newRow("next day, blanks") << " 25:00:00 " << qint64(90000000);
        QTest::newRow("two-digit fraction") << "0:00:01.05" << qint64(1050);
        QTest::newRow("one-digit minutes") << "01:2:03" << qint64(-1);
        QTest::newRow("four-digit fraction") << "1:02:03.4567" << qint64(-1);
        QTest::newRow("huge hours") << "99999999999999999999:00:00" << qint64(-1);
    }
    void parameterTime()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        qint64 got = -1;
        QCOMPARE(parseParameterTime(text, got), ms >= 0);
        QCOMPARE(got, ms);
    }

    // Which change is in effect: up to 999 ms after the session start, the later of equal times,
    // and program entries only in their program.
    void parameterLookups()
    {
        const QByteArray map = prismacard::parametersMap({{"A", 1}, {"B", 2}});
        const QByteArray log = prismacard::parameterXml(
            kDay, {{"1:00:00.999", 1, 5}, {"1:00:01", 1, 6}, {"2:00:00", 1, 7}, {"2:00:00", 1, 8},
                   {"0:00:00", 2, 1, 1}, {"0:00:00", 2, 3, 3}, {"0:00:00", 2, 4, -1}, {"bad", 1, 99}});
        PrismaVentParameterLog parameters;
        QVERIFY(loadParameterLog(parameters, log, map));
        const qint64 start = at(kDay, QTime(1, 0)).toMSecsSinceEpoch();
        bool found = false;
        QCOMPARE(parameters.value("A", start + 999, &found), 5);
        QVERIFY(found);
        QCOMPARE(parameters.value("A", start + 1000), 6);
        QCOMPARE(parameters.value("A", start + 3600000), 8);
        QCOMPARE(parameters.value("A", start - 1, &found), 0);
        QVERIFY(!found);
        QCOMPARE(parameters.programValue("B", 1, start), 1);
        parameters.value("B", start, &found);
        QVERIFY(!found);
        parameters.programValue("B", 0, start, &found);
        QVERIFY(!found);
        parameters.programValue("B", 3, start, &found);
        QVERIFY(!found);

        PrismaVentParameterLog unusable;
        QVERIFY(!loadParameterLog(unusable, log, QByteArray()));
        QVERIFY(!loadParameterLog(unusable, prismacard::parameterXml(QDate(), {}), map));
    }

    // A VENT card imports end to end: settings of the S/T program, waveforms, events paired from
    // begin and end, the backup under its WM folder; a second import adds nothing.
    // An SpO2 above 100 % or of 0, and a pulse of 0, is no reading: the signal's list breaks
    // there. A value above 100 % is told about once for the file.
    void oximetryGaps_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<qint16>("gap");
        QTest::addColumn<int>("told"); // values above 100 % said
        QTest::newRow("SpO2 above 100") << 0x1801 << qint16(127) << 2;
        QTest::newRow("SpO2 0") << 0x1801 << qint16(0) << 0;
        QTest::newRow("pulse 0") << 0x1800 << qint16(0) << 0;
    }
    void oximetryGaps()
    {
        QFETCH(int, channel);
        QFETCH(qint16, gap);
        QFETCH(int, told);
        const QString card = newCard();
        const QDateTime first = at(kDay, QTime(22, 0));
        QList<qint16> values(10, 95);
        values[4] = gap;
        values[5] = gap == 0 ? gap : qint16(gap - 1);
        const QList<qint16> spo2 = channel == 0x1801 ? values : QList<qint16>(10, 95);
        const QList<qint16> pulse = channel == 0x1800 ? values : QList<qint16>(10, 95);
        QVERIFY(prismacard::writeVentFolder(card + "/WM_X/dev", prismacard::ventDeviceXml(kSerial),
                                            {prismacard::standardVentDay(kDay, 1, {{"0001", recording(first, 10, spo2, pulse),
                                                                                    QByteArray()}})}));
        LogCapture log;
        QCOMPARE(f().import(card), 1);
        const qint64 id = first.toSecsSinceEpoch();
        auto lists = [&](int of) {
            return storedtables::rows(QStringLiteral("SELECT e.first_time - %1, e.last_time - %1, e.count, e.max_value "
                                                     "FROM event_lists e JOIN sessions s ON s.id = e.session_id WHERE "
                                                     "s.session_id = %2 AND e.channel_id = %3 ORDER BY e.first_time")
                                          .arg(first.toMSecsSinceEpoch())
                                          .arg(id)
                                          .arg(of));
        };
        QCOMPARE(lists(channel), (QStringList{"0|4000|4|95", "6000|10000|4|95"}));
        QCOMPARE(lists(channel == 0x1801 ? 0x1800 : 0x1801), QStringList{"0|10000|10|95"});
        QStringList said;
        for (const QString &line : log.problems()) {
            if (line.contains(QStringLiteral("SpO2 value(s) above 100 %")))
                said.append(line);
        }
        QCOMPARE(said.size(), told > 0 ? 1 : 0);
        if (told > 0)
            QVERIFY2(said.first().startsWith(QStringLiteral("PrismaVentLoader::importSignalFile: "))
                         && said.first().endsWith(QStringLiteral(" holds 2 SpO2 value(s) above 100 % (up to 127 %), "
                                                                 "stored as gaps")),
                     qPrintable(said.first()));
    }

    void ventCardImport()
    {
        const QString card = newCard();
        const QDateTime first = at(kDay, QTime(22, 0));
        const QDateTime second = at(kDay.addDays(1), QTime(23, 0));
        const QByteArray ev = prismacard::ventEvents({{101, 10, "begin", 2},
                                                      {101, 20, "begin", 3},
                                                      {101, 30, "end"},
                                                      {101, 40, "end"},
                                                      {102, 50.5, "end", 1},
                                                      {241, 5, "begin"},
                                                      {161, 100, "begin"},
                                                      {777, 1, "begin"},
                                                      {777, 2, "begin"}});
        const QString device = card + "/WM_X/dev";
        QVERIFY(prismacard::writeVentFolder(
            device, prismacard::ventDeviceXml(kSerial, "5", QString(), "1234"),
            {prismacard::standardVentDay(kDay, 1, {{"0001", recording(first, 120), ev}}),
             prismacard::standardVentDay(kDay.addDays(1), 2, {{"7", recording(second, 60), QByteArray()}})}));
        QVERIFY(testfiles::writeFile(device + "/logs/trace.txt", "t"));

        LogCapture log;
        QCOMPARE(f().import(card), 2);
        QCOMPARE(log.count(QtWarningMsg, "PrismaVent: \"Unknown prisma VENT respiratory event id 777\""), 1);
        const qint64 id = first.toSecsSinceEpoch();
        QCOMPARE(prismastored::settings(id), QStringLiteral("EPAP=5,IPAP=12,PAPMode=3,PS=7,PrismaVent_BackupRate=12,"
                                                    "PrismaVent_Mode=2,PrismaVent_Program=1,RampTime=10"));
        QCOMPARE(f().eventCount(id, 0x1100), 3000);
        QCOMPARE(f().eventCount(id, 0x1101), 120);
        QCOMPARE(f().eventCount(id, 0x1801), 0); // all-zero SpO2 left out
        QCOMPARE(events(id, ch::Obstructive), (QStringList{"30:20/2", "40:20/3"}));
        QCOMPARE(events(id, ch::ClearAirway), (QStringList{"50.5:50/1"}));
        QCOMPARE(events(id, ch::Ramp), (QStringList{"120:115/0"}));
        QCOMPARE(events(id, prismach::CriticalLeak), (QStringList{"120:20/0"}));

        Machine *m = f().machine(kSerial);
        QVERIFY(m);
        const QString backup = m->getBackupPath() + "WM1234/dev";
        QVERIFY(QFileInfo::exists(backup + "/1_2024-03-01.zip"));
        QVERIFY(!QFileInfo::exists(backup + "/logs"));

        auto before = f().snapshot();
        QCOMPARE(f().import(card), 0);
        QCOMPARE(storedtables::difference(before, f().snapshot()), QString());
        if (!findLoader(QStringLiteral("PrismaVent")))
            registerLoader(new PrismaVentLoader);
        QVERIFY(f().reopen());
        before = f().snapshot();
        QCOMPARE(f().import(backup), 0);
        QCOMPARE(storedtables::difference(before, f().snapshot()), QString());
    }

    // Another entry of a day archive with a recording from a stored one's start, under its id:
    // skipped and named by the archive's path and its entry, on every run; the stored one kept.
    void anotherEntryUnderAHeldId()
    {
        const QString card = newCard();
        const QDateTime start = at(kDay, QTime(22, 0));
        const VentRecording stored{"1", recording(start, 120), {}};
        QVERIFY(prismacard::writeVentFolder(card, prismacard::ventDeviceXml(kSerial),
                                            {prismacard::standardVentDay(kDay, 1, {stored})}));
        QCOMPARE(f().import(card), 1);
        const auto before = f().snapshot();
        QVERIFY(prismacard::writeVentFolder(
            card, prismacard::ventDeviceXml(kSerial),
            {prismacard::standardVentDay(kDay, 1, {stored, {"2", recording(start, 180), {}}})}));
        const QString archive = QFileInfo(card).absoluteFilePath() + QStringLiteral("/1_2024-03-01.zip");
        QVERIFY(QFileInfo(archive).isFile());
        for (int run = 1; run <= 2; ++run) {
            QCOMPARE(f().import(card), 0);
            QVERIFY2(f().skippedRecordings().startsWith(QStringLiteral("The recording starting Fri Mar 1 2024 22:00:00 in ")
                                                        + archive + QStringLiteral("/2.wmedf was not stored: ")),
                     qPrintable(f().skippedRecordings()));
            QCOMPARE(storedtables::difference(before, f().snapshot()), QString());
        }
    }

    // A WM number from the device file never leaves the machine's backup folder.
    void backupFolderName_data()
    {
        QTest::addColumn<QString>("wmNumber"); // null: none
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number") << "0815" << "Card" << "WM0815";
        QTest::newRow("climbing number") << "../../../x" << "Card" << "WMx";
        QTest::newRow("separators only") << "/\\.." << "wm7" << "wm7";
        QTest::newRow("parent WM") << QString() << "wm7" << "wm7";
        QTest::newRow("other parent") << QString() << "Card" << "WM";
    }
    void backupFolderName()
    {
        QFETCH(QString, wmNumber);
        QFETCH(QString, parent);
        QFETCH(QString, expected);
        MachineInfo info;
        if (!wmNumber.isNull())
            info.properties.insert("WM_number", wmNumber);
        QCOMPARE(PrismaVentLoader::backupFolderName("/media/" + parent + "/dev", info), expected);
    }

    // Days that cannot be used are skipped with a warning, those that cannot be read whole named as
    // passed over; the others import. A mode other than
    // S/T is reported once per import; a parameter the log lacks writes no setting.
    void badDaysAndSettings()
    {
        const QString card = newCard();
        VentDay noLog = prismacard::standardVentDay(kDay, 1, {{"1", recording(at(kDay, QTime(1, 0)), 30), {}}});
        noLog.parameterXml = QByteArray();
        VentDay mode8 = prismacard::standardVentDay(kDay.addDays(1), 2,
                                                    {{"1", recording(at(kDay.addDays(1), QTime(1, 0)), 30), {}},
                                                     {"2", recording(at(kDay.addDays(1), QTime(3, 0)), 30), {}},
                                                     {"3", QByteArray(300, 'x'), {}}});
        mode8.parameterXml = prismacard::parameterXml(kDay.addDays(1), {{"0:00:00", 1, 0}, {"0:00:00", 2, 8, 0}});
        VentDay partial = prismacard::standardVentDay(kDay.addDays(2), 3,
                                                      {{"1", recording(at(kDay.addDays(2), QTime(1, 0)), 30), {}}});
        partial.parameterXml = prismacard::parameterXml(
            kDay.addDays(2), {{"0:00:00", 1, 0}, {"0:00:00", 2, 2, 0}, {"0:00:00", 3, 450, 0}});
        QVERIFY(prismacard::writeVentFolder(card, prismacard::ventDeviceXml(kSerial, "7"), {noLog, mode8, partial}));
        QVERIFY(testfiles::writeFile(card + "/9_2024-03-02.zip", "not a zip"));

        LogCapture log;
        QCOMPARE(f().import(card), 4);
        // The days that cannot be read whole are named and passed over in part.
        const QString folder = QFileInfo(card).absoluteFilePath();
        QCOMPARE(log.count(QtWarningMsg, "PrismaVentLoader::importDayArchive: " + folder
                                             + "/9_2024-03-02.zip could not be read: it is no zip archive"),
                 1);
        QCOMPARE(log.count(QtWarningMsg, "PrismaVent: no usable parameter log in \"1_2024-03-01.zip\""), 1);
        QCOMPARE(log.count(QtWarningMsg, "PrismaVentLoader::importDayArchive: " + folder
                                             + "/2_2024-03-02.zip could not be read: 2_2024-03-02.zip/3.wmedf: it is "
                                               "no signal file: its header cannot be read"),
                 1);
        QCOMPARE(f().skippedFiles().size(), 2);
        QCOMPARE(log.count(QtWarningMsg, "PrismaVent: \"Unknown prisma VENT therapy mode 8\""), 1);
        QCOMPARE(prismastored::settings(at(kDay, QTime(1, 0)).toSecsSinceEpoch()), QString());
        QCOMPARE(prismastored::settings(at(kDay.addDays(1), QTime(3, 0)).toSecsSinceEpoch()),
                 QStringLiteral("PAPMode=0,PrismaVent_Mode=8,PrismaVent_Program=1"));
        QCOMPARE(prismastored::settings(at(kDay.addDays(2), QTime(1, 0)).toSecsSinceEpoch()),
                 QStringLiteral("EPAP=4.5,PAPMode=3,PrismaVent_Mode=2,PrismaVent_Program=1"));
    }

    // Recordings before the profile's import cut-off are passed over and not counted, and taken
    // once the cut-off no longer holds them back.
    void olderSessionsPassedOver()
    {
        f().profile()->session->setIgnoreOlderSessions(true);
        f().profile()->session->setIgnoreOlderSessionsDate(kDay.addDays(1));
        const QString card = newCard();
        QVERIFY(prismacard::writeVentFolder(
            card, prismacard::ventDeviceXml(kSerial),
            {prismacard::standardVentDay(kDay, 1, {{"1", recording(at(kDay, QTime(22, 0)), 30), {}}}),
             prismacard::standardVentDay(kDay.addDays(1), 2,
                                         {{"1", recording(at(kDay.addDays(1), QTime(22, 0)), 30), {}}})}));
        QCOMPARE(f().import(card), 1);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), 1);
        // Without the cut-off the night passed over comes.
        f().profile()->session->setIgnoreOlderSessions(false);
        QCOMPARE(f().import(card), 1);
        QCOMPARE(f().scalar("SELECT COUNT(*) FROM sessions"), 2);
    }

    void channels()
    {
        QCOMPARE(schema::channel[prismach::VentExpRamp].code(), QStringLiteral("PrismaVent_ExpRamp"));
        QCOMPARE(schema::channel[prismach::VentMode].option(2), QStringLiteral("S/T"));
        QCOMPARE(schema::channel[prismach::VentMode].option(8), QStringLiteral("MPVp"));
        QCOMPARE(schema::channel[prismach::VentMode].option(15), QStringLiteral("Mode 15"));
        QVERIFY(schema::channel[prismach::VentMode].option(16).isEmpty());
        QCOMPARE(PrismaVentLoader().modeChannel(), prismach::VentMode);
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrismaVentLoader)
#include "tst_prismaVentLoader.moc"
