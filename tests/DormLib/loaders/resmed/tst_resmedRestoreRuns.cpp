// A ResMed profile backed up with its card data and restored on another laptop, in another time
// zone or in the same one and then moved: the restored profile still knows what each session was
// read from, so a later re-import, rebuild or upgrade behaves as on the profile it was made from.

#include "DormLib/loaders/resmed/resmedLoader.h"

#include "support/resmed/recordings.h"
#include "support/storedProfile.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/zoneRuns.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace resmedcard;

namespace {

// Nights of recordings and of STR.edf's periods alone, one of them the night the clocks go
// forward in Europe.
const QList<Recording> kRecordings = {
    {QDate(2025, 1, 10), QTime(22, 0), 120},       {QDate(2025, 2, 5), QTime(23, 0), 400, false},
    {QDate(2025, 3, 29), QTime(23, 0), 240},       {QDate(2025, 3, 30), QTime(4, 31), 28},
    {QDate(2025, 3, 30), QTime(5, 20), 20, false}, {QDate(2025, 6, 20), QTime(2, 50), 6},
    {QDate(2025, 6, 20), QTime(2, 58), 120},       {QDate(2025, 12, 1), QTime(22, 30), 480, false},
};

// Mask periods that abut to the second, where the day split never cuts (three pairs and a run of
// three), and one across noon.
const QList<Recording> kAbutting = {
    {QDate(2025, 1, 20), QTime(22, 0), 67},  {QDate(2025, 1, 20), QTime(23, 7), 200},
    {QDate(2025, 1, 21), QTime(23, 13), 50}, {QDate(2025, 1, 22), QTime(0, 3), 301},
    {QDate(2025, 1, 22), QTime(5, 4), 39},   {QDate(2025, 1, 22), QTime(10, 30), 180},
    {QDate(2025, 1, 23), QTime(1, 1), 122},  {QDate(2025, 1, 23), QTime(3, 3), 17},
};

std::unique_ptr<MachineLoader> resmed()
{
    return std::make_unique<ResmedLoader>();
}

} // namespace

class TestResmedRestoreRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_card;
    QTemporaryDir m_abutting;

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        TestZone utc("UTC");
        QVERIFY(writeRecordings(m_card.path(), kRecordings,
                                {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 600, 15}, {"Central Apnea", 900, 10}}));
        QVERIFY(writeRecordings(m_abutting.path(), kAbutting, {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 600, 15}}));
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    void restoredThenRun_data()
    {
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("restoredIn");
        QTest::addColumn<bool>("withoutNotes");
        QTest::addColumn<bool>("importAfterRestore");
        QTest::addColumn<QByteArray>("runIn");
        QTest::addColumn<int>("action");
        for (const zoneruns::Action action : {zoneruns::Reimport, zoneruns::Rebuild, zoneruns::Upgrade}) {
            const QString name = zoneruns::name(action);
            QTest::newRow(qPrintable("stored in Berlin, restored in Sydney, " + name + " there"))
                << QByteArray("Europe/Berlin") << QByteArray("Australia/Sydney") << false << false
                << QByteArray("Australia/Sydney") << int(action);
            QTest::newRow(qPrintable("stored in New York, restored in Chatham, " + name + " there"))
                << QByteArray("America/New_York") << QByteArray("Pacific/Chatham") << false << false
                << QByteArray("Pacific/Chatham") << int(action);
            QTest::newRow(qPrintable("restored and imported in Berlin, " + name + " in New York"))
                << QByteArray("Europe/Berlin") << QByteArray("Europe/Berlin") << false << true
                << QByteArray("America/New_York") << int(action);
            // An earlier build's package: no notes, and the zone it was made in is not known.
            QTest::newRow(qPrintable("stored in Berlin, restored without notes in Sydney, " + name + " there"))
                << QByteArray("Europe/Berlin") << QByteArray("Australia/Sydney") << true << false
                << QByteArray("Australia/Sydney") << int(action);
            QTest::newRow(qPrintable("restored without notes and imported in Berlin, " + name + " in New York"))
                << QByteArray("Europe/Berlin") << QByteArray("Europe/Berlin") << true << true
                << QByteArray("America/New_York") << int(action);
        }
    }
    void restoredThenRun()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, restoredIn);
        QFETCH(bool, withoutNotes);
        QFETCH(bool, importAfterRestore);
        QFETCH(QByteArray, runIn);
        QFETCH(int, action);
        const zoneruns::Outcome outcome = zoneruns::run(resmed, m_card.path(), storedIn, runIn,
                                                        zoneruns::Action(action), {},
                                                        {restoredIn, withoutNotes, importAfterRestore});
        QVERIFY2(outcome.difference.isEmpty(), qPrintable(outcome.difference));
        QVERIFY(outcome.ran);
        QVERIFY(!outcome.before.sessions.isEmpty());
    }

    // Stored in Berlin without notes and imported again in another zone: each of two recordings
    // that abut is found again on its own, as a clean import there holds them.
    void abuttingRestoredWithoutNotes_data() { zoneruns::addUnnotedRows(); }
    void abuttingRestoredWithoutNotes()
    {
        const QString diff = zoneruns::unnotedRow(resmed, m_abutting.path());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Days of more mask periods than STR.edf lists (ten a day), one of its periods alone, where
    // those it does not list are one more session, and one of recordings, stored in Berlin,
    // restored without notes in another zone and imported again there: read again as a clean
    // import there gives them; a rebuild after it doubles nothing.
    void busyDaysRestoredWithoutNotes_data() { zoneruns::addUnnotedRows(); }
    void busyDaysRestoredWithoutNotes()
    {
        QList<Recording> busy{{QDate(2025, 1, 10), QTime(22, 0), 120}};
        for (const bool datalog : {false, true}) {
            const QDateTime first(QDate(2025, datalog ? 2 : 1, 1), QTime(20, 0), QTimeZone::utc());
            for (int i = 0; i < 12; ++i) {
                const QDateTime at = first.addSecs(i * 50 * 60);
                busy.append({at.date(), at.time(), 20, datalog});
            }
        }
        QTemporaryDir card;
        {
            TestZone utc("UTC");
            QVERIFY(writeRecordings(card.path(), busy, {{"Obstructive Apnea", 300, 12}}));
        }
        const QString diff = zoneruns::unnotedRow(resmed, card.path(), true);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QUILM_TEST_MAIN(TestResmedRestoreRuns)
#include "tst_resmedRestoreRuns.moc"
