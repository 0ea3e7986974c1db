#include "DormLib/loaders/fpicon/fpiconLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/fpicon/fpiconCard.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace fpiconcard;

namespace {

typedef QList<QPair<qint64, float>> Events;

const QString kSerial = QStringLiteral("150722123456");

QDateTime utc(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2019, 3, day), QTime(hour, minute, second), QTimeZone::utc());
}

// The night of 10 March 2019 at 22:05:30 device time: a CPAP session of two hours with detail
// and a flow stretch half an hour in, and an APAP session of one hour the next night.
Device nightDevice()
{
    Device d;
    SummaryRecord cpap;
    cpap.start = utc(10, 22, 5, 30);
    cpap.duration = 20;
    cpap.obstructive = 3;
    cpap.hypopnea = 2;
    SummaryRecord apap;
    apap.start = utc(11, 22, 0);
    apap.pressureA = 80;
    apap.pressureB = 120;
    apap.minPressure = 40;
    apap.maxPressure = 150;
    d.sessions << cpap << apap;

    DetailEntry detail;
    detail.start = cpap.start;
    DetailRecord first;
    first.pressure = 95;
    first.leak = 30;
    first.obstructive = 0x01;
    first.flowLimit = 0xC1;
    detail.records << first << DetailRecord() << DetailRecord();
    d.details << detail;

    FlowFile flow;
    flow.start = cpap.start.addSecs(1800);
    FlowRecord a;
    a.samples = {1234, -1234};
    a.offset = 2;
    a.maskPressure = 1050;
    FlowRecord b;
    b.separators = 3;
    flow.records << a << b << FlowRecord();
    d.flows << flow;
    return d;
}

// Imports, then fails, as when the store fails after the sessions were handed over.
class FailingLoader : public FPIconLoader
{
public:
    int Open(const QString &path) override
    {
        FPIconLoader::Open(path);
        return -1;
    }
};

} // namespace

