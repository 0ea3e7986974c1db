// prisma VENT imports of a device folder with a damaged day archive followed by the intact folder.

#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/prisma/prismaVentLoader.h"
#include "DormLib/model/machine.h"

#include "support/logCapture.h"
#include "support/prisma/prismaCard.h"
#include "support/reimportTest.h"
#include "support/sourceDamage.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QtTest>

using prismacard::VentDay;
using prismacard::VentRecording;
using prismacard::WmSignal;

namespace {

const QDate kDay(2024, 3, 1);

// A recording of minutes with airway pressure and flow; recordings of another seed differ from
// their first samples.
QByteArray recording(const QTime &start, const QDate &date, int minutes, int seed = 0)
{
    WmSignal pressure("Airway Pressure", 1, 1, {}, "0", "255", "0", "25.5", "cmH2O");
    WmSignal flow("Patient Flow", 2, 5, {}, "-32768", "32767", "-327.68", "327.67", "L/min");
    for (int i = 0; i < minutes * 60; ++i) {
        pressure.samples.append(qint16(60 + (i + seed) % 20));
        for (int k = 0; k < 5; ++k)
            flow.samples.append(qint16((i * 5 + k + seed) % 40 - 20));
    }
    return prismacard::wmedf(QDateTime(date, start, EDFInfo::timeZone), {pressure, flow});
}

QByteArray events(int offset)
{
    return prismacard::ventEvents(
        {{101, 60.0 + offset, "begin"}, {101, 75.0 + offset, "end"}, {131, 200.0, "begin"}, {131, 210.0, "end"}});
}

// One night on the first day, two on the second, in one archive a day.
QList<VentDay> threeNights()
{
    const QDate second = kDay.addDays(1);
    return {prismacard::standardVentDay(kDay, 1, {{"1", recording(QTime(1, 0), kDay, 8), events(0)}}),
            prismacard::standardVentDay(second, 2,
                                        {{"1", recording(QTime(1, 0), second, 8), events(10)},
                                         {"2", recording(QTime(3, 0), second, 8), events(20)}})};
}

} // namespace

class TestPrismaVentReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<PrismaVentLoader>(); }
    QString loaderClass() const override { return QStringLiteral("PrismaVentLoader"); }
    void prepare() override { PrismaVentLoader().registerChannels(); }
    bool writeIntact() const override { return writeDays(threeNights()); }
    // The second day's first recording as a card read while the device still recorded it holds it.
    bool writePart() const override
    {
        QList<VentDay> days = threeNights();
        days[1].recordings[0].signalData = recording(QTime(1, 0), kDay.addDays(1), 5);
        return writeDays(days);
    }
    // The first day's recording, in an archive of its own, cut as a copy of the card made during it.
    bool writeOtherPart() const override
    {
        QList<VentDay> days = threeNights();
        days[0].recordings[0].signalData = recording(QTime(1, 0), kDay, 4);
        return writeDays(days);
    }
    // Another recording from the start of the second day's first, longer, in its place.
    bool writeOtherUnderHeldId() const override
    {
        QList<VentDay> days = threeNights();
        days[1].recordings[0].signalData = recording(QTime(1, 0), kDay.addDays(1), 10, 7);
        return writeDays(days);
    }
    bool writeOtherAsLongUnderHeldId() const override
    {
        QList<VentDay> days = threeNights();
        days[1].recordings[0].signalData = recording(QTime(1, 0), kDay.addDays(1), 8, 7);
        return writeDays(days);
    }
    bool writeDays(const QList<VentDay> &days) const
    {
        // What a damage left in the archive's place goes first.
        return ReimportCase::rewrite(archive(), QByteArray())
            && prismacard::writeVentFolder(device(), prismacard::ventDeviceXml(QStringLiteral("V1")), days);
    }
    int importData() const override { return f().import(device()); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    QString device() const { return folder() + QStringLiteral("/WM1/device"); }
    QString archive() const { return device() + QStringLiteral("/2_2024-03-02.zip"); }

private slots:
    // The second day's archive damaged, then the intact folder: every table holds what a clean
    // import holds, and the intact folder once more reads nothing again. A signal file that
    // cannot be extracted loses its night, an event file its night's events and the parameter
    // log the day's settings, until the intact archive comes.
    void damagedArchiveThenIntact_data()
    {
        ReimportCase::addDamageColumns();
        QTest::newRow("cut inside the archive")
            << "cut" << QStringLiteral("event_2.xml") << qint64(0) << QByteArray() << 1 << 1 << "it is no zip archive";
        QTest::newRow("a signal file's bytes")
            << "bytes" << QStringLiteral("2.wmedf") << qint64(40) << QByteArray(8, '\x55') << 2 << 2
            << "2_2024-03-02.zip/2.wmedf: it cannot be extracted";
        // The name length in the entry's own header, which says where its data begins (the method
        // and sizes are read from the archive's directory).
        QTest::newRow("a signal file's header in the archive")
            << "bytes" << QStringLiteral("2.wmedf") << qint64(-4) << QByteArray("\x63\x00", 2) << 2 << 2
            << "2_2024-03-02.zip/2.wmedf: it cannot be extracted";
        QTest::newRow("an event file's bytes")
            << "bytes" << QStringLiteral("event_2.xml") << qint64(40) << QByteArray(8, '\x55') << 3 << 3
            << "2_2024-03-02.zip/event_2.xml: it cannot be extracted";
        QTest::newRow("the parameter log's bytes")
            << "bytes" << QStringLiteral("parameter.xml") << qint64(40) << QByteArray(8, '\x55') << 3 << 3
            << "2_2024-03-02.zip/parameter.xml: it cannot be extracted";
        ReimportCase::addWholeFileDamages(QString(), 1, 1);
    }

    void damagedArchiveThenIntact() { damagedThenIntact(archive()); }

    // The day's archive written again with a stored night's signal, its events or the day's
    // parameter log changed, the recordings the same, then put back: read again each time, never
    // refused for the id a night is held under.
    void changedThenPutBack_data()
    {
        QTest::addColumn<QString>("what");
        for (const char *what : {"signal", "events", "parameters"})
            QTest::newRow(what) << QString::fromLatin1(what);
    }
    void changedThenPutBack()
    {
        QFETCH(QString, what);
        putBackAfterChange(archive(), [&] {
            QList<VentDay> days = threeNights();
            VentRecording &night = days[1].recordings.first();
            if (what == QLatin1String("signal"))
                night.signalData[night.signalData.size() - 100] = char(0x33);
            else if (what == QLatin1String("events"))
                night.events = events(11);
            else
                days[1].parameterXml.replace("</", " </");
            return writeDays(days);
        });
    }

    // The whole folder imported, then a copy of it made during a night, in one zone and across
    // zones: nothing of the copy is noted, so that the next run reads it again and says nothing.
    void shorterCopyNotesNothing_data() { addZoneColumns(); }
    void shorterCopyNotesNothing() { shorterCopyLeavesTheNotes(); }

    // A damaged day archive never replaces its backup copy.
    void damagedArchiveKeepsItsBackup()
    {
        QVERIFY(writeIntact());
        QCOMPARE(importData(), 3);
        const QString copy = f().machine(QStringLiteral("V1"))->getBackupPath() + "WM1/device/2_2024-03-02.zip";
        const QByteArray intact = testfiles::readFile(archive());
        QCOMPARE(testfiles::readFile(copy), intact);
        QVERIFY(sourcedamage::apply(archive(), QStringLiteral("cut"), 500));
        QCOMPARE(importData(), 0);
        QCOMPARE(f().skippedFiles().size(), 1);
        QCOMPARE(testfiles::readFile(copy), intact);
    }

    // A night added to a day's archive is stored; the day's nights stored before stay as they are.
    void grownArchiveAddsItsNewNight()
    {
        QList<VentDay> days = threeNights();
        const VentRecording third{"3", recording(QTime(5, 0), kDay.addDays(1), 8), events(30)};
        days[1].recordings.removeLast();
        QVERIFY(prismacard::writeVentFolder(device(), prismacard::ventDeviceXml(QStringLiteral("V1")), days));
        QCOMPARE(importData(), 2);
        days[1].recordings.append(third);
        QVERIFY(prismacard::writeVentFolder(device(), prismacard::ventDeviceXml(QStringLiteral("V1")), days));
        LogCapture log;
        QCOMPARE(importData(), 1);
        QCOMPARE(log.containing(QStringLiteral("is read again")), QStringList());
        QCOMPARE(f().scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), 3);
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrismaVentReimport)
#include "tst_prismaVentReimport.moc"
