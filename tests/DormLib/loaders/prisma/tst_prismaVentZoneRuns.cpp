// A prisma VENT card, the ventilator's clock without a zone, stored by a run in one time zone and
// then imported again, rebuilt from its backup or upgraded by a run in another; read across a
// change of offset, its recordings and the times of its parameter log.

#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/prisma/prismaVentLoader.h"
#include "DormLib/loaders/prisma/prismaVentParameterLog.h"

#include "support/changeNights.h"
#include "support/loaderImportFixture.h"
#include "support/prisma/prismaCard.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/zoneRuns.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using prismacard::VentDay;
using prismacard::VentRecording;
using prismacard::WmSignal;

namespace {

std::unique_ptr<MachineLoader> makeLoader()
{
    return std::make_unique<PrismaVentLoader>();
}

QDateTime device(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, QTimeZone::utc());
}

// A recording of minutes with airway pressure, from start on the device's clock.
VentRecording recording(const QString &number, const QDateTime &start, int minutes)
{
    WmSignal pressure("Airway Pressure", 1, 1, {}, "0", "255", "0", "25.5", "cmH2O");
    for (int i = 0; i < minutes * 60; ++i)
        pressure.samples.append(qint16(60 + i % 20));
    const QByteArray events = prismacard::ventEvents(
        {{101, 60.0, "begin"}, {101, 75.0, "end"}, {131, 200.0, "begin"}, {131, 210.0, "end"}});
    return {number, prismacard::wmedf(start, {pressure}), events};
}

// The recordings in one archive a day, by the date of their start, numbered in turn.
QList<VentDay> days(const QList<changenights::Recording> &recordings)
{
    QList<VentDay> out;
    for (const changenights::Recording &r : recordings) {
        if (out.isEmpty() || !out.last().fileName.endsWith(r.start.date().toString(Qt::ISODate) + ".zip"))
            out << prismacard::standardVentDay(r.start.date(), int(out.size()) + 1, {});
        const QString number = QString::number(out.last().recordings.size() + 1);
        out.last().recordings << recording(number, r.start, r.minutes);
    }
    return out;
}

// In July every pair of zones the runs are made in has two offsets.
const QDateTime kChanged = device(QDate(2025, 7, 12), QTime(1, 10));

// Nights either side of noon and midnight, a day of two recordings, and the change nights.
QList<changenights::Recording> recordings()
{
    return QList<changenights::Recording>{{device(QDate(2025, 1, 10), QTime(22, 0)), 30},
                                          {device(QDate(2025, 1, 11), QTime(11, 30)), 20},
                                          {device(QDate(2025, 1, 11), QTime(12, 30)), 20},
                                          {kChanged, 40},
                                          {device(QDate(2025, 7, 12), QTime(3, 0)), 30}}
    + changenights::recordings();
}

// The card as the device writes it: written in UTC, where the zone's clock is the device's.
bool writeCard(const QString &root, const QList<changenights::Recording> &written)
{
    TestZone utc("UTC");
    return prismacard::writeVentFolder(root + QStringLiteral("/WM1/device"), prismacard::ventDeviceXml("V1"),
                                       days(written));
}

bool writeRecordings(const QString &root, const QList<changenights::Recording> &written)
{
    return writeCard(root, written);
}

} // namespace

class TestPrismaVentZoneRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        PrismaVentLoader().registerChannels();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    // A re-import in another zone adds nothing; a rebuild or an upgrade there equals a clean
    // import there, with nothing kept.
    void inAnotherZone_data() { zoneruns::addRows({zoneruns::Reimport, zoneruns::Rebuild, zoneruns::Upgrade}); }
    void inAnotherZone()
    {
        QTemporaryDir card;
        QVERIFY(writeCard(card.path(), recordings()));
        const QString diff = zoneruns::runRow(makeLoader, card.path());
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Stored in Berlin, restored in Sydney from a package without the notes of what each session
    // was read from, then imported again, rebuilt or upgraded there: a clean import there.
    void restoredWithoutNotes_data() { zoneruns::addActionRows(); }
    void restoredWithoutNotes()
    {
        QFETCH(int, action);
        QTemporaryDir card;
        QVERIFY(writeCard(card.path(), recordings()));
        const zoneruns::Outcome o = zoneruns::run(makeLoader, card.path(), "Europe/Berlin", "Australia/Sydney",
                                                  zoneruns::Action(action), {}, {"Australia/Sydney", true, false});
        QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
        QVERIFY(o.ran);
    }

    // A card stored before each recording's part was also noted under its entry's name, upgraded
    // in the same zone or another: a clean import there, with nothing kept.
    void upgradeOfPartsNamedByTheirArchive_data()
    {
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin") << QByteArray("Europe/Berlin");
        QTest::newRow("Berlin then New York") << QByteArray("Europe/Berlin") << QByteArray("America/New_York");
    }
    void upgradeOfPartsNamedByTheirArchive()
    {
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QTemporaryDir card;
        QVERIFY(writeCard(card.path(), recordings()));
        const zoneruns::Outcome o = zoneruns::run(
            makeLoader, card.path(), storedIn, runIn, zoneruns::Upgrade, [](LoaderImportFixture &import) {
                return import.db().exec(QStringLiteral("DELETE FROM imported_files WHERE file_name LIKE '%#%'"));
            });
        QVERIFY2(o.ran, qPrintable(o.difference));
        QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
        QVERIFY(o.kept.isEmpty());
    }

    // A recording's files changed in its day archive (which holds another) since a run in
    // another zone stored it, the device having recorded on: read again in its place, not beside it.
    void changedRecordingInAnotherZone_data() { zoneruns::addRows(); }
    void changedRecordingInAnotherZone()
    {
        QTemporaryDir card;
        QVERIFY(writeCard(card.path(), recordings()));
        QList<changenights::Recording> readOn = recordings();
        for (changenights::Recording &r : readOn) {
            if (r.start == kChanged)
                r.minutes += 10;
        }
        const QString diff = zoneruns::changedSource(
            makeLoader, card.path(), [&] { return writeCard(card.path(), readOn); }, kChanged);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Recordings around the spring day's noon: every zone stores what a run in UTC stores, none
    // on another's instants; a re-import adds nothing, a rebuild a clean import.
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon()
    {
        const QString diff = zoneruns::springNoonRow(makeLoader, writeRecordings);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A device in use around the clock across the spring day.
    void aroundTheClock_data() { changenights::addAroundTheClockRows(); }
    void aroundTheClock() { springNoon(); }

    // A card stored, then one with more recordings of the spring day: a recording held is kept,
    // and one that reads as the id another is held under is refused.
    void heldIds_data() { changenights::addHeldIdRows(); }
    void heldIds()
    {
        const QString diff = zoneruns::heldIdRow(makeLoader, writeRecordings);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Across a change of offset each recording lasts as long as the device counted, the night's
    // recordings do not overlap, and each lies after its night's noon at that noon's offset.
    void changeNights_data() { changenights::addZoneRows(); }
    void changeNights()
    {
        QFETCH(QByteArray, zone);
        QTemporaryDir card;
        QVERIFY(writeCard(card.path(), changenights::recordings()));
        const QString off = changenights::offDeviceClock(zoneruns::clean(makeLoader, card.path(), zone), zone);
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }

    // A parameter changed after noon on a day the offset changes belongs to the night that began
    // at that noon, as the recordings of that night do: a recording after the change on the
    // device's clock has the new value, one before it the old.
    void parameterTimesOnTheNightsClock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<int>("epap");
        for (const char *zone : {"Europe/Berlin", "UTC"}) {
            for (const QDate &day : {QDate(2025, 3, 30), QDate(2025, 10, 26)}) {
                const QString name = QStringLiteral("%1, %2, ").arg(QLatin1String(zone), day.toString(Qt::ISODate));
                QTest::newRow(qPrintable(name + "after the change")) << QByteArray(zone) << day << QTime(13, 30) << 600;
                QTest::newRow(qPrintable(name + "before the change"))
                    << QByteArray(zone) << day << QTime(12, 30) << 500;
                QTest::newRow(qPrintable(name + "the morning")) << QByteArray(zone) << day << QTime(4, 30) << 500;
            }
        }
    }
    void parameterTimesOnTheNightsClock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, start);
        QFETCH(int, epap);
        TestZone in(zone);
        const QByteArray map = prismacard::parametersMap({{"EPAP", 3}});
        const QByteArray log = prismacard::parameterXml(day, {{"0:00:00", 3, 500}, {"13:00:00", 3, 600}});
        PrismaVentParameterLog parameters;
        QVERIFY(loadParameterLog(parameters, log, map));
        bool found = false;
        QCOMPARE(parameters.value("EPAP", changenights::placed(device(day, start), zone) + 999, &found), epap);
        QVERIFY(found);
    }
};

QUILM_TEST_MAIN(TestPrismaVentZoneRuns)
#include "tst_prismaVentZoneRuns.moc"
