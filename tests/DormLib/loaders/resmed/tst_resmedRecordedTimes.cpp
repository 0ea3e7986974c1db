// A ResMed card names its files after the device's clock. Every session reads as the same instant
// whichever season the run was started in: its id and its start show its file's time again in the
// user's zone, or, after a change of offset on its night, as far after the night's noon as the
// device counted.

#include "DormLib/loaders/resmed/resmedLoader.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/resmed/recordings.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using resmedcard::Recording;
using resmedcard::shownStamp;

namespace {

const QString kStamp = QStringLiteral("yyyyMMdd_HHmmss");

// Several sessions a night: long ones, short ones either side of noon, and the nights the clocks
// change in Europe/Berlin (one session through the skipped hour, one in the repeated hour, first
// run). A summer night, and a winter one. The device's clock runs on through a change, so on the
// day the clocks go forward the hour before noon and the hour after it lie on the same instants:
// the naps that day keep out of it.
const QList<Recording> kRecordings = {
    {QDate(2025, 1, 10), QTime(22, 0), 120},   {QDate(2025, 1, 11), QTime(11, 30), 20},
    {QDate(2025, 1, 11), QTime(12, 30), 20},   {QDate(2025, 3, 29), QTime(23, 0), 240},
    {QDate(2025, 3, 30), QTime(4, 30), 30},    {QDate(2025, 3, 30), QTime(10, 30), 20},
    {QDate(2025, 3, 30), QTime(12, 30), 20},   {QDate(2025, 6, 19), QTime(22, 0), 120},
    {QDate(2025, 6, 20), QTime(2, 48), 60},    {QDate(2025, 6, 20), QTime(11, 30), 20},
    {QDate(2025, 6, 20), QTime(12, 30), 20},   {QDate(2025, 10, 25), QTime(22, 0), 150},
    {QDate(2025, 10, 26), QTime(2, 40), 15},   {QDate(2025, 10, 26), QTime(3, 30), 30},
    {QDate(2025, 10, 26), QTime(11, 30), 20},  {QDate(2025, 10, 26), QTime(12, 30), 20},
};

QStringList shownStamps(const QTimeZone &zone)
{
    QStringList stamps;
    for (const Recording &r : kRecordings)
        stamps << shownStamp(r, zone);
    return stamps;
}

} // namespace

class TestResmedRecordedTimes : public QObject
{
    Q_OBJECT

    // Session ids and starts of each run, by its row name.
    QHash<QString, QStringList> m_runs;

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    void sessionsShowTheirFilesTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("startedOn");
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2025, 12, 16);
        QTest::newRow("Berlin, started in winter") << QByteArray("Europe/Berlin") << QDate(2025, 12, 16);
        QTest::newRow("Berlin, started in summer") << QByteArray("Europe/Berlin") << QDate(2025, 7, 16);
        QTest::newRow("Sydney, started in winter") << QByteArray("Australia/Sydney") << QDate(2025, 7, 16);
        QTest::newRow("Sydney, started in summer") << QByteArray("Australia/Sydney") << QDate(2025, 12, 16);
    }

    // Each session's id and start, shown on the user's clock as the Daily page shows them, are its
    // file's time; runs in one zone store the same, whichever day they were started on.
    void sessionsShowTheirFilesTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, startedOn);
        TestZone run(zone, startedOn);
        QTemporaryDir dir;
        QVERIFY(resmedcard::writeRecordings(dir.path(), kRecordings, {{"Obstructive Apnea", 300, 12}}));
        LoaderImportFixture import;
        QVERIFY(import.open(std::make_unique<ResmedLoader>()));
        LogCapture log;
        QCOMPARE(import.import(dir.path()), kRecordings.size());
        // The day the clocks go back has 25 hours: a mask pair in its last hour is no damage.
        QCOMPARE(log.containing(QStringLiteral("out of range")), QStringList());

        QStringList shownIds;
        QStringList shownStarts;
        const QStringList rows =
            storedtables::rows(QStringLiteral("SELECT session_id, start_time FROM sessions ORDER BY start_time"));
        for (const QString &row : rows) {
            const qint64 id = row.section(QLatin1Char('|'), 0, 0).toLongLong();
            const qint64 start = row.section(QLatin1Char('|'), 1, 1).toLongLong();
            shownIds << QDateTime::fromSecsSinceEpoch(id).toString(kStamp);
            shownStarts << QDateTime::fromMSecsSinceEpoch(start).toString(kStamp);
        }
        QCOMPARE(shownIds, shownStamps(QTimeZone(zone)));
        QCOMPARE(shownStarts, shownStamps(QTimeZone(zone)));

        const QString season = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0);
        if (m_runs.contains(season))
            QCOMPARE(rows, m_runs.value(season));
        m_runs.insert(season, rows);
    }
};

QUILM_TEST_MAIN(TestResmedRecordedTimes)
#include "tst_resmedRecordedTimes.moc"
