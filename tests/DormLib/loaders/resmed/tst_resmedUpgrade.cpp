// A data folder whose ResMed nights an older version of the loader stored is offered the upgrade
// when it opens: every night is read again from the backup, whether the card or the backup held
// the files packed, or kept as it was and named. The new data version is stored over no other.

#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/resmed/resmedCard.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/upgradeRunner.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kSerial = QStringLiteral("23192876543");

QDateTime at(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, EDFInfo::timeZone);
}

} // namespace

class TestResmedUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    void everyNightReadAgainOrNamed_data()
    {
        QTest::addColumn<bool>("packedCard");
        QTest::addColumn<bool>("packedBackup");
        QTest::addColumn<bool>("damage");
        // Stored by a run an hour off this one's offset (started in the other season).
        QTest::addColumn<bool>("hourOff");
        QTest::newRow("packed card, plain backup") << true << false << false << false;
        QTest::newRow("plain card, packed backup") << false << true << false << false;
        QTest::newRow("packed card, plain backup, a file changed") << true << false << true << false;
        QTest::newRow("plain card, packed backup, a file changed") << false << true << true << false;
        QTest::newRow("plain card, stored an hour off") << false << false << false << true;
        QTest::newRow("plain card, stored an hour off, a file changed") << false << false << true << true;
    }

    // Settings an older version stored wrongly are mended on every night the backup holds as it
    // was read; a night whose file changed keeps what it had and is named. Stored an hour off,
    // the nights read again take this run's ids, and the one kept moves to this run's clock too.
    void everyNightReadAgainOrNamed()
    {
        QFETCH(bool, packedCard);
        QFETCH(bool, packedBackup);
        QFETCH(bool, damage);
        QFETCH(bool, hourOff);
        struct ZoneBack
        {
            QTimeZone zone = EDFInfo::timeZone;
            ~ZoneBack() { EDFInfo::timeZone = zone; }
        } runZone;
        if (hourOff)
            EDFInfo::timeZone = QTimeZone(runZone.zone.offsetFromUtc(QDateTime(QDate(2025, 3, 1), QTime(12, 0))) + 3600);
        resmedcard::Card card;
        card.datalogGzip = packedCard;
        for (int i = 0; i < 3; ++i) {
            auto &night = card.addNight(at(QDate(2025, 3, 1 + i), QTime(22, 30)), 50 + 5 * i);
            night.events = {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 900, 18}};
        }
        QTemporaryDir dir;
        QVERIFY(resmedcard::write(dir.path(), card));
        LoaderImportFixture import;
        QVERIFY(import.open(std::make_unique<ResmedLoader>()));
        registerLoader(new ResmedLoader);
        import.profile()->session->setBackupCardData(true);
        import.profile()->session->setCompressBackupData(packedBackup);
        QCOMPARE(import.import(dir.path()), 3);

        const QString settingsSql = QStringLiteral(
            "SELECT s.session_id, ss.channel_id, ss.value FROM session_settings "
            "ss JOIN sessions s ON s.id = ss.session_id ORDER BY 1, 2");
        const QStringList clean = storedtables::rows(settingsSql);
        QVERIFY(!clean.isEmpty());
        const qint64 changed = card.nights.at(1).start.toSecsSinceEpoch();
        if (damage) {
            // Other bytes in the backup's copy of the middle night's flow.
            QString copy;
            QDirIterator it(import.machine(kSerial)->getBackupPath(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (it.fileName().startsWith(card.nights.at(1).stamp() + QStringLiteral("_BRP.edf")))
                    copy = path;
            }
            QFile file(copy);
            QVERIFY2(file.open(QIODevice::ReadWrite), qPrintable(copy));
            QVERIFY(file.seek(file.size() / 2));
            const char byte = file.peek(1).at(0);
            QVERIFY(file.putChar(char(byte ^ 0x5a)));
            file.close();
        }
        // What a start makes of them; then stored by the version before.
        QVERIFY(import.db().exec(QStringLiteral("UPDATE session_settings SET value = value + 1000")));
        QVERIFY(import.reopen());
        const QStringList altered = storedtables::rows(settingsSql);
        const int version = ResmedLoader().loaderVersion();
        QVERIFY(import.db().exec(QStringLiteral("UPDATE machines SET data_version = %1").arg(version - 1)));
        EDFInfo::timeZone = runZone.zone;

        UpgradeRunner upgrade(import);
        QCOMPARE(upgrade.reopenUpgrading(), QStringList{"Device Database Changes"});
        QCOMPARE(storedtables::rows("SELECT data_version FROM machines"), QStringList{QString::number(version)});
        QSet<qint64> named;
        for (const DeviceRebuild::KeptSession &s : upgrade.kept())
            named << s.id;
        QCOMPARE(named, damage ? QSet<qint64>{changed + (hourOff ? 3600 : 0)} : QSet<qint64>());
        // Session by session in the order they started, whatever their ids.
        const auto values = [](QStringList rows) {
            for (QString &row : rows)
                row = row.section(QLatin1Char('|'), 1);
            return rows;
        };
        const QSet<qint64> keptAsStored = damage ? QSet<qint64>{changed} : QSet<qint64>();
        QCOMPARE(values(storedtables::rows(settingsSql)), values(storedtables::keptOrReadAgain(clean, altered, keptAsStored)));
        QCOMPARE(storedtables::rows("SELECT COUNT(*) FROM sessions"), QStringList{"3"});
    }
};

QUILM_TEST_MAIN(TestResmedUpgrade)
#include "tst_resmedUpgrade.moc"
