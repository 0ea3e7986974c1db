// Two CPAP devices that recorded on the same dates, imported in the order opposite to the order in
// which a profile loads its machines (brand, model): each date shows the same device and the same
// figures right after the imports, after the profile is opened again, and in daily_summaries.
// Summaries stored before for the other device are summarised again when the profile is opened.

#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/resmed/resmedCard.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/yuwell/yuwellFolder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QDate kFirstNight(2025, 3, 1);
const int kNights = 3;

// A layout E machine folder under root, one session a night: minutes of the given pressures, the
// second minute of each flagged obstructive.
QString yuwellDevice(const QString &root, const QByteArray &serial, int hour, qint16 ipap, int minutes)
{
    const QString machine = root + QStringLiteral("/YW");
    if (!yuwellfolder::writeFile(machine + QStringLiteral("/RunLog.bys"), "log"))
        return QString();
    for (int n = 0; n < kNights; ++n) {
        const QDateTime start(kFirstNight.addDays(n), QTime(hour, 0));
        const QString folder = machine + QLatin1Char('/') + start.toString(QStringLiteral("yyyyMMddhhmm"));
        QList<yuwellfolder::MinuteE> records(minutes);
        for (yuwellfolder::MinuteE &record : records)
            record.ipap = ipap;
        records[1].obstructive = true;
        if (!yuwellfolder::writeFile(folder + QStringLiteral("/01s.bys"),
                                     yuwellfolder::sessionFileE(start, start.addSecs(minutes * 60), serial))
            || !yuwellfolder::writeFile(folder + QStringLiteral("/01m.bys"), yuwellfolder::minuteFileE(records)))
            return QString();
    }
    return root;
}

QString resmedDevice(const QString &root)
{
    resmedcard::Card card;
    for (int n = 0; n < kNights; ++n) {
        auto &night = card.addNight(QDateTime(kFirstNight.addDays(n), QTime(22, 30)), 90 + 10 * n);
        night.events = {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 900, 18}};
    }
    return resmedcard::write(root, card) ? root : QString();
}

// A device's card: written below root (the path to import) and its loader.
struct Device
{
    std::function<QString(const QString &root)> write;
    std::function<std::unique_ptr<MachineLoader>()> loader;
};

Device yuwell(const QByteArray &serial, int hour, qint16 ipap, int minutes)
{
    return {[=](const QString &root) { return yuwellDevice(root, serial, hour, ipap, minutes); },
            [] { return std::make_unique<YuwellLoader>(); }};
}

// What a date shows: the CPAP machine's serial and the day's figures.
QStringList shown(Profile *profile)
{
    QStringList lines;
    for (int n = 0; n < kNights; ++n) {
        const QDate date = kFirstNight.addDays(n);
        Day *day = profile->GetDay(date, MT_CPAP);
        if (!day) {
            lines << date.toString(Qt::ISODate) + QStringLiteral(" none");
            continue;
        }
        lines << QStringLiteral("%1 %2 sessions %3 hours %4 ahi %5")
                     .arg(date.toString(Qt::ISODate), day->machine(MT_CPAP)->serial())
                     .arg(day->sessionCount())
                     .arg(day->hours(MT_CPAP), 0, 'f', 4)
                     .arg(day->ahiIndex(), 0, 'f', 4);
    }
    return lines;
}

// The same figures as daily_summaries holds them, with the serial taken from the date shown.
QStringList summarised(const QStringList &shownLines)
{
    QStringList lines;
    const QStringList rows = storedtables::rows(
        QStringLiteral("SELECT date, session_count, total_hours, ahi FROM daily_summaries ORDER BY date"));
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        QString serial;
        for (const QString &line : shownLines) {
            if (line.startsWith(f.value(0)))
                serial = line.section(QLatin1Char(' '), 1, 1);
        }
        lines << QStringLiteral("%1 %2 sessions %3 hours %4 ahi %5")
                     .arg(f.value(0), serial, f.value(1))
                     .arg(f.value(2).toDouble(), 0, 'f', 4)
                     .arg(f.value(3).toDouble(), 0, 'f', 4);
    }
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Device)

class TestSharedDates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        // The stored machines' loaders, for the profile opened again.
        ResmedLoader::Register();
        YuwellLoader::Register();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    void sameDeviceBeforeAndAfterReopening_data()
    {
        QTest::addColumn<Device>("importedFirst");
        QTest::addColumn<Device>("importedSecond");
        QTest::addColumn<QString>("shownSerial");
        // Brand "Yuwell" comes after "ResMed".
        QTest::newRow("two loaders") << yuwell("YH58000000000001", 20, 140, 40)
                                     << Device{resmedDevice, [] { return std::make_unique<ResmedLoader>(); }}
                                     << "23192876543";
        // A Yuwell device's model is its device text.
        QTest::newRow("two serials of one loader") << yuwell("YH58000000000001", 20, 140, 40)
                                                   << yuwell("YH36000000000001", 22, 90, 100) << "YH36000000000001";
    }
    void sameDeviceBeforeAndAfterReopening()
    {
        QFETCH(Device, importedFirst);
        QFETCH(Device, importedSecond);
        QFETCH(QString, shownSerial);
        QTemporaryDir first, second;
        const QString firstPath = importedFirst.write(first.path());
        const QString secondPath = importedSecond.write(second.path());
        QVERIFY(!firstPath.isEmpty() && !secondPath.isEmpty());

        LoaderImportFixture f;
        QVERIFY(f.open());
        std::unique_ptr<MachineLoader> firstLoader = importedFirst.loader();
        std::unique_ptr<MachineLoader> secondLoader = importedSecond.loader();
        QVERIFY(f.import(*firstLoader, firstPath) > 0);
        const QStringList alone = shown(f.profile());
        QVERIFY(f.import(*secondLoader, secondPath) > 0);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM machines WHERE machine_type = 1"), 2);

        const QStringList imported = shown(f.profile());
        QCOMPARE(imported.size(), kNights);
        for (int n = 0; n < kNights; ++n) {
            QCOMPARE(imported.at(n).section(QLatin1Char(' '), 1, 1), shownSerial);
            // The device shown differs in its figures from the one imported first.
            QVERIFY2(imported.at(n).section(QLatin1Char(' '), 2) != alone.at(n).section(QLatin1Char(' '), 2),
                     qPrintable(imported.at(n)));
        }
        QCOMPARE(summarised(imported), imported);

        // Rows an earlier version stored for the device it filed first are summarised again once.
        QVERIFY(f.db().exec(QStringLiteral("UPDATE daily_summaries SET ahi = 99, session_count = 9")));
        QVERIFY(f.reopen());
        QCOMPARE(shown(f.profile()), imported);
        QCOMPARE(summarised(imported), imported);
    }
};

QUILM_TEST_GUILESS_MAIN(TestSharedDates)
#include "tst_sharedDates.moc"
