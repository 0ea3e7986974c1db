// A ResMed card stored by a run in one time zone, then opened, imported again, rebuilt or upgraded
// by a run in another. Days are the user's local days: sessions near noon lie on other days in the
// other zone. Every day's row follows the days as the later run groups the sessions, and no
// session is counted on two days.

#include "DormLib/common/localClock.h"
#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/resmed/recordings.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/upgradeRunner.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using resmedcard::Recording;

namespace {

const QString kSerial = QStringLiteral("23192876543");

// Winter nights either side of midnight, and short sessions either side of noon, which six hours
// move to another day.
const QList<Recording> kRecordings = {
    {QDate(2025, 2, 1), QTime(22, 30), 420}, {QDate(2025, 2, 2), QTime(7, 10), 30},
    {QDate(2025, 2, 2), QTime(11, 20), 25},  {QDate(2025, 2, 2), QTime(13, 0), 40},
    {QDate(2025, 2, 2), QTime(23, 55), 300}, {QDate(2025, 2, 4), QTime(9, 40), 50},
    {QDate(2025, 2, 5), QTime(14, 30), 35},  {QDate(2025, 2, 5), QTime(22, 0), 480},
};

bool writeCard(const QString &root)
{
    return resmedcard::writeRecordings(root, kRecordings, {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 600, 15}});
}

QStringList dayRows()
{
    return storedtables::rows(QStringLiteral("SELECT date, session_count, ROUND(total_hours, 4), ROUND(ahi, 3) FROM "
                                             "daily_summaries ORDER BY date"));
}

} // namespace

class TestResmedZoneDays : public QObject
{
    Q_OBJECT

    QTemporaryDir m_card;
    // Day rows of a clean import in each zone.
    QHash<QByteArray, QStringList> m_clean;

    static std::unique_ptr<LoaderImportFixture> openFixture()
    {
        auto import = std::make_unique<LoaderImportFixture>();
        if (!import->open(std::make_unique<ResmedLoader>()))
            return nullptr;
        // The stored machine's loader, which the next opening asks whether its data is current.
        registerLoader(new ResmedLoader);
        import->profile()->session->setBackupCardData(true);
        import->profile()->session->setCompressBackupData(false);
        return import;
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        TestZone zone("UTC");
        QVERIFY(writeCard(m_card.path()));
        for (const QByteArray &name : {QByteArray("America/New_York"), QByteArray("Europe/Berlin")}) {
            TestZone in(name);
            const auto import = openFixture();
            QVERIFY(import);
            QVERIFY(import->import(m_card.path()) > 0);
            m_clean.insert(name, dayRows());
        }
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    void rowsFollowTheDays_data()
    {
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        QTest::addColumn<QString>("action");
        const QList<QPair<QByteArray, QByteArray>> zones = {{"America/New_York", "Europe/Berlin"},
                                                            {"Europe/Berlin", "America/New_York"}};
        for (const auto &[stored, run] : zones) {
            for (const char *action : {"open", "re-import", "rebuild", "upgrade"}) {
                QTest::newRow(qPrintable(QStringLiteral("stored in %1, %2 in %3")
                                             .arg(QString::fromLatin1(stored), QLatin1String(action),
                                                  QString::fromLatin1(run))))
                    << stored << run << QString::fromLatin1(action);
            }
        }
    }

    // Whatever the run did to the sessions, the rows are those its days give worked out afresh,
    // and each session is counted once. Opened or imported again, the sessions keep the times the
    // first run gave them: those near noon lie on other days than a clean import puts them.
    void rowsFollowTheDays()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QFETCH(QString, action);
        std::optional<TestZone> zone;
        zone.emplace(storedIn);
        const auto import = openFixture();
        QVERIFY(import);
        QVERIFY(import->import(m_card.path()) > 0);
        QCOMPARE(dayRows(), m_clean.value(storedIn));
        if (action == QLatin1String("upgrade")) {
            const int version = ResmedLoader().loaderVersion();
            QVERIFY(import->db().exec(QStringLiteral("UPDATE machines SET data_version = %1").arg(version - 1)));
        }

        // The next start, in the other zone.
        zone.reset();
        zone.emplace(runIn);
        if (action == QLatin1String("upgrade")) {
            UpgradeRunner runner(*import);
            QCOMPARE(runner.reopenUpgrading(), QStringList{"Device Database Changes"});
        } else {
            QVERIFY(import->reopen());
        }
        if (action == QLatin1String("re-import"))
            QVERIFY(import->import(m_card.path()) >= 0);
        if (action == QLatin1String("rebuild"))
            QVERIFY(import->rebuild(kSerial) > 0);

        const QStringList rows = dayRows();
        QCOMPARE(import->scalar(QStringLiteral("SELECT SUM(session_count) FROM daily_summaries")),
                 import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")));
        QVERIFY(import->db().exec(QStringLiteral("DELETE FROM daily_summaries")));
        QVERIFY(import->profile()->calculateDailySummaries());
        const QStringList afresh = dayRows();
        QCOMPARE(rows, afresh);
        if (action == QLatin1String("open") || action == QLatin1String("re-import"))
            QVERIFY(afresh != m_clean.value(runIn));
    }
};

QUILM_TEST_MAIN(TestResmedZoneDays)
#include "tst_resmedZoneDays.moc"
