#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/sleepstyle/sleepStyleChannels.h"
#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/resmed/resmedCard.h"
#include "support/sleepstyle/sleepStyleCard.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace sleepstylecard;

namespace {

const QString kSerial = QStringLiteral("SS1234");
// 2021-01-15 09:16:28 UTC: the session of packed time 0x4A2B2A2F.
const qint64 kFirst = 1610702188;
const qint64 kSecond = kFirst + 86400;
const qint64 kDay = 86400;

QDateTime utc(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

typedef QList<QPair<qint64, float>> Events;

// Two sessions (CPAP, APAP) with detail records and a recording inside the first.
Card nightsCard()
{
    Card card;
    SessionRecord second = apapSession(kSecond, 10, 40, 150);
    second.eprLevel = 0;
    second.flags = 0;
    SessionRecord after = cpapSession(kSecond + kDay, 10, 90);
    SessionRecord end;
    end.start = 0xFFFFFFFFU;
    card.files.insert(QStringLiteral("SUM0001.FPH"),
                      summaryFile({cpapSession(kFirst, 10, 100), second, end, after}));

    QList<Block> blocks(9);
    blocks[0].pressure = 85;
    blocks[0].obstructive = 0x08;       // step 3
    blocks[1].clearAirway = 0x01;       // step 0 of the second block
    blocks[2].hypopnea4 = 0x41;         // hypopnea step 0, SensAwake step 4
    blocks[3].flowLimit = 0x80;         // SensAwake step 1, no flow limitation
    blocks[4].hypopnea4 = 0x04;         // two hypopneas at step 2
    blocks[4].hypopnea5 = 0x04;
    blocks[6].pressure = 120;
    card.files.insert(QStringLiteral("DET0001.FPH"),
                      detailFile({{packedStart(kFirst), 0, 2, 7}, {packedStart(kSecond), 2, 1, 0},
                                  {packedStart(kFirst - kDay), 0, 1, 0}},
                                 blocks));
    card.files.insert(QStringLiteral("HIS0001.FPH"), QByteArray(600, 'x'));

    // From 10 minutes in, for an hour: the session grows to its end.
    const int seconds = 3600;
    card.realtime.insert(QStringLiteral("HRD00001.EDF"),
                         recording(utc(kFirst + 600), seconds, 1.0, QVector<qint16>(seconds * 25, 1000), 25,
                                   QVector<qint16>(seconds, 500), QVector<qint16>(seconds, 1200), 1));
    return card;
}

} // namespace

// SleepStyle cards imported as the application imports them.
class TestSleepStyleImport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_card;

    QString card() const { return m_card->path(); }
    int import() { return m_import->import(card()); }
    int importCard(const Card &c) { return write(card(), c) ? import() : -200; }
    QString rows(const QString &sql) const { return storedtables::rows(sql).join('\n'); }
    QString sessions() const { return rows("SELECT session_id, start_time, end_time FROM sessions ORDER BY 1"); }

    QVariant setting(qint64 id, ChannelID channel) const
    {
        return m_import->db().scalar(QStringLiteral("SELECT CASE st.data_type WHEN 'text' THEN st.json_value ELSE st.value END "
                                                    "FROM session_settings st JOIN sessions s ON "
                                                    "s.id = st.session_id WHERE s.session_id = %1 AND "
                                                    "st.channel_id = %2")
                                         .arg(id)
                                         .arg(channel));
    }

    // Times and values of a channel's events (or samples), read back as the daily page reads them.
    Events events(qint64 id, ChannelID channel, int limit = -1)
    {
        Events out;
        Machine *m = m_import->machine(kSerial);
        Session *s = m ? m->SessionExists(SessionID(id)) : nullptr;
        if (!s || !s->OpenEvents())
            return out;
        for (EventList *list : s->eventlist().value(channel))
            for (quint32 i = 0; i < list->count() && (limit < 0 || out.size() < limit); ++i)
                out.append({list->time(i), list->data(i)});
        return out;
    }