// Icon cards imported as the application imports them: sessions, settings, detail events and
// flow, damaged files, re-imports and the card-file backup.
class TestFPIconImport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_card;

    QString card() const { return m_card->path(); }
    int import() { return m_import->import(card()); }
    QString rows(const QString &sql) const { return storedtables::rows(sql).join('\n'); }
    int scalar(const QString &sql) const { return m_import->scalar(sql); }

    Session *session(const QDateTime &start) const
    {
        Machine *m = m_import->machine(kSerial);
        return m ? m->SessionExists(SessionID(sessionId(start))) : nullptr;
    }

    Events events(const QDateTime &start, ChannelID channel) const
    {
        Events out;
        Session *s = session(start);
        if (!s || !s->OpenEvents())
            return out;
        for (EventList *list : s->eventlist().value(channel))
            for (quint32 i = 0; i < list->count(); ++i)
                out.append({list->time(i), list->data(i)});
        return out;
    }

    QVariant setting(const QDateTime &start, ChannelID channel) const
    {
        Session *s = session(start);
        return s ? s->settings().value(channel) : QVariant();
    }

    QString backupFolder() const
    {
        Machine *m = m_import->machine(kSerial);
        return m ? m->getBackupPath() + QStringLiteral("FPHCARE/ICON/") : QString();
    }

    static QStringList filesBelow(const QString &folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(folder.size());
        files.sort();
        return files;
    }

    void setBackups(bool on) { m_import->profile()->session->setBackupCardData(on); }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        FPIconLoader::Register();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    void init()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<FPIconLoader>()));
        m_card = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        m_import.reset();
        m_card.reset();
    }

    // The card's machine and sessions with their settings, counts, detail events and flow; an
    // import of the same card after a restart adds nothing.
    void cardImports()
    {
        QVERIFY(writeDevice(card(), nightDevice()));
        LogCapture log;
        QCOMPARE(import(), 2);
        QCOMPARE(log.problems(), QStringList());

        QCOMPARE(rows("SELECT loader_name, serial_number, brand, model, series, machine_type FROM machines"),
                 QStringLiteral("FPIcon|150722123456|Fisher & Paykel|ICON Auto|ICON|1"));
        const QDateTime cpap = utc(10, 22, 5, 30);
        const QDateTime apap = utc(11, 22, 0);
        QCOMPARE(sessionId(cpap), qint64(1552255476));
        const qint64 t = sessionId(cpap) * 1000;
        QCOMPARE(rows("SELECT session_id, start_time, end_time FROM sessions ORDER BY 1"),
                 QStringLiteral("%1|%2|%3\n%4|%5|%6")
                     .arg(sessionId(cpap))
                     .arg(t)
                     .arg(t + 7200000)
                     .arg(sessionId(apap))
                     .arg(sessionId(apap) * 1000)
                     .arg(sessionId(apap) * 1000 + 3600000));

        QVERIFY(m_import->reopen());
        Session *s = session(cpap);
        QVERIFY(s);
        QCOMPARE(s->count(ch::Obstructive), 3.0F);
        QCOMPARE(s->cph(ch::Obstructive), 1.5F);
        QCOMPARE(s->cph(ch::Hypopnea), 1.0F);
        QCOMPARE(s->cph(ch::FlowLimit), 0.0F);
        QCOMPARE(setting(cpap, ch::PAPMode).toInt(), 1);
        QCOMPARE(setting(cpap, ch::Pressure).toDouble(), 10.0);
        QCOMPARE(setting(apap, ch::PAPMode).toInt(), 2);
        QCOMPARE(setting(apap, ch::PressureMin).toDouble(), 4.0);
        QCOMPARE(setting(apap, ch::PressureMax).toDouble(), 15.0);
        QVERIFY(!setting(apap, ch::Pressure).isValid());

        // Flags 0x01, 0x00, 0xC1 in the first record; pressure 9.5 at its end.
        QCOMPARE(events(cpap, ch::Obstructive), (Events{{t, 1}}));
        QCOMPARE(events(cpap, ch::FlowLimit), (Events{{t, 1}}));
        QCOMPARE(events(cpap, ch::SensAwake), (Events{{t, 1}, {t + 60000, 1}}));
        QCOMPARE(events(cpap, ch::Hypopnea), Events());
        const Events pressure = events(cpap, ch::Pressure);
        QCOMPARE(pressure.size(), 3);
        QCOMPARE(pressure.first(), (QPair<qint64, float>(t + 120000, 9.5F)));
        QCOMPARE(events(cpap, ch::LeakTotal).first(), (QPair<qint64, float>(t + 120000, 30.0F)));

        // Three records of flow half an hour in, the separators stepped over.
        const qint64 f = t + 1800000;
        const Events flow = events(cpap, ch::FlowRate);
        QCOMPARE(flow.size(), 150);
        QCOMPARE(flow.at(0), (QPair<qint64, float>(f, 10.0F)));
        QCOMPARE(flow.at(1), (QPair<qint64, float>(f + 20, -14.0F)));
        QCOMPARE(events(cpap, ch::MaskPressure),
                 (Events{{f, 10.5F}, {f + 1000, 10.0F}, {f + 2000, 10.0F}}));
        QCOMPARE(session(cpap)->first(), t);
        QCOMPARE(session(cpap)->last(), t + 7200000);
        QCOMPARE(events(apap, ch::FlowRate), Events());

        const auto before = m_import->snapshot();
        QCOMPARE(import(), 0);
        QCOMPARE(m_import->snapshot(), before);
    }

    // Where a flow stretch goes: the summary session of the import within the hour, the
    // nearest (the later of two as near), or a session of its own.
    void flowJoinsNearestSession_data()
    {
        QTest::addColumn<QList<int>>("sessionOffsets"); // seconds from the flow start
        QTest::addColumn<int>("joined");                // index into sessionOffsets, -1 for its own
        QTest::addColumn<int>("firstOffset");           // the joined session's first time
        QTest::newRow("same start") << QList<int>{0} << 0 << 0;
        QTest::newRow("30 minutes after the session") << QList<int>{-1800} << 0 << -1800;
        QTest::newRow("10 minutes before the session") << QList<int>{600} << 0 << 0;
        QTest::newRow("an hour away") << QList<int>{-3600} << -1 << 0;
        QTest::newRow("two as near") << QList<int>{-1000, 1000} << 1 << 0;
    }

    void flowJoinsNearestSession()
    {
        QFETCH(QList<int>, sessionOffsets);
        QFETCH(int, joined);
        QFETCH(int, firstOffset);
        const QDateTime flowStart = utc(12, 23, 0);
        Device d;
        for (int offset : sessionOffsets) {
            SummaryRecord r;
            r.start = flowStart.addSecs(offset);
            d.sessions << r;
        }
        FlowFile flow;
        flow.start = flowStart;
        flow.records << FlowRecord() << FlowRecord();
        d.flows << flow;
        QVERIFY(writeDevice(card(), d));
        QCOMPARE(import(), sessionOffsets.size() + (joined < 0 ? 1 : 0));

        const qint64 f = sessionId(flowStart) * 1000;
        const QDateTime owner = joined < 0 ? flowStart : flowStart.addSecs(sessionOffsets.at(joined));
        QCOMPARE(events(owner, ch::FlowRate).size(), 100);
        QCOMPARE(events(owner, ch::FlowRate).first().first, f);
        QCOMPARE(session(owner)->first(), f + firstOffset * 1000LL);
        if (joined < 0)
            QCOMPARE(session(owner)->last(), f + 2000);
        else
            QCOMPARE(session(owner)->last(), sessionId(owner) * 1000 + 3600000);
    }

    // Ends of summary files, detail blocks and flow data.
    void fileEnds_data()
    {
        QTest::addColumn<QList<quint32>>("summaryWords"); // 0: a valid start, else written as it is
        QTest::addColumn<int>("sessions");
        QTest::newRow("header only") << QList<quint32>{} << 0;
        QTest::newRow("end marker 0xFFFFFFFF") << QList<quint32>{0, 0xFFFFFFFFu, 0} << 1;
        QTest::newRow("low half 0xFAFE") << QList<quint32>{0, 0x1234FAFEu, 0} << 1;
        QTest::newRow("low half 0xFBFF") << QList<quint32>{0, 0x0000FBFFu, 0} << 1;
        QTest::newRow("invalid start skipped") << QList<quint32>{0, 0x00002660u, 0} << 2;
    }

    void fileEnds()
    {
        QFETCH(QList<quint32>, summaryWords);
        QFETCH(int, sessions);
        Device d;
        for (int i = 0; i < summaryWords.size(); ++i) {
            SummaryRecord r;
            r.start = utc(1 + i, 22, 0);
            r.rawStart = summaryWords.at(i);
            d.sessions << r;
        }
        QVERIFY(writeDevice(card(), d));
        QByteArray sum = summaryFile(d);
        if (summaryWords.isEmpty())
            sum = sum.left(512);
        QVERIFY(writeFile(deviceFolder(card(), kSerial) + "/SUM0001.FPH", sum));
        QCOMPARE(import(), sessions);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sessions"), sessions);
    }

    // Detail entries: blocks by number, blocks past the end of the data, sessions of earlier imports.
    void detailBlocks()
    {
        Device d;
        SummaryRecord r;
        r.start = utc(10, 22, 0);
        d.sessions << r;
        DetailEntry e;
        e.start = r.start;
        e.firstBlock = 4;
        for (int i = 0; i < 6; ++i) {
            DetailRecord rec;
            rec.pressure = 100 + i;
            e.records << rec;
        }
        d.details << e;
        QVERIFY(writeDevice(card(), d));
        QCOMPARE(import(), 1);
        const qint64 t = sessionId(r.start) * 1000;
        const Events pressure = events(r.start, ch::Pressure);
        QCOMPARE(pressure.size(), 6);
        QCOMPARE(pressure.first(), (QPair<qint64, float>(t + 120000, 10.0F)));
        QCOMPARE(pressure.last(), (QPair<qint64, float>(t + 720000, 10.5F)));

        // A new session whose entry claims more blocks than the file holds: what is there is read.
        Device next = d;
        SummaryRecord later;
        later.start = utc(11, 22, 0);
        next.sessions << later;
        DetailEntry long_;
        long_.start = later.start;
        long_.records << DetailRecord();
        long_.blockCount = 50;
        next.details << long_;
        QVERIFY(writeDevice(card(), next));
        LogCapture log;
        QCOMPARE(import(), 1);
        QCOMPARE(log.problems().filter("reach past the end of").size(), 1);
        QCOMPARE(events(later.start, ch::Pressure).size(), 3);
        // The earlier session's detail is not read again.
        QCOMPARE(events(r.start, ch::Pressure).size(), 6);
    }

    // Files that cannot be used add nothing and the rest of the folder imports; each is named
    // and noted for the run's summary, except a flow file the device began and never filled.
    void damagedFilesAreSkipped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("warning");
        QTest::newRow("short detail file") << "DET0002.FPH" << QByteArray(100, 'x') << "Short file";
        QTest::newRow("detail index cut short") << "DET0002.FPH" << header(Kind::Detail, kSerial) + QByteArray(100, '\0')
                                                << "it ends inside its 2048-byte index";
        QTest::newRow("flow without data") << "FLW0009.FPH" << header(Kind::Flow, kSerial) + QByteArray(4, '\xff')
                                           << QString();
        QTest::newRow("flow without separator")
            << "FLW0009.FPH" << header(Kind::Flow, kSerial) + QByteArray(4, '\x21') + QByteArray(200, '\0')
            << "its first record is not followed by a separator";
        QTest::newRow("flow ending inside its start") << "FLW0009.FPH" << header(Kind::Flow, kSerial) + QByteArray(2, '\x21')
                                                      << "it ends inside its start";
    }

    void damagedFilesAreSkipped()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(QString, warning);
        QVERIFY(writeDevice(card(), nightDevice()));
        const QString path = deviceFolder(card(), kSerial) + "/" + name;
        QVERIFY(writeFile(path, data));
        LogCapture log;
        QCOMPARE(import(), 2);
        QCOMPARE(log.problems().size(), warning.isEmpty() ? 0 : 1);
        QCOMPARE(m_import->skippedFiles().size(), warning.isEmpty() ? 0 : 1);
        if (!warning.isEmpty()) {
            QVERIFY2(log.problems().first().contains(warning) && log.problems().first().contains(path),
                     qPrintable(log.problems().first()));
            QCOMPARE(m_import->skippedFiles().first().path, path);
        }
        QCOMPARE(events(utc(10, 22, 5, 30), ch::FlowRate).size(), 150);
        QCOMPARE(events(utc(10, 22, 5, 30), ch::Pressure).size(), 3);
    }

    // A flow file without its end marker keeps what it read; a record cut short is not read.
    void flowWithoutEndMarker()
    {
        Device d = nightDevice();
        d.flows.first().endMarker = false;
        QVERIFY(writeDevice(card(), d));
        QByteArray flw = flowFile(d, d.flows.first());
        flw.append(QByteArray(50, '\x01'));
        QVERIFY(writeFile(deviceFolder(card(), kSerial) + "/FLW0001.FPH", flw));
        QCOMPARE(import(), 2);
        QCOMPARE(events(utc(10, 22, 5, 30), ch::FlowRate).size(), 150);
    }

    // Only sessions stored are counted: a record repeated in the file, sessions older than the
    // import cut-off, and a run that is rolled back.
    void countsOnlyStoredSessions()
    {
        Device d = nightDevice();
        SummaryRecord again = d.sessions.first();
        again.duration = 30;
        d.sessions << again;
        QVERIFY(writeDevice(card(), d));
        m_import->profile()->session->setIgnoreOlderSessions(true);
        m_import->profile()->session->setIgnoreOlderSessionsDate(QDate(2019, 3, 11));
        // The first night is refused, and the flow session half an hour in goes with it.
        QCOMPARE(import(), 1);
        QCOMPARE(rows("SELECT session_id FROM sessions"), QString::number(sessionId(utc(11, 22, 0))));

        m_import->profile()->session->setIgnoreOlderSessions(false);
        const auto before = m_import->snapshot();
        FailingLoader failing;
        QCOMPARE(m_import->import(failing, card()), -1);
        QCOMPARE(m_import->snapshot(), before);

        // The later of the repeated records wins.
        QCOMPARE(import(), 1);
        QCOMPARE(session(utc(10, 22, 5, 30))->last(), sessionId(utc(10, 22, 5, 30)) * 1000 + 3 * 3600000);
    }

    // More nights than the loader holds before it stores, the first night's flow file read last
    // and the second night's split over two files far apart: each session is stored whole, once.
    // A session refused after batches were stored takes the whole run out again.
    void manyNights_data()
    {
        QTest::addColumn<bool>("refuseLast");
        QTest::newRow("all stored") << false;
        QTest::newRow("last night refused") << true;
    }

    void manyNights()
    {
        QFETCH(bool, refuseLast);
        const int nights = 2 * FPIconLoader::kStoreBatch + 3;
        Device d;
        QList<FlowFile> flows;
        for (int n = 0; n < nights; ++n) {
            SummaryRecord r;
            r.start = utc(1, 22, 0).addDays(n);
            d.sessions << r;
            DetailEntry e;
            e.start = r.start;
            e.records << DetailRecord() << DetailRecord() << DetailRecord();
            d.details << e;
            FlowFile f;
            f.start = r.start.addSecs(600);
            f.records << FlowRecord() << FlowRecord();
            flows << f;
        }
        FlowFile second = flows.at(1);
        second.start = second.start.addSecs(1800);
        d.flows << flows.at(1) << flows.mid(2) << second << flows.at(0);
        QVERIFY(writeDevice(card(), d));

        if (refuseLast) {
            TestDatabase &db = m_import->db();
            QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sessions WHEN NEW.session_id = "
                                           "%1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                .arg(sessionId(d.sessions.last().start))));
            QCOMPARE(import(), -1);
            QCOMPARE(scalar("SELECT COUNT(*) FROM sessions"), 0);
            Machine *m = m_import->machine(kSerial);
            QVERIFY(!m || m->sessionList().isEmpty());
            QVERIFY(db.exec(QStringLiteral("DROP TRIGGER refuse")));
        }
        QCOMPARE(import(), nights);
        QCOMPARE(scalar("SELECT COUNT(DISTINCT session_id) FROM sessions"), nights);
        for (int n = 0; n < nights; ++n) {
            const QDateTime start = utc(1, 22, 0).addDays(n);
            QCOMPARE(m_import->eventCount(sessionId(start), ch::FlowRate), n == 1 ? 200 : 100);
            QCOMPARE(m_import->eventCount(sessionId(start), ch::Pressure), 3);
        }
        const auto before = m_import->snapshot();
        QCOMPARE(import(), 0);
        QCOMPARE(m_import->snapshot(), before);
    }

    // Two device folders import in name order and add up.
    void twoDevices()
    {
        Device a = nightDevice();
        Device b;
        b.serial = "140101000001";
        SummaryRecord r;
        r.start = utc(20, 22, 0);
        b.sessions << r;
        QVERIFY(writeDevice(card(), a));
        QVERIFY(writeDevice(card(), b));
        QCOMPARE(import(), 3);
        QCOMPARE(rows("SELECT serial_number FROM machines ORDER BY 1"), QStringLiteral("140101000001\n150722123456"));
    }

    // The copies land below the machine's backup folder as on the card, importable from there.
    void backupMirrorsCard()
    {
        setBackups(true);
        QVERIFY(writeDevice(card(), nightDevice()));
        QCOMPARE(import(), 2);
        const QString folder = backupFolder();
        const QString year = QString::number(QDate::currentDate().year());
        QCOMPARE(filesBelow(folder),
                 (QStringList{kSerial + "/DET" + QString::number(sessionId(utc(10, 22, 5, 30))) + ".FPH",
                              kSerial + "/FLW" + QString::number(sessionId(utc(10, 22, 35, 30))) + ".FPH",
                              kSerial + "/SUM" + year + ".FPH"}));
        QVERIFY(FPIconLoader().Detect(m_import->machine(kSerial)->getBackupPath()));
    }

    // A header that names a folder outside the backup: the copy stays inside, under the card's
    // folder of the device.
    void backupFolderIsConfined_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("parent folders") << "SRN=../../../escape";
        QTest::newRow("absolute") << "SRN=/tmp";
        QTest::newRow("braces") << "SRN={home}";
    }

    void backupFolderIsConfined()
    {
        QFETCH(QString, word);
        setBackups(true);
        Device d = nightDevice();
        d.headerLines = QStringList{"FPH", "SUM", "0001", word, "ICON", "Auto"};
        QVERIFY(writeDevice(card(), d));
        LogCapture log;
        QCOMPARE(import(), 2);
        const QString root = m_import->machine(kSerial)->getBackupPath();
        const QStringList files = filesBelow(root);
        QCOMPARE(files.size(), 3);
        for (const QString &file : files)
            QVERIFY2(file.startsWith("FPHCARE/ICON/" + kSerial + "/"), qPrintable(file));
        QCOMPARE(log.problems().filter("names no usable folder").size(), 3);
        QVERIFY(!QFileInfo::exists(QFileInfo(root + "../../../escape").absoluteFilePath()));
    }

    // A copy is replaced once the card's file has grown past it, never by a shorter one, and
    // only whole.
    void backupFollowsGrowingCard()
    {
        setBackups(true);
        Device d = nightDevice();
        QVERIFY(writeDevice(card(), d));
        QCOMPARE(import(), 2);
        const QString target = backupFolder() + kSerial + "/SUM" + QString::number(QDate::currentDate().year()) + ".FPH";
        QCOMPARE(QFileInfo(target).size(), summaryFile(d).size());

        SummaryRecord more;
        more.start = utc(12, 22, 0);
        d.sessions << more;
        QVERIFY(writeDevice(card(), d));
        QCOMPARE(import(), 1);
        QFile grown(target);
        QVERIFY(grown.open(QIODevice::ReadOnly));
        QCOMPARE(grown.readAll(), summaryFile(d));
        grown.close();

        // A shorter card file (a card that was reset) leaves the longer copy.
        Device reset;
        SummaryRecord r;
        r.start = utc(20, 22, 0);
        reset.sessions << r;
        QVERIFY(writeDevice(card(), reset));
        QCOMPARE(import(), 1);
        QVERIFY(grown.open(QIODevice::ReadOnly));
        QCOMPARE(grown.readAll(), summaryFile(d));
        grown.close();
        for (const QString &file : filesBelow(backupFolder()))
            QVERIFY2(!file.contains(".quilm-"), qPrintable(file));
    }
};

QUILM_TEST_MAIN(TestFPIconImport)
#include "tst_fpiconImport.moc"
