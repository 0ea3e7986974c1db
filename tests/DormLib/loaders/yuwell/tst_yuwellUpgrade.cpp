// A data folder whose Yuwell nights an older version of the loader stored is offered the upgrade
// when it opens: the nights the backup holds are read as this version reads them, the one it lost
// keeps its recordings and is named.

#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/upgradeRunner.h"
#include "support/yuwell/yuwellFolder.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace yuwellfolder;

namespace {

const QByteArray kSerialE = "YH20240101000001";
const QDateTime kNight1(QDate(2024, 3, 1), QTime(22, 0, 0));
const QDateTime kNight2(QDate(2024, 3, 2), QTime(22, 30, 0));

qint64 idOf(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

} // namespace

class TestYuwellUpgrade : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoaderImportFixture> m_import;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString dir(const QString &sub = QString()) const
    {
        return m_dir->path() + (sub.isEmpty() ? QString() : '/' + sub);
    }
    QString rows(const QString &sql) const { return storedtables::rows(sql).join('\n'); }
    void openImport()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(std::make_unique<YuwellLoader>()));
        registerLoader(new YuwellLoader);
        m_import->profile()->session->setBackupCardData(true);
        m_import->profile()->session->setCompressBackupData(false);
    }
    QStringList reopenUpgrading() { return UpgradeRunner(*m_import).reopenUpgrading(); }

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
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup()
    {
        m_import.reset();
        m_dir.reset();
    }

    // Nights stored by the loader's first version are offered the upgrade: those the backup holds
    // are read as this version reads them, the one it lost keeps its recordings and is named.
    void olderNightsAreUpgraded()
    {
        openImport();
        QList<MinuteE> minutes(3);
        minutes[1].obstructive = true;
        QVERIFY(writeMachineE(dir("YW"), kSerialE, {kNight1, kNight2}, minutes));
        QCOMPARE(m_import->import(dir()), 2);
        const QString clean = rows("SELECT s.session_id, e.channel_id, e.count FROM event_lists e JOIN sessions s ON "
                                   "s.id = e.session_id ORDER BY 1, 2");
        const QString backup = m_import->machine(QString::fromLatin1(kSerialE))->getBackupPath();
        QDirIterator lost(backup, {kNight1.toString("yyyyMMddhhmm")}, QDir::Dirs, QDirIterator::Subdirectories);
        QVERIFY(lost.hasNext());
        QVERIFY(QDir(lost.next()).removeRecursively());
        // As the first version left them: night 2 read otherwise than this version reads it.
        m_import->db().exec("UPDATE machines SET data_version = 1");
        m_import->db().exec(QStringLiteral("DELETE FROM event_lists WHERE channel_id = %1 AND session_id = (SELECT id "
                                           "FROM sessions WHERE session_id = %2)")
                                .arg(ch::Pressure)
                                .arg(idOf(kNight2)));

        LogCapture log;
        QCOMPARE(reopenUpgrading(), QStringList{"Device Database Changes"});
        QCOMPARE(rows("SELECT data_version FROM machines"), QString::number(m_import->loader().loaderVersion()));
        QCOMPARE(rows("SELECT s.session_id, e.channel_id, e.count FROM event_lists e JOIN sessions s ON "
                      "s.id = e.session_id ORDER BY 1, 2"),
                 clean);
        const QStringList kept = log.containing("Profile::DataFormatError: kept 1 session(s) as they were");
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept.first().contains(kNight1.date().toString(Qt::ISODate)), qPrintable(kept.first()));
    }

    // A layout B session whose minutes the ring wrote over was stored by the fourth version
    // without the events its index entry counted: the upgrade gives them back.
    void overwrittenSessionsGetTheirCounts()
    {
        openImport();
        const QByteArray serial = "YH58000000000001";
        const EntryB over = entryB(kNight1, 420, 50, 14, 6);
        const EntryB newest = entryB(kNight2, 500, 0);
        QVERIFY(writeFile(dir("card/YHSD-NEW.BYS"), fileB(serial, {over, newest}, {{0, blockB(QList<MinuteB>(500))}})));
        QCOMPARE(m_import->import(dir("card")), 2);
        const QString counts = "SELECT c.channel_id, c.count FROM session_channels c JOIN sessions s ON s.id = "
                               "c.session_id WHERE s.session_id = " + QString::number(idOf(kNight1)) + " ORDER BY 1";
        const QString counted = QStringLiteral("%1|14\n%2|6").arg(ch::Obstructive).arg(ch::Hypopnea);
        QCOMPARE(rows(counts), counted);
        // As the fourth version left it.
        m_import->db().exec("UPDATE machines SET data_version = 4");
        m_import->db().exec("DELETE FROM session_channels WHERE session_id = (SELECT id FROM sessions WHERE "
                            "session_id = " + QString::number(idOf(kNight1)) + ")");

        QCOMPARE(reopenUpgrading(), QStringList{"Device Database Changes"});
        QCOMPARE(rows("SELECT data_version FROM machines"), QString::number(m_import->loader().loaderVersion()));
        QCOMPARE(rows(counts), counted);
        QCOMPARE(rows("SELECT printf('%.2f', ahi) FROM daily_summaries WHERE date = '2024-03-01'"),
                 QStringLiteral("2.86"));
    }

    // Nights older versions stored with settings they read wrongly are offered the upgrade and
    // read again from the intact backup with the settings as set: the second version took layout
    // D's CPAP pressure from the ramp's first minute and filed no ramp; the third filed a YH680's
    // automatic ramp as 165 minutes and gave a layout C session that ends with its ramp no
    // pressure.
    void olderSettingsAreUpgraded_data()
    {
        QTest::addColumn<QChar>("layout");
        QTest::addColumn<int>("mode"); // layout D's mode byte
        QTest::addColumn<int>("rampMinutes");
        QTest::addColumn<int>("rampStart");
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<int>("version");
        // Pressure, RampTime and RampPressure as read now, and as the older version left them
        // (empty where it stored none).
        QTest::addColumn<QStringList>("asSet");
        QTest::addColumn<QStringList>("older");
        QTest::newRow("second version, D CPAP") << QChar('D') << 0 << 3 << 40 << QList<int>{40, 60, 80, 110, 110, 110}
                                                << 2 << QStringList{"11", "3", "4"} << QStringList{"4", "", ""};
        QTest::newRow("third version, D automatic ramp")
            << QChar('D') << 1 << 165 << 70 << QList<int>{70, 70, 70, 72, 82, 92, 100, 100} << 3
            << QStringList{"", "", "7"} << QStringList{"", "165", "7"};
        QTest::newRow("third version, C session that ends with its ramp")
            << QChar('C') << 0 << 15 << 65 << rampClimb(65, 149, 15) << 3 << QStringList{"15", "15", "6.5"}
            << QStringList{"", "15", "6.5"};
    }
    void olderSettingsAreUpgraded()
    {
        QFETCH(QChar, layout);
        QFETCH(int, mode);
        QFETCH(int, rampMinutes);
        QFETCH(int, rampStart);
        QFETCH(QList<int>, samples);
        QFETCH(int, version);
        QFETCH(QStringList, asSet);
        QFETCH(QStringList, older);

        openImport();
        const QByteArray serial = "YH68000000000009";
        const QDateTime end = kNight1.addSecs(samples.size() * 60);
        if (layout == 'D') {
            SettingsD settings;
            settings.rampStart = quint8(rampStart);
            settings.setPressure = 110;
            settings.minPressure = 100;
            settings.maxPressure = 150;
            settings.rampMinutes = quint8(rampMinutes);
            QList<MinuteD> minutes(samples.size());
            for (int k = 0; k < minutes.size(); ++k)
                minutes[k].pressure = quint8(samples.at(k));
            QVERIFY(writeFile(dir("RunLog.bys"), "log"));
            QVERIFY(writeFile(dir("s1/01s.bys"), summaryD(kNight1, end, serial, quint8(mode), settings)));
            QVERIFY(writeFile(dir("s1/01m.bys"), minuteFileD(minutes)));
        } else {
            QList<MinuteC> minutes(samples.size());
            for (int k = 0; k < minutes.size(); ++k) {
                minutes[k].pressure = quint8(samples.at(k));
                minutes[k].rampStart = quint8(rampStart);
                minutes[k].rampMinutes = quint8(rampMinutes);
            }
            QVERIFY(
                writeFile(dir(QString::fromLatin1(serial) + "/c1.bys"), sessionFileC(kNight1, end, serial, minutes)));
        }
        QCOMPARE(m_import->import(dir()), 1);
        const QList<ChannelID> channels{ch::Pressure, ch::RampTime, ch::RampPressure};
        auto stored = [&] {
            QStringList values;
            for (ChannelID channel : channels)
                values << rows(QStringLiteral("SELECT value FROM session_settings WHERE channel_id = %1").arg(channel));
            return values;
        };
        QCOMPARE(stored(), asSet);
        const QString samplesStored = rows("SELECT e.channel_id, e.count FROM event_lists e ORDER BY 1");
        // As the older version left the night.
        m_import->db().exec(QStringLiteral("UPDATE machines SET data_version = %1").arg(version));
        for (int i = 0; i < channels.size(); ++i) {
            m_import->db().exec(
                QStringLiteral("DELETE FROM session_settings WHERE channel_id = %1").arg(channels.at(i)));
            if (!older.at(i).isEmpty())
                m_import->db().exec(QStringLiteral("INSERT INTO session_settings (session_id, profile_id, channel_id, "
                                                   "value, data_type) SELECT session_id, profile_id, %1, %2, data_type "
                                                   "FROM session_settings WHERE channel_id = %3")
                                        .arg(channels.at(i))
                                        .arg(older.at(i))
                                        .arg(ch::PAPMode));
        }
        QCOMPARE(stored(), older);

        QCOMPARE(reopenUpgrading(), QStringList{"Device Database Changes"});
        QCOMPARE(rows("SELECT data_version FROM machines"), QString::number(m_import->loader().loaderVersion()));
        QCOMPARE(stored(), asSet);
        QCOMPARE(rows("SELECT e.channel_id, e.count FROM event_lists e ORDER BY 1"), samplesStored);
    }

};

QUILM_TEST_MAIN(TestYuwellUpgrade)
#include "tst_yuwellUpgrade.moc"
