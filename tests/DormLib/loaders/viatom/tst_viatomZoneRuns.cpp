// Viatom recordings, their device's clock without a zone, stored by a run in one time zone and
// imported again or upgraded by a run in another, and read across a change of offset. The loader
// keeps no backup, so there is no rebuild to run: an upgrade purges, and the files are imported
// again.

#include "DormLib/loaders/viatom/viatomLoader.h"

#include "support/changeNights.h"
#include "support/storedProfile.h"
#include "support/testMain.h"
#include "support/viatom/viatomFiles.h"
#include "support/zoneRuns.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace viatomfiles;

namespace {

const QString kFolder = QStringLiteral("/O2Ring 2345/");

std::unique_ptr<MachineLoader> makeLoader()
{
    return std::make_unique<ViatomLoader>();
}

QDateTime device(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, QTimeZone::utc());
}

// A recording of format 5 at 4 s, its start in its name; seed varies the samples.
QByteArray headerFile(const QDateTime &start, int minutes, int seed = 0)
{
    HeaderFile file;
    file.start = start;
    file.duration = minutes * 60;
    file.samples = night(minutes * 15, seed);
    file.summary = Summary{85, 12, 4, 120, 3000, 50};
    return file.data();
}

// An O2Ring S recording at 4 s whose start only its trailer gives.
QByteArray ringFile(const QDateTime &start, int minutes)
{
    O2RingSFile file;
    file.start = start;
    file.samples = night(minutes * 15, 3);
    return file.data();
}

// Every other recording in a file of format 5, the rest in O2Ring S files whose start only their
// trailer gives; the files' paths.
QStringList writeRecordings(const QString &root, const QList<changenights::Recording> &recordings)
{
    QStringList paths;
    for (int i = 0; i < recordings.size(); ++i) {
        const changenights::Recording &r = recordings.at(i);
        const bool ring = i % 2 == 1;
        const QString path = root + kFolder
            + (ring ? QStringLiteral("ring %1.dat").arg(i) : timedName(r.start, QStringLiteral("O2Ring_")));
        // Samples by the recording's start too: two recordings are two whatever card holds them.
        const int seed = i + int(r.start.toSecsSinceEpoch() / 60 % 37);
        if (!writeFile(path, ring ? ringFile(r.start, r.minutes) : headerFile(r.start, r.minutes, seed)))
            return {};
        paths << path;
    }
    return paths;
}

QStringList writeChangeNights(const QString &root)
{
    return writeRecordings(root, changenights::recordings());
}

// In July every pair of zones the runs are made in has two offsets.
const QDateTime kChanged = device(QDate(2025, 7, 11), QTime(11, 30));

// Nights either side of noon and midnight, the change nights, and a POD 2 night (whose name is
// an instant).
QStringList writeFiles(const QString &root)
{
    QStringList paths = writeChangeNights(root);
    for (const QDateTime &start :
         {device(QDate(2025, 1, 10), QTime(22, 0)), kChanged, device(QDate(2025, 1, 11), QTime(12, 30))}) {
        paths << root + kFolder + timedName(start, QStringLiteral("O2Ring_"));
        if (!writeFile(paths.last(), headerFile(start, 20)))
            return {};
    }
    paths << root + QStringLiteral("/POD/28/host/") + pod2Name(device(QDate(2025, 2, 1), QTime(23, 0)));
    if (!writeFile(paths.last(), pod2Data(QList<Pod2Sample>(600))))
        return {};
    return paths;
}

} // namespace

class TestViatomZoneRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ViatomLoader().registerChannels();
    }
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
        const QStringList files = writeFiles(dir.path());
        QVERIFY(!files.isEmpty());
        const QString diff = zoneruns::runRow(makeLoader, files);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Stored in Berlin and backed up without the notes of what each session was read from (an
    // earlier build's package), restored in another zone and imported again there: each recording
    // once, where a clean import there puts it.
    void restoredWithoutNotes_data() { zoneruns::addUnnotedRows(); }
    void restoredWithoutNotes()
    {
        QTemporaryDir dir;
        const QStringList files = writeFiles(dir.path());
        QVERIFY(!files.isEmpty());
        const QString diff = zoneruns::unnotedRow(makeLoader, files);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A recording's file changed since a run in another zone stored it: read again in its place.
    void changedFileInAnotherZone_data() { zoneruns::addRows(); }
    void changedFileInAnotherZone()
    {
        QTemporaryDir dir;
        const QStringList files = writeFiles(dir.path());
        QVERIFY(!files.isEmpty());
        const QString changed = dir.path() + kFolder + timedName(kChanged, QStringLiteral("O2Ring_"));
        QVERIFY(files.contains(changed));
        const QString diff = zoneruns::changedSource(
            makeLoader, files, [&] { return writeFile(changed, headerFile(kChanged, 30)); }, kChanged);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Across a change of offset each recording lasts as long as the device counted, the night's
    // recordings do not overlap, and each lies after its night's noon at that noon's offset.
    void changeNights_data() { changenights::addZoneRows(); }
    void changeNights()
    {
        QFETCH(QByteArray, zone);
        QTemporaryDir dir;
        const QStringList files = writeChangeNights(dir.path());
        QVERIFY(!files.isEmpty());
        const QString off = changenights::offDeviceClock(zoneruns::clean(makeLoader, files, zone), zone);
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }

    // Around the device's noon on the day the clocks go forward, the recordings read as in UTC,
    // none on another's instants; a re-import adds nothing.
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QList<changenights::Recording>, recordings);
        QTemporaryDir dir;
        const QStringList files = writeRecordings(dir.path(), recordings);
        QVERIFY(!files.isEmpty());
        const QString off = zoneruns::offSpringNoon(makeLoader, files, zone);
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }

    // A device in use around the clock across the spring day, for two days and for five: every
    // recording once, each on its day as in a UTC run.
    void aroundTheClock_data() { changenights::addAroundTheClockRows(); }
    void aroundTheClock() { springNoon(); }

    // A session stored without notes, then a card of only another recording as long, hours off,
    // in the same zone or another: both kept, the stored one as it was.
    void otherRecordingAsLong_data() { zoneruns::addOtherRecordingRows(); }
    void otherRecordingAsLong()
    {
        const QString diff = zoneruns::otherRecordingRow(
            makeLoader, [](const QString &root, const QList<changenights::Recording> &recordings) {
                return zoneruns::Data(writeRecordings(root, recordings));
            });
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QUILM_TEST_MAIN(TestViatomZoneRuns)
#include "tst_viatomZoneRuns.moc"
