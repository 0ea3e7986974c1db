// Apple Health imports of a damaged copy of an export followed by the intact export, and an export
// that grew.

#include "DormLib/loaders/applehealth/appleHealthLoader.h"

#include "support/applehealth/healthExport.h"
#include "support/logCapture.h"
#include "support/reimportTest.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QDir>
#include <QtTest>

namespace {

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

// Nights from 10 March, each with its stages (the last REM in two records, as the watch writes a
// stage it stays in), the first vitals of them with heart rate and SpO2.
QList<healthexport::Record> nightsOf(int count, int vitals = -1)
{
    if (vitals < 0)
        vitals = count;
    QList<healthexport::Record> records;
    for (int n = 0; n < count; ++n) {
        const int d = 10 + n;
        records << healthexport::sleep("AsleepCore", at(d, 23, 10), at(d, 23, 40))
                << healthexport::sleep("AsleepDeep", at(d, 23, 40), at(d + 1, 0, 20))
                << healthexport::sleep("Awake", at(d + 1, 0, 20), at(d + 1, 0, 30))
                << healthexport::sleep("AsleepREM", at(d + 1, 0, 30), at(d + 1, 1, 0))
                << healthexport::sleep("AsleepREM", at(d + 1, 1, 0), at(d + 1, 2, 0));
        for (int m = 0; m < (n < vitals ? 12 : 0); ++m) {
            records << healthexport::sample("HeartRate", at(d, 23, 15).addSecs(600 * m),
                                            QString::number(55 + (m + n) % 9), "count/min")
                    << healthexport::sample("OxygenSaturation", at(d, 23, 20).addSecs(600 * m),
                                            QString::number(0.93 + 0.01 * ((m + n) % 5)), "%");
        }
    }
    return records;
}

// The stage record that starts at start taken out.
void dropStage(QList<healthexport::Record> &records, const QDateTime &start)
{
    records.removeIf([&](const healthexport::Record &r) { return r.type == "SleepAnalysis" && r.start == start; });
}

} // namespace

class TestAppleHealthReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<AppleHealthLoader>(); }
    void prepare() override { AppleHealthLoader().registerChannels(); }
    QString loaderClass() const override { return QStringLiteral("AppleHealthLoader"); }
    bool writeIntact() const override { return writeExport(); }
    // The export made while the last night was recorded: its stages up to 01:00 and the vitals of
    // them.
    bool writePart() const override
    {
        QList<healthexport::Record> records = nightsOf(3);
        dropStage(records, at(13, 1, 0));
        return ReimportCase::rewrite(exportPath(), healthexport::xml(records));
    }
    // The last night's start holds another night, in deep sleep first and on to 03:00.
    bool writeOtherUnderHeldId() const override
    {
        QList<healthexport::Record> records = nightsOf(3);
        dropStage(records, at(12, 23, 10));
        dropStage(records, at(13, 1, 0));
        records << healthexport::sleep("AsleepDeep", at(12, 23, 10), at(12, 23, 40))
                << healthexport::sleep("AsleepREM", at(13, 1, 0), at(13, 3, 0));
        return ReimportCase::rewrite(exportPath(), healthexport::xml(records));
    }
    int importData() const override { return f().importFiles({exportPath()}); }
    int cleanSessions() const override { return 6; }
    bool timesCarryTheirZone() const override { return true; }
    // Its nights are grouped at local noon: between Berlin and Sydney a night's noon falls inside
    // the other zone's night, which is then read in two pieces.
    QString copyAcrossZonesOpen(const QByteArray &first, const QByteArray &second) const override
    {
        const QSet<QByteArray> apart{"Europe/Berlin", "Australia/Sydney"};
        return apart.contains(first) && apart.contains(second)
            ? QStringLiteral("An export's night read across zones whose noons fall in each other's nights is not "
                             "yet held as one night")
            : QString();
    }

    QString exportPath() const { return folder() + QStringLiteral("/export.xml"); }
    // The export written afresh (a new copy: a new time of change).
    bool writeExport(int nights = 3, int vitals = -1) const
    {
        return ReimportCase::rewrite(exportPath(), healthexport::xml(nightsOf(nights, vitals)));
    }
    // The sessions of each machine, the fewest first.
    static QStringList machineSessions()
    {
        return storedtables::rows(QStringLiteral("SELECT COUNT(*) FROM sessions GROUP BY machine_id ORDER BY 1"));
    }

