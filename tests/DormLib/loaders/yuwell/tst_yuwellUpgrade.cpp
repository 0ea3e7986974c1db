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
    QTemporaryDir m_dir;

    QString dir(const QString &sub = QString()) const { return m_dir.path() + (sub.isEmpty() ? QString() : '/' + sub); }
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
        QCOMPARE(rows("SELECT data_version FROM machines"), QStringLiteral("3"));
        QCOMPARE(rows("SELECT s.session_id, e.channel_id, e.count FROM event_lists e JOIN sessions s ON "
                      "s.id = e.session_id ORDER BY 1, 2"),
                 clean);
        const QStringList kept = log.containing("Profile::DataFormatError: kept 1 session(s) as they were");
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept.first().contains(kNight1.date().toString(Qt::ISODate)), qPrintable(kept.first()));
    }

    // Nights the second version stored with the pressures it read wrongly (layout D's CPAP
    // pressure from the ramp's first minute, no ramp) are offered the upgrade and read again
    // from the intact backup with the pressures as set.
    void olderSettingsAreUpgraded()
    {
        openImport();
        const QByteArray serial = "YH68000000000009";
        SettingsD settings;
        settings.rampStart = 40;
        settings.setPressure = 110;
        settings.rampMinutes = 3;
        QList<MinuteD> minutes(6);
        for (int k = 0; k < minutes.size(); ++k)
            minutes[k].pressure = quint8(k < 3 ? 40 + 20 * k : 110);
        QVERIFY(writeFile(dir("RunLog.bys"), "log"));
        QVERIFY(writeFile(dir("s1/01s.bys"), summaryD(kNight1, kNight1.addSecs(360), serial, 0, settings)));
        QVERIFY(writeFile(dir("s1/01m.bys"), minuteFileD(minutes)));
        QCOMPARE(m_import->import(dir()), 1);
        // The night's pressure, ramp minutes and ramp start.
        auto stored = [this] {
            QStringList values;
            for (ChannelID channel : {ch::Pressure, ch::RampTime, ch::RampPressure})
                values << rows(QStringLiteral("SELECT value FROM session_settings WHERE channel_id = %1").arg(channel));
            return values;
        };
        const QStringList asSet = stored();
        const QString samples = rows("SELECT e.channel_id, e.count FROM event_lists e ORDER BY 1");
        QCOMPARE(asSet, QStringList({"11", "3", "4"}));
        // As the second version left the night.
        m_import->db().exec("UPDATE machines SET data_version = 2");
        m_import->db().exec(
            QStringLiteral("UPDATE session_settings SET value = 4.0 WHERE channel_id = %1").arg(ch::Pressure));
        m_import->db().exec(QStringLiteral("DELETE FROM session_settings WHERE channel_id IN (%1, %2)")
                                .arg(ch::RampTime)
                                .arg(ch::RampPressure));
        QCOMPARE(stored(), QStringList({"4", "", ""}));

        QCOMPARE(reopenUpgrading(), QStringList{"Device Database Changes"});
        QCOMPARE(rows("SELECT data_version FROM machines"), QStringLiteral("3"));
        QCOMPARE(stored(), asSet);
        QCOMPARE(rows("SELECT e.channel_id, e.count FROM event_lists e ORDER BY 1"), samples);
    }

};

QUILM_TEST_MAIN(TestYuwellUpgrade)
#include "tst_yuwellUpgrade.moc"
