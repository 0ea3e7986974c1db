// Yuwell cards, their device's clock without a zone, read in zones whose offset changes: a session
// lasts what the device counted.

#include "DormLib/common/localClock.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"

#include "support/loaderImportFixture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/yuwell/yuwellFolder.h"
#include "support/zoneRuns.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace yuwellfolder;
using namespace zoneruns;

namespace {

const QByteArray kSerial = "YH55000000000046";

QDateTime onDevice(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, QTimeZone::utc());
}

// Nights the offset changes on in Europe (2025-03-30 forward at 02:00, 2025-10-26 back at 03:00),
// the United States, Lord Howe (half an hour) and Sydney, and Chatham: sessions across the change,
// two sessions of one night either side of it, and sessions past the noon after it, where the next
// night's offset begins.
const QList<Recording> kRecordings = {
    {onDevice(QDate(2025, 3, 8), QTime(23, 0)), 480},    {onDevice(QDate(2025, 3, 9), QTime(10, 30)), 120},
    {onDevice(QDate(2025, 3, 29), QTime(23, 0)), 480},   {onDevice(QDate(2025, 3, 30), QTime(10, 0)), 210},
    {onDevice(QDate(2025, 4, 5), QTime(22, 0)), 230},    {onDevice(QDate(2025, 4, 6), QTime(1, 55)), 275},
    {onDevice(QDate(2025, 4, 6), QTime(11, 40)), 40},    {onDevice(QDate(2025, 9, 27), QTime(23, 0)), 480},
    {onDevice(QDate(2025, 9, 28), QTime(11, 0)), 90},    {onDevice(QDate(2025, 10, 4), QTime(22, 0)), 480},
    {onDevice(QDate(2025, 10, 5), QTime(11, 30)), 75},   {onDevice(QDate(2025, 10, 25), QTime(22, 30)), 260},
    {onDevice(QDate(2025, 10, 26), QTime(2, 55)), 245},  {onDevice(QDate(2025, 10, 26), QTime(11, 0)), 100},
    {onDevice(QDate(2025, 11, 1), QTime(23, 0)), 170},   {onDevice(QDate(2025, 11, 2), QTime(1, 55)), 245},
    {onDevice(QDate(2025, 11, 2), QTime(11, 0)), 120},   {onDevice(QDate(2025, 12, 1), QTime(22, 15)), 400},
};

const QList<char> kLayouts = {'A', 'B', 'C', 'D', 'E', 'F'};

// The night a device time belongs to: that of the noon before it, on the device's clock.
QDate nightOf(const QDateTime &device)
{
    return device.addSecs(-12 * 3600).date();
}

qint64 placed(const QDateTime &device)
{
    return localClockMs(device.date(), device.time(), QTimeZone::systemTimeZone());
}

} // namespace

class TestYuwellZoneRuns : public QObject
{
    Q_OBJECT

    QHash<char, std::shared_ptr<QTemporaryDir>> m_cards;

    QString card(char layout)
    {
        if (!m_cards.contains(layout)) {
            auto dir = std::make_shared<QTemporaryDir>();
            if (!writeRecordings(dir->path(), layout, kSerial, kRecordings))
                return QString();
            m_cards.insert(layout, dir);
        }
        return m_cards.value(layout)->path();
    }

    // The card stored by a run, with backups, as the next start finds it.
    static bool stored(LoaderImportFixture &import, const QString &card, int sessions)
    {
        if (!import.open(std::make_unique<YuwellLoader>()))
            return false;
        registerLoader(new YuwellLoader);
        backUpCards(import);
        return import.import(card) == sessions && import.reopen();
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    // In every zone each session starts where the zone puts the device's clock and lasts the
    // minutes the device counted, also past the noon after a change of offset; the sessions of a
    // night never overlap.
    void lengthsAsCounted_data()
    {
        QTest::addColumn<char>("layout");
        QTest::addColumn<QByteArray>("zone");
        for (const char layout : kLayouts) {
            for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney",
                                     "Australia/Lord_Howe", "Pacific/Chatham", "Asia/Kolkata"})
                QTest::addRow("%c, %s", layout, zone) << layout << QByteArray(zone);
        }
    }
    void lengthsAsCounted()
    {
        QFETCH(char, layout);
        QFETCH(QByteArray, zone);
        TestZone in(zone);
        LoaderImportFixture import;
        QVERIFY(stored(import, card(layout), int(kRecordings.size())));
        QHash<qint64, qint64> ends; // by start
        for (const QString &row : storedtables::rows(QStringLiteral("SELECT start_time, end_time FROM sessions")))
            ends.insert(row.section(QLatin1Char('|'), 0, 0).toLongLong(), row.section(QLatin1Char('|'), 1).toLongLong());
        QCOMPARE(ends.size(), kRecordings.size());
        QMap<QDate, QList<QPair<qint64, qint64>>> nights;
        for (const Recording &r : kRecordings) {
            const qint64 start = placed(r.start);
            QVERIFY2(ends.contains(start), qPrintable(r.start.toString(Qt::ISODate) + " is not where it belongs"));
            QCOMPARE(ends.value(start) - start, qint64(r.minutes) * 60000);
            nights[nightOf(r.start)].append({start, ends.value(start)});
        }
        for (auto night = nights.begin(); night != nights.end(); ++night) {
            std::sort(night->begin(), night->end());
            for (int i = 1; i < night->size(); ++i)
                QVERIFY2(night->at(i - 1).second <= night->at(i).first,
                         qPrintable(night.key().toString(Qt::ISODate) + " holds sessions that overlap"));
        }
    }
};

QUILM_TEST_MAIN(TestYuwellZoneRuns)
#include "tst_yuwellZoneRuns.moc"