    static qint64 ms(qint64 id, qint64 after) { return id * 1000 + after; }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        // Registered, so that reopening finds the stored machines' loaders and versions.
        SleepStyleLoader::Register();
        ResmedLoader::Register();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    void init()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<SleepStyleLoader>()));
        m_import->profile()->cpap->setCustom4cmH2OLeaks(20.167);
        m_import->profile()->cpap->setCustom20cmH2OLeaks(48.333);
        m_card = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        m_import.reset();
        m_card.reset();
    }

    // The machine, the sessions with settings, detail events and waveforms; an import of the same
    // card after a restart adds nothing.
    void cardImports()
    {
        LogCapture log;
        QCOMPARE(importCard(nightsCard()), 2);
        QCOMPARE(log.problems(), QStringList());

        QCOMPARE(rows("SELECT loader_name, serial_number, brand, model, model_number, series FROM machines"),
                 QStringLiteral("SleepStyle|SS1234|Fisher & Paykel|SLEEPSTYLE CPAP|SPSCAA|SleepStyle"));
        // The recording moves the first session's end, never its start; the record after the
        // end marker is not read.
        QCOMPARE(sessions(), QStringLiteral("%1|%2|%3\n%4|%5|%6")
                                 .arg(kFirst)
                                 .arg(kFirst * 1000)
                                 .arg((kFirst + 600 + 3600) * 1000)
                                 .arg(kSecond)
                                 .arg(kSecond * 1000)
                                 .arg((kSecond + 3600) * 1000));

        QCOMPARE(setting(kFirst, ch::PAPMode).toInt(), 1);
        QCOMPARE(setting(kFirst, ch::Pressure).toDouble(), 10.0);
        QCOMPARE(setting(kFirst, SS_EPR).toInt(), 1);
        QCOMPARE(setting(kFirst, SS_EPRLevel).toInt(), 2);
        QCOMPARE(setting(kFirst, SS_Humidity).toInt(), 3);
        QCOMPARE(setting(kFirst, SS_Ramp).toInt(), 1);
        QCOMPARE(setting(kFirst, SS_SensAwakeLevel).toDouble(), 2.0);
        QCOMPARE(setting(kSecond, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(kSecond, ch::PressureMin).toDouble(), 4.0);
        QCOMPARE(setting(kSecond, ch::PressureMax).toDouble(), 15.0);
        QVERIFY(setting(kSecond, ch::Pressure).isNull());
        QCOMPARE(setting(kSecond, SS_EPR).toInt(), 0);
        QVERIFY(setting(kSecond, SS_EPRLevel).isNull());
        QCOMPARE(setting(kSecond, SS_SensAwakeLevel).toDouble(), 0.0);

        // Pressure at each block's end; flags of step k at the block's start + 60 s + 20 s k.
        const Events pressure = events(kFirst, ch::Pressure);
        QCOMPARE(pressure.size(), 6);
        QCOMPARE(pressure.first(), qMakePair(ms(kFirst, 120000), 8.5F));
        QCOMPARE(events(kFirst, ch::Obstructive), (Events{{ms(kFirst, 120000), 0}}));
        QCOMPARE(events(kFirst, ch::ClearAirway), (Events{{ms(kFirst, 180000), 0}}));
        QCOMPARE(events(kFirst, ch::Hypopnea),
                 (Events{{ms(kFirst, 240000 + 60000), 0}, {ms(kFirst, 480000 + 100000), 0},
                         {ms(kFirst, 480000 + 100000), 0}}));
        QCOMPARE(events(kFirst, ch::SensAwake),
                 (Events{{ms(kFirst, 240000 + 140000), 0}, {ms(kFirst, 360000 + 80000), 0}}));
        QCOMPARE(events(kFirst, ch::FlowLimit), Events());
        QCOMPARE(events(kSecond, ch::Pressure), (Events{{ms(kSecond, 120000), 12.0F}, {ms(kSecond, 240000), 8.0F},
                                                        {ms(kSecond, 360000), 8.0F}}));

        // The recording: flow corrected by the leak, pressure, total and unintentional leak.
        QCOMPARE(m_import->eventCount(kFirst, ch::FlowRate), 3600 * 25);
        QCOMPARE(m_import->eventCount(kFirst, ch::MaskPressure), 3600);
        QCOMPARE(m_import->eventCount(kFirst, ch::LeakTotal), 3600);
        QCOMPARE(m_import->eventCount(kFirst, ch::Leak), 3600);
        QCOMPARE(events(kFirst, ch::FlowRate, 1), (Events{{ms(kFirst + 600, 0), (1000 - 1200 + 500) * 0.02F}}));
        QCOMPARE(m_import->eventCount(kSecond, ch::FlowRate), 0);

        QVERIFY(m_import->reopen());
        const auto before = m_import->snapshot();
        LogCapture again;
        QCOMPARE(import(), 0);
        QCOMPARE(m_import->snapshot(), before);
        QCOMPARE(again.problems(), QStringList());
    }

    // Flow less the leak sample it falls in, plus 500; the leak above the mask's expected leak
    // at the highest pressure nearby.
    void correctsFlowAndDerivesLeak()
    {
        Card c;
        c.files.insert(QStringLiteral("SUM0001.FPH"), summaryFile({cpapSession(kFirst, 10, 100)}));
        // Two records of a second: 60 flow samples, two pressure and leak samples.
        c.realtime.insert(QStringLiteral("hrd1.edf"),
                          recording(utc(kFirst), 2, 1.0, QVector<qint16>(60, 1000), 30, {500, 500}, {100, 200}, 1));
        c.realtime.insert(QStringLiteral("HRD2.EDF"),
                          recording(utc(kFirst + 60), 1, 1.0, {}, 1, {500}, {1700}, 1));
        c.realtime.insert(QStringLiteral("HRD3.EDF"),
                          recording(utc(kFirst + 120), 1, 1.0, {}, 1, {500}, {1500}, 1));
        QCOMPARE(importCard(c), 1);

        const Events flow = events(kFirst, ch::FlowRate);
        QCOMPARE(flow.size(), 60);
        QCOMPARE(flow.at(0).second, 1400 * 0.02F);
        QCOMPARE(flow.at(24).second, 1400 * 0.02F);
        QCOMPARE(flow.at(25).second, 1300 * 0.02F);
        QCOMPARE(flow.at(49).second, 1300 * 0.02F);
        QCOMPARE(flow.at(50).second, 1000 * 0.02F);
        QCOMPARE(flow.at(59).second, 1000 * 0.02F);
        // 10 cmH2O expects (10 - 4) * 1.7604 + 20.167 = 30.73 L/min, 1536.46 raw.
        const Events leak = events(kFirst, ch::Leak);
        // Files in name order: HRD2, HRD3, hrd1.
        QCOMPARE(leak.size(), 4);
        QCOMPARE(leak.at(0), qMakePair(ms(kFirst, 60000), 163 * 0.02F));
        QCOMPARE(leak.at(1), qMakePair(ms(kFirst, 120000), 0.0F));
    }

    // The highest pressure within three samples either side decides the expected leak.
    void widensPressureWindow_data()
    {
        QTest::addColumn<int>("peakAt");
        QTest::addColumn<QList<int>>("lowered");
        QTest::newRow("first samples") << 2 << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("middle") << 10 << QList<int>{8, 9, 10, 11, 12, 13};
        QTest::newRow("last") << 19 << QList<int>{17, 18, 19};
    }
    void widensPressureWindow()
    {
        QFETCH(int, peakAt);
        QFETCH(QList<int>, lowered);
        QVector<qint16> pressure(20, 200); // 4 cmH2O: the expected leak is a, 1008.35 raw
        pressure[peakAt] = 1200;           // 24 cmH2O: above every leak sample
        Card c;
        c.files.insert(QStringLiteral("SUM0001.FPH"), summaryFile({cpapSession(kFirst, 10, 100)}));
        c.realtime.insert(QStringLiteral("HRD1.EDF"),
                          recording(utc(kFirst), 20, 1.0, {}, 1, pressure, QVector<qint16>(20, 1100), 1));
        QCOMPARE(importCard(c), 1);
        const Events leak = events(kFirst, ch::Leak);
        QCOMPARE(leak.size(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(leak.at(i).second, lowered.contains(i) ? 0.0F : 91 * 0.02F);
    }

    // Damaged or unusual summary files lose only their own data; one that cannot be read whole
    // is named and noted as not read.
    void readsSummaryFiles_data()
    {
        QTest::addColumn<QList<QByteArray>>("files");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("named");
        const QByteArray one = summaryRecord(cpapSession(kFirst, 10, 100));
        const QByteArray longer = summaryRecord(cpapSession(kFirst, 20, 100));
        const QByteArray two = summaryRecord(cpapSession(kSecond, 10, 100));
        SessionRecord fafe;
        fafe.start = 0x4A2BFAFEU;
        SessionRecord invalid;
        invalid.start = 0x4A2B2A20U; // day 0
        const QString sum = QStringLiteral("SleepStyleLoader::OpenSUM: ");
        QTest::newRow("header only") << QList<QByteArray>{header()} << QString() << QString() << QString();
        QTest::newRow("short file") << QList<QByteArray>{header().left(511), header() + one} << QString::number(kFirst)
                                    << sum << "could not be read: it ends inside its 512-byte header";
        QTest::newRow("header without terminator")
            << QList<QByteArray>{header("SLEEPSTYLE", "SPSCAA", ' ') + one} << QString::number(kFirst)
            << "SleepStyleLoader::OpenSUM: header missing ';' terminator" << QString();
        QTest::newRow("FAFE end marker") << QList<QByteArray>{header() + one + summaryRecord(fafe) + two}
                                         << QString::number(kFirst) << QString() << QString();
        QTest::newRow("invalid start skipped") << QList<QByteArray>{header() + summaryRecord(invalid) + two}
                                               << QString::number(kSecond) << sum
                                               << "could not be read whole: record 1 holds no valid start";
        QTest::newRow("record of no duration") << QList<QByteArray>{header() + summaryRecord(cpapSession(kFirst, 0, 100)) + two}
                                               << QString::number(kSecond) << QString() << QString();
        QTest::newRow("record cut short") << QList<QByteArray>{header() + one + two.left(6)}
                                          << QStringLiteral("%1\n%2").arg(kFirst).arg(kSecond) << sum
                                          << "could not be read whole: it ends inside record 2";
        QTest::newRow("same start in two files, the later wins")
            << QList<QByteArray>{header() + one, header() + longer} << QString::number(kFirst) << QString()
            << QString();
    }
    void readsSummaryFiles()
    {
        QFETCH(QList<QByteArray>, files);
        QFETCH(QString, stored);
        QFETCH(QString, warning);
        QFETCH(QString, named);
        Card c;
        // The machine folder is found by its first summary file.
        c.files.insert(QStringLiteral("SUM0000.FPH"), header());
        for (int i = 0; i < files.size(); ++i)
            c.files.insert(QStringLiteral("SUM%1.FPH").arg(i + 1, 4, 10, QLatin1Char('0')), files.at(i));
        LogCapture log;
        QCOMPARE(importCard(c), stored.isEmpty() ? 0 : int(stored.count('\n') + 1));
        QCOMPARE(rows("SELECT session_id FROM sessions ORDER BY 1"), stored);
        const QStringList problems = log.problems().filter(QStringLiteral("SleepStyleLoader::"));
        if (warning.isEmpty()) {
            QCOMPARE(problems, QStringList());
        } else {
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems.first().startsWith(warning) && problems.first().contains(c.serial)
                         && problems.first().endsWith(named),
                     qPrintable(problems.first()));
        }
        QCOMPARE(m_import->skippedFiles().size(), named.isEmpty() ? 0 : 1);
        if (QTest::currentDataTag() == QLatin1String("same start in two files, the later wins"))
            QCOMPARE(rows("SELECT end_time FROM sessions"), QString::number((kFirst + 7200) * 1000));
    }

    // The model names the mode by the model number's fourth character.
    void namesTheModel_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QString>("model");
        QTest::newRow("CPAP") << QByteArray("SPSCAA") << "SLEEPSTYLE CPAP";
        QTest::newRow("Auto") << QByteArray("SPSAAA") << "SLEEPSTYLE Auto";
        QTest::newRow("short number") << QByteArray("SPSC") << "SLEEPSTYLE ";
    }
    void namesTheModel()
    {
        QFETCH(QByteArray, number);
        QFETCH(QString, model);
        Card c;
        c.files.insert(QStringLiteral("SUM0001.FPH"), summaryFile({cpapSession(kFirst, 10, 100)}, header("SLEEPSTYLE", number)));
        QCOMPARE(importCard(c), 1);
        QCOMPARE(rows("SELECT model, model_number FROM machines"), model + '|' + QString::fromLatin1(number));
    }

    // A damaged detail file adds nothing; blocks past the end of the file are not read. Either is
    // named and noted as not read.
    void readsDetailFiles_data()
    {
        QTest::addColumn<QByteArray>("detail");
        QTest::addColumn<int>("pressures");
        QTest::addColumn<QString>("named");
        const QList<DetailEntry> entry{{packedStart(kFirst), 1, 3, 0}};
        const QList<Block> blocks(7);
        QTest::newRow("whole") << detailFile(entry, QList<Block>(12)) << 9 << QString();
        QTest::newRow("records past the end")
            << detailFile(entry, blocks) << 4 << "could not be read whole: the records of entry 1 run past its end";
        QTest::newRow("end marker first") << detailFile({}, blocks) << 0 << QString();
        QTest::newRow("no terminator") << detailFile(entry, blocks, header("SLEEPSTYLE", "SPSCAA", ' ')) << 0
                                       << "could not be read: its header lacks the ';' terminator";
        QTest::newRow("short index") << detailFile(entry, {}).left(512 + 2000) << 0
                                     << "could not be read: it ends inside its index block";
        QTest::newRow("short header") << header().left(100) << 0
                                      << "could not be read: it ends inside its 512-byte header";
    }
    void readsDetailFiles()
    {
        QFETCH(QByteArray, detail);
        QFETCH(int, pressures);
        QFETCH(QString, named);
        Card c;
        c.files.insert(QStringLiteral("SUM0001.FPH"), summaryFile({cpapSession(kFirst, 10, 100)}));
        c.files.insert(QStringLiteral("det0001.fph"), detail);
        LogCapture log;
        QCOMPARE(importCard(c), 1);
        QCOMPARE(m_import->eventCount(kFirst, ch::Pressure), pressures);
        const QStringList problems = log.problems();
        QCOMPARE(problems.size(), named.isEmpty() ? 0 : 1);
        if (!named.isEmpty())
            QVERIFY2(problems.first().startsWith(QStringLiteral("SleepStyleLoader::OpenDET: "))
                         && problems.first().contains(QStringLiteral("det0001.fph"))
                         && problems.first().endsWith(named),
                     qPrintable(problems.first()));
        QCOMPARE(m_import->skippedFiles().size(), named.isEmpty() ? 0 : 1);
    }

    // A recording belongs to the session whose span holds its start, both ends included.
    void matchesRecordings_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<int>("samples");
        QTest::addColumn<qint64>("end");
        QTest::newRow("10 s before the session") << kFirst - 10 << 0 << (kFirst + 3600) * 1000;
        QTest::newRow("at the last second") << kFirst + 3600 << 60 << (kFirst + 3660) * 1000;
        QTest::newRow("inside, ending earlier") << kFirst + 60 << 60 << (kFirst + 3600) * 1000;
    }
    void matchesRecordings()
    {
        QFETCH(qint64, start);
        QFETCH(int, samples);
        QFETCH(qint64, end);
        Card c;
        c.files.insert(QStringLiteral("SUM0001.FPH"), summaryFile({cpapSession(kFirst, 10, 100)}));
        c.realtime.insert(QStringLiteral("HRD1.EDF"),
                          recording(utc(start), 60, 1.0, {}, 1, QVector<qint16>(60, 500), {}, 1));
        LogCapture log;
        QCOMPARE(importCard(c), 1);
        QCOMPARE(m_import->eventCount(kFirst, ch::MaskPressure), samples);
        QCOMPARE(sessions(), QStringLiteral("%1|%2|%3").arg(kFirst).arg(kFirst * 1000).arg(end));
        QCOMPARE(log.problems().size(), samples == 0 ? 1 : 0);
    }

    // Each machine folder of a card is imported; with BackupCardData on, each machine's backup
    // gets the whole card, and an import from that backup copies nothing and adds nothing.
    void backsUpTheCard()
    {
        m_import->profile()->session->setBackupCardData(true);
        Card first;
        first.files.insert(QStringLiteral("SUM0001.FPH"), summaryFile({cpapSession(kFirst, 10, 100)}));
        Card second;
        second.serial = QStringLiteral("SS9999");
        second.files.insert(QStringLiteral("SUM0001.FPH"), summaryFile({cpapSession(kSecond, 10, 100)}));
        QVERIFY(write(card(), first) && write(card(), second));
        QCOMPARE(import(), 2);

        Machine *machine = m_import->machine(kSerial);
        QVERIFY(machine);
        const QString backup = machine->getBackupPath();
        for (const QString &serial : {kSerial, second.serial}) {
            const QString copy = backup + QStringLiteral("FPHCARE/ICON/") + serial + QStringLiteral("/SUM0001.FPH");
            QVERIFY2(QFile::exists(copy), qPrintable(copy));
        }
        QVERIFY(QFile::exists(m_import->machine(second.serial)->getBackupPath() + QStringLiteral("FPHCARE/ICON/SS1234/SUM0001.FPH")));

        QVERIFY(m_import->reopen());
        const QString before = sessions();
        QDirIterator files(backup, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList listed;
        while (files.hasNext())
            listed << files.next();
        QCOMPARE(m_import->import(backup), 0);
        QCOMPARE(sessions(), before);
        QDirIterator again(backup, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList relisted;
        while (again.hasNext())
            relisted << again.next();
        QCOMPARE(relisted, listed);
    }

    // A card imported again after it changed: a night added to its files is read alone, a file
    // gone loses nothing, and a copy of the same bytes reads nothing again; the card as it then
    // lies costs a look at each file. A file of a held session that cannot be read whole now is
    // named, and the session keeps what is stored.
    void changedCardReadsOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("nights");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("named");
        QTest::newRow("a night added") << 3 << QString() << QString() << 1 << QString();
        QTest::newRow("a recording removed") << 2 << "REALTIME/HRD00001.EDF" << QString() << 0 << QString();
        QTest::newRow("the detail file removed") << 2 << "DET0001.FPH" << QString() << 0 << QString();
        QTest::newRow("the summary file copied anew") << 2 << QString() << QString() << 0 << QString();
        QTest::newRow("a recording cut") << 2 << QString() << "REALTIME/HRD00001.EDF" << 0
                                         << "it is no EDF recording that can be read whole";
        QTest::newRow("the detail file cut") << 2 << QString() << "DET0001.FPH" << 0
                                             << "the records of entry 2 run past its end";
    }
    void changedCardReadsOnlyWhatChanged()
    {
        QFETCH(int, nights);
        QFETCH(QString, removed);
        QFETCH(QString, cut);
        QFETCH(int, stored);
        QFETCH(QString, named);
        const QDate first(2024, 3, 1);
        QCOMPARE(importCard(nightlyCard(first, nights, 60, 2)), nights);
        const QMap<QString, QStringList> expected = storedtables::imported();
        cleanup();
        init();

        QCOMPARE(importCard(nightlyCard(first, 2, 60, 2)), 2);
        const Card second = nightlyCard(first, nights, 60, 2);
        // Every file written anew: new times of change.
        QVERIFY(write(card(), second));
        const QString machine = machineFolder(card(), second) + QLatin1Char('/');
        if (!removed.isEmpty())
            QVERIFY(QFile::remove(machine + removed));
        if (!cut.isEmpty())
            QVERIFY(QFile::resize(machine + cut, QFileInfo(machine + cut).size() - 30));
        {
            LogCapture log;
            QCOMPARE(import(), stored);
            // The loader's own lines: the EDF reader tells its part on its own.
            const QStringList problems = log.problems().filter(QStringLiteral("SleepStyleLoader::"));
            QVERIFY2(problems.size() == (named.isEmpty() ? 0 : 1), qPrintable(problems.join(QLatin1Char('\n'))));
            if (!named.isEmpty())
                QVERIFY2(problems.first().contains(machine + cut) && problems.first().endsWith(named),
                         qPrintable(problems.first()));
            QCOMPARE(m_import->skippedFiles().size(), named.isEmpty() ? 0 : 1);
        }
        const QString diff = storedtables::difference(expected, storedtables::imported(), 20);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        if (!named.isEmpty())
            return;

        LogCapture log;
        QCOMPARE(import(), 0);
        QCOMPARE(log.texts(QtDebugMsg).filter(QStringLiteral("are as they were read")).size(), 1);
    }

    // Sessions the profile refuses (older than the cut-off) are neither stored nor counted.
    void countsOnlyStoredSessions()
    {
        m_import->profile()->session->setIgnoreOlderSessions(true);
        m_import->profile()->session->setIgnoreOlderSessionsDate(utc(kSecond).date());
        Card c;
        c.files.insert(QStringLiteral("SUM0001.FPH"),
                       summaryFile({cpapSession(kFirst - kDay, 10, 100), cpapSession(kSecond + kDay, 10, 100)}));
        QCOMPARE(importCard(c), 1);
        QCOMPARE(rows("SELECT session_id FROM sessions"), QString::number(kSecond + kDay));
    }

    // An import aborted while it reads the files stores nothing.
    void abortStoresNothing()
    {
        auto loader = std::make_unique<SleepStyleLoader>();
        SleepStyleLoader *raw = loader.get();
        connect(raw, &MachineLoader::setProgressValue, raw, [raw](int value) {
            if (value == 30)
                raw->abortImport();
        });
        m_import->setLoader(std::move(loader));
        QCOMPARE(importCard(nightsCard()), 0);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), 0);
    }

    // The ResMed sessions of a card do not depend on a SleepStyle import before them in the same
    // run, whatever the computer's zone.
    void resmedAfterSleepStyle()
    {
        const QTimeZone shared = EDFInfo::timeZone;
        EDFInfo::timeZone = QTimeZone(2 * 3600);
        resmedcard::Card resmed;
        resmed.addNight(QDateTime(QDate(2025, 3, 1), QTime(22, 30), EDFInfo::timeZone), 90);
        resmed.addNight(QDateTime(QDate(2025, 3, 3), QTime(1, 15), EDFInfo::timeZone), 30);
        QTemporaryDir resmedRoot;
        QVERIFY(resmedcard::write(resmedRoot.path(), resmed));
        const QString resmedRows = QStringLiteral(
            "SELECT s.session_id, s.start_time, s.end_time FROM sessions s JOIN machines m ON m.id = s.machine_id "
            "WHERE m.loader_name = 'ResMed' ORDER BY 1");

        ResmedLoader alone;
        QCOMPARE(m_import->import(alone, resmedRoot.path()), 2);
        const QString expected = rows(resmedRows);

        cleanup();
        init();
        QCOMPARE(importCard(nightsCard()), 2);
        const bool zoneKept = EDFInfo::timeZone == QTimeZone(2 * 3600);
        ResmedLoader after;
        const int imported = m_import->import(after, resmedRoot.path());
        const QString actual = rows(resmedRows);
        EDFInfo::timeZone = shared;
        QCOMPARE(imported, 2);
        QCOMPARE(actual, expected);
        QVERIFY(zoneKept);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSleepStyleImport)

#include "tst_sleepStyleImport.moc"
