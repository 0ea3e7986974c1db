// A ResMed card of a device in use around the clock across the day the clocks go forward: a
// 55-minute recording every hour, more a day than STR.edf lists mask periods for. Every recording
// is stored once, as long as the device counted, none on another's instants.

#include "DormLib/loaders/resmed/resmedLoader.h"

#include "support/loaderImportFixture.h"
#include "support/resmed/recordings.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/testMain.h"
#include "support/testZone.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>

class TestResmedAroundTheClock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void everyHour_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("springDay");
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2025, 3, 30);
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin") << QDate(2025, 3, 30);
        QTest::newRow("New York") << QByteArray("America/New_York") << QDate(2025, 3, 9);
        QTest::newRow("Sydney") << QByteArray("Australia/Sydney") << QDate(2025, 10, 5);
    }
    void everyHour()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, springDay);
        QList<resmedcard::Recording> recordings;
        for (QDateTime t(springDay.addDays(-1), QTime(10, 5), QTimeZone::utc());
             t < QDateTime(springDay.addDays(1), QTime(13, 6), QTimeZone::utc()); t = t.addSecs(3600))
            recordings.append({t.date(), t.time(), 55});
        QTemporaryDir card;
        QVERIFY(resmedcard::writeRecordings(card.path(), recordings, {{"Obstructive Apnea", 120, 12}}));

        TestZone in(zone);
        LoaderImportFixture import;
        QVERIFY(import.open(std::make_unique<ResmedLoader>()));
        QCOMPARE(import.import(card.path()), int(recordings.size()));
        QList<QPair<qint64, qint64>> spans;
        for (const QString &row : storedfigures::figures().sessions)
            spans.append({row.section(u'|', 1, 1).toLongLong(), row.section(u'|', 2, 2).toLongLong()});
        QCOMPARE(spans.size(), recordings.size());
        std::sort(spans.begin(), spans.end());
        for (qsizetype i = 0; i < spans.size(); ++i) {
            QCOMPARE(spans.at(i).second - spans.at(i).first, 55 * 60000LL);
            if (i > 0)
                QVERIFY2(spans.at(i).first >= spans.at(i - 1).second,
                         qPrintable(QStringLiteral("%1 overlaps the one before").arg(spans.at(i).first)));
        }
    }
};

QUILM_TEST_MAIN(TestResmedAroundTheClock)
#include "tst_resmedAroundTheClock.moc"
