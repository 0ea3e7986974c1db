// Dreem exports stored by a run in one time zone and imported again or upgraded by a run in
// another, and read across a change of offset. Times written without an offset are the headband's
// clock; those with one are instants and stay where they are. The loader keeps no backup, so there
// is no rebuild to run: an upgrade purges, and the export is imported again.

#include "DormLib/loaders/dreem/dreemLoader.h"

#include "support/changeNights.h"
#include "support/dreem/dreemExport.h"
#include "support/storedProfile.h"
#include "support/testMain.h"
#include "support/zoneRuns.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

namespace {

std::unique_ptr<MachineLoader> makeLoader()
{
    return std::make_unique<DreemLoader>();
}

QDateTime device(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, QTimeZone::utc());
}

// A night of minutes from start on the headband's clock, its times written with offset (empty:
// none) after them.
dreemexport::Night night(const QDateTime &start, int minutes, const QString &offset = QString())
{
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
    QStringList stages;
    for (int e = 0; e < minutes * 2; ++e)
        stages << QStringList{"WAKE", "Light", "Deep", "REM", "NA"}.at(e % 5);
    return {start.toString(format) + offset, start.addSecs(minutes * 60).toString(format) + offset,
            u'[' + stages.join(u',') + u']'};
}

QList<dreemexport::Night> nightsOf(const QList<changenights::Recording> &recordings)
{
    QList<dreemexport::Night> nights;
    for (const changenights::Recording &r : recordings)
        nights << night(r.start, r.minutes);
    return nights;
}

QList<dreemexport::Night> changeNights()
{
    return nightsOf(changenights::recordings());
}

// In July every pair of zones the runs are made in has two offsets.
const QDateTime kChanged = device(QDate(2025, 7, 11), QTime(11, 30));

// Nights either side of noon and midnight, two written as instants, and the change nights.
QList<dreemexport::Night> nights()
{
    return QList<dreemexport::Night>{night(device(QDate(2025, 1, 10), QTime(22, 0)), 240), night(kChanged, 20),
                                     night(device(QDate(2025, 1, 11), QTime(12, 30)), 20),
                                     night(device(QDate(2025, 2, 3), QTime(23, 15)), 300, QStringLiteral("+01:00")),
                                     night(device(QDate(2025, 3, 30), QTime(1, 15)), 90, QStringLiteral("Z"))}
    + changeNights();
}

} // namespace

class TestDreemZoneRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    // A re-import in another zone adds nothing; an upgrade there lays out what a clean import
    // there does.
    void inAnotherZone_data() { zoneruns::addRows({zoneruns::Reimport, zoneruns::Upgrade}); }
    void inAnotherZone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dreem.csv"));
        QVERIFY(dreemexport::write(path, nights()));
        const QString diff = zoneruns::runRow(makeLoader, QStringList{path});
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Stored in Berlin and backed up without the notes of what each session was read from (an
    // earlier build's package), restored in another zone and imported again there: each recording
    // once, where a clean import there puts it.
    void restoredWithoutNotes_data() { zoneruns::addUnnotedRows(); }
    void restoredWithoutNotes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dreem.csv"));
        QVERIFY(dreemexport::write(path, nights()));
        const QString diff = zoneruns::unnotedRow(makeLoader, QStringList{path});
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A night's row changed since a run in another zone stored it: read again in its place, not
    // beside it.
    void changedRowInAnotherZone_data() { zoneruns::addRows(); }
    void changedRowInAnotherZone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dreem.csv"));
        QList<dreemexport::Night> edited = nights();
        QVERIFY(dreemexport::write(path, edited));
        edited[1].efficiency = QStringLiteral("71");
        const QString diff = zoneruns::changedSource(
            makeLoader, QStringList{path}, [&] { return dreemexport::write(path, edited); }, kChanged);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Across a change of offset each night lasts from its start to its stop as the headband
    // counted, the nights do not overlap, and each lies after its noon at that noon's offset.
    void changeNights_data() { changenights::addZoneRows(); }
    void changeNights()
    {
        QFETCH(QByteArray, zone);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dreem.csv"));
        QVERIFY(dreemexport::write(path, ::changeNights()));
        const QString off = changenights::offDeviceClock(zoneruns::clean(makeLoader, QStringList{path}, zone), zone);
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }

    // Around the device's noon on the day the clocks go forward, the nights read as in UTC, none
    // on another's instants; a re-import adds nothing. The last recording comes in a later export
    // imported in the same run.
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QList<changenights::Recording>, recordings);
        QTemporaryDir dir;
        const QStringList files{dir.filePath(QStringLiteral("dreem.csv")),
                                dir.filePath(QStringLiteral("dreem-later.csv"))};
        QVERIFY(dreemexport::write(files.first(), nightsOf(recordings.mid(0, recordings.size() - 1))));
        QVERIFY(dreemexport::write(files.last(), nightsOf(recordings.mid(recordings.size() - 1))));
        const QString off = zoneruns::offSpringNoon(makeLoader, files, zone);
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }
};

QUILM_TEST_MAIN(TestDreemZoneRuns)
#include "tst_dreemZoneRuns.moc"