private slots:
    // A damaged copy of the export, then the intact export: every table holds what a clean import
    // holds, and the intact export once more changes nothing. An export that cannot be read whole
    // is named and nothing of it is kept; a night whose records changed is read again.
    void damagedExportThenIntact_data()
    {
        ReimportCase::addDamageColumns();
        QTest::newRow("cut inside a record")
            << "cut"
            << "OxygenSaturation" << qint64(-200) << QByteArray() << 0 << 0 << "could not be read";
        QTest::newRow("root element bytes")
            << "bytes"
            << "<HealthData" << qint64(7) << QByteArray("x") << 0 << 0 << "could not be read";
        QTest::newRow("a record's bytes: a stage") << "bytes"
                                                   << "AsleepDeep" << qint64(6) << QByteArray("Core") << 1 << 6 << "";
        QTest::newRow("a record's bytes: a heart rate")
            << "bytes"
            << "value=\"57\"" << qint64(7) << QByteArray("9") << 1 << 6 << "";
        ReimportCase::addWholeFileDamages(QString(), 0, 0);
    }

    void damagedExportThenIntact() { damagedThenIntact(exportPath()); }

    // Sleep stages on the nights of 10 to 13 March, vitals on 10 and 11 only: a package of the days
    // up to 11 March lacks nights of the sleep machine and none of the vitals machine. Restored in
    // place, the same export imported again stores every night, doubling none.
    void packageCuttingOneMachine()
    {
        QVERIFY(writeExport(4, 2));
        QCOMPARE(importData(), intactResult());
        QCOMPARE(machineSessions(), QStringList({"2", "4"}));
        QVERIFY(f().reopen());
        partRestoredThenSameData(QDate(), QDate(2024, 3, 11), storedtables::imported(), 4);
        QCOMPARE(machineSessions(), QStringList({"2", "4"}));
    }

    // The export noted with the vitals machine only, where the sleep machine holds nights of it (a
    // profile an earlier build restored): the sleep nights it lacks are read.
    void noteOfOneMachine()
    {
        QVERIFY(writeExport(4, 2));
        QCOMPARE(importData(), intactResult());
        QVERIFY(f().reopen());
        const QMap<QString, QStringList> whole = storedtables::imported();
        const QString sleep = QStringLiteral("(SELECT machine_id FROM sessions GROUP BY machine_id HAVING COUNT(*) = 4)");
        QVERIFY(f().db().exec(QStringLiteral("DELETE FROM imported_files WHERE machine_id = %1 AND (night = '' OR night "
                                             "IN (SELECT CAST(session_id AS TEXT) FROM sessions WHERE machine_id = %1 "
                                             "ORDER BY session_id LIMIT 2 OFFSET 2))")
                                  .arg(sleep)));
        QVERIFY(f().db().exec(QStringLiteral("DELETE FROM sessions WHERE id IN (SELECT id FROM sessions WHERE "
                                             "machine_id = %1 ORDER BY session_id LIMIT 2 OFFSET 2)")
                                  .arg(sleep)));
        QVERIFY(f().reopen());
        QCOMPARE(machineSessions(), QStringList({"2", "2"}));
        QCOMPARE(importData(), intactResult());
        QCOMPARE(machineSessions(), QStringList({"2", "4"}));
        QVERIFY2(storedtables::difference(whole, storedtables::imported()).isEmpty(),
                 qPrintable(storedtables::difference(whole, storedtables::imported())));
    }

    // Nights appended to the export are read; those before them are not read again.
    void grownExportReadsOnlyWhatIsNew()
    {
        grownReadsOnlyWhatIsNew([this] { return writeExport(2); }, 4, [this] { return writeExport(4); }, 8);
    }
};

QUILM_TEST_GUILESS_MAIN(TestAppleHealthReimport)
#include "tst_appleHealthReimport.moc"
