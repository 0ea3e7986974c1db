#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/profile.h"
#include "dialogs/oximeterImport.h"
#include "correctionFixture.h"
#include "support/changeNights.h"
#include "support/contec/contecFiles.h"
#include "support/contec/contecImporter.h"
#include "support/loaderImportFixture.h"
#include "support/md300w1/md300w1Files.h"
#include "support/md300w1/md300w1Importer.h"
#include "support/modalAnswers.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/zoneRuns.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

using storedfigures::Figures;

namespace {

using Importer = std::function<std::unique_ptr<MachineLoader>()>;

// A file of the format, as first read and as changed since: its recording longer, or for the
// MD300W1's file of two, its second recording read on with other readings.
struct OximeterFile
{
    QString name;
    QByteArray first;
    QByteArray changed;
    Importer importer;
};

QList<contecfiles::SpO2Pair> readings(int n)
{
    return QList<contecfiles::SpO2Pair>(n, contecfiles::SpO2Pair{95, 62});
}

OximeterFile fileOf(const QString &format)
{
    if (format == QLatin1String("spo2")) {
        const contecfiles::SpO2Header header{2025, 7, 14, 23, 10, 20};
        return {QStringLiteral("night.spo2"), contecfiles::spo2File(header, readings(600)),
                contecfiles::spo2File(header, readings(900)), contecfiles::cms50Importer};
    }
    if (format == QLatin1String("spor")) {
        const QString start = QStringLiteral("07/14/25 23:10:20");
        return {QStringLiteral("night.spor"), contecfiles::oldSpoFile(start, readings(600)),
                contecfiles::oldSpoFile(start, readings(900)), contecfiles::cms50Importer};
    }
    using md300w1files::secondsFrom;
    const auto evening = secondsFrom(QDate(2025, 7, 14), QTime(22, 0, 20), 600);
    return {QStringLiteral("nights.dat"),
            md300w1files::datFile(evening + secondsFrom(QDate(2025, 7, 15), QTime(3, 0, 0), 900)),
            md300w1files::datFile(evening + secondsFrom(QDate(2025, 7, 15), QTime(3, 0, 0), 900)
                                  + secondsFrom(QDate(2025, 7, 15), QTime(3, 15, 0), 300, 91, 70)),
            md300w1files::importer};
}

template <class W>
void click(QWidget &dialog, const char *name)
{
    QTest::mouseClick(child<W>(dialog, name), Qt::LeftButton);
}

// Saves each recording of the file at path through the oximetry wizard, at the start its
// oximeter gives: the texts of the boxes that came up.
QStringList saveEach(Profile *profile, const QString &path)
{
    profile->oxi->setSkipOxiIntroScreen(true);
    QStringList boxes;
    int recordings = 1;
    for (int row = 0; row < recordings; ++row) {
        OximeterImportHooks hooks;
        hooks.chooseFile = [&](const QString &) { return path; };
        OximeterImport dialog(profile, nullptr, hooks);
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.show();
        ModalAnswers answers;
        click<QPushButton>(dialog, "fileImportButton");
        auto *table = child<QTableWidget>(dialog, "tableOxiSessions");
        if (child<QStackedWidget>(dialog, "stackedWidget")->currentWidget() == table->parentWidget()) {
            recordings = table->rowCount();
            table->selectRow(row);
            click<QPushButton>(dialog, "chooseSessionButton");
        }
        click<QPushButton>(dialog, "saveButton");
        boxes << answers.texts;
    }
    return boxes;
}

QStringList sources()
{
    return storedtables::rows(
        QStringLiteral("SELECT night, file_name, size, content_hash FROM imported_files ORDER BY night, file_name"));
}

// What a clean save of the changed file stores in zone.
Figures clean(const OximeterFile &file, const QString &folder, const QByteArray &zone)
{
    TestZone in(zone);
    LoaderImportFixture import;
    const QString path = folder + QStringLiteral("/clean/") + file.name;
    if (!import.open() || !testfiles::writeFile(path, file.changed))
        return {};
    registerLoader(file.importer().release());
    if (!saveEach(import.profile(), path).isEmpty())
        return {};
    return storedfigures::figures();
}

// The recordings of each file at paths saved through the wizard in zone, a file a run, then saved
// again: what the first saves stored, and what saving again added or changed.
struct Saved
{
    Figures figures;
    QString again;
};

Saved savedIn(const QByteArray &zone, const QStringList &paths, const Importer &importer)
{
    TestZone in(zone);
    LoaderImportFixture import;
    if (!import.open())
        return {};
    registerLoader(importer().release());
    for (const QString &path : paths) {
        if (!saveEach(import.profile(), path).isEmpty())
            return {};
    }
    if (!import.reopen())
        return {};
    Saved saved{storedfigures::figures(), QString()};
    for (const QString &path : paths)
        saveEach(import.profile(), path);
    if (!import.reopen())
        return {};
    saved.again = storedfigures::difference(storedfigures::figures(), saved.figures);
    return saved;
}

} // namespace

// Oximeter files are stored through the oximetry wizard alone, and no backup is kept of them: a
// rebuild or an upgrade has nothing to read again. What applies is a file imported again in
// another zone, where its oximeter's clock reads into other times: saved in one zone and imported
// again in another, a file adds nothing; changed since, its changed recording takes the place of
// the one stored, the others stay.
class tst_oximeterZoneRuns : public QObject
{
    Q_OBJECT

    static void zoneRows(const QStringList &formats)
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        for (const QString &format : formats) {
            for (const auto &[storedIn, runIn] : zoneruns::zonePairs())
                QTest::addRow("%s %s to %s", qPrintable(format), storedIn.constData(), runIn.constData())
                    << format << storedIn << runIn;
        }
    }

    static void reimport()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        const OximeterFile file = fileOf(format);
        QTemporaryDir folder;
        const Figures fresh = clean(file, folder.path(), runIn);
        QVERIFY(!fresh.sessions.isEmpty());

        std::optional<TestZone> zone;
        zone.emplace(storedIn);
        LoaderImportFixture import;
        QVERIFY(import.open());
        registerLoader(file.importer().release());
        const QString path = folder.filePath(file.name);
        QVERIFY(testfiles::writeFile(path, file.first));
        QCOMPARE(saveEach(import.profile(), path), QStringList());
        QVERIFY(import.reopen());
        const Figures before = storedfigures::figures();
        const QStringList noted = sources();
        const int recordings = format == QLatin1String("dat") ? 2 : 1;
        QCOMPARE(before.sessions.size(), recordings);
        QCOMPARE(noted.size(), recordings);

        zone.reset();
        zone.emplace(runIn);
        QVERIFY(import.reopen());
        QCOMPARE(saveEach(import.profile(), path),
                 QStringList(recordings, QStringLiteral("Something went wrong getting session data")));
        Figures after = storedfigures::figures();
        QVERIFY2(storedfigures::difference(after.sessions, before.sessions).isEmpty(),
                 qPrintable(storedfigures::difference(after.sessions, before.sessions)));
        QCOMPARE(after.events, before.events);
        QCOMPARE(sources(), noted);

        // The file changed: its last recording is the one read again, as a save in this zone
        // stores it.
        QVERIFY(testfiles::writeFile(path, file.changed));
        QCOMPARE(saveEach(import.profile(), path),
                 QStringList(recordings - 1, QStringLiteral("Something went wrong getting session data")));
        QVERIFY(import.reopen());
        after = storedfigures::figures();
        const auto lastId = [](const QStringList &rows) {
            return rows.last().section(QLatin1Char('|'), 0, 0).toLongLong();
        };
        const qint64 was = lastId(before.sessions);
        const qint64 now = lastId(fresh.sessions);
        const QStringList sessions = storedfigures::swapped(before.sessions, was, fresh.sessions, now);
        const QStringList events = storedfigures::swapped(before.events, was, fresh.events, now);
        QVERIFY2(storedfigures::difference(after.sessions, sessions).isEmpty(),
                 qPrintable(storedfigures::difference(after.sessions, sessions)));
        QVERIFY2(storedfigures::difference(after.events, events).isEmpty(),
                 qPrintable(storedfigures::difference(after.events, events)));
        QCOMPARE(sources().size(), recordings);
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    // The Contec PC software's files, a recording each.
    void contecFiles_data() { zoneRows({QStringLiteral("spo2"), QStringLiteral("spor")}); }
    void contecFiles() { reimport(); }

    // The PC software may save each night under one file name: another night's recording never
    // takes the place of the one stored from the file before, in this zone or another.
    void otherRecordingUnderTheSameName_data()
    {
        QTest::addColumn<QByteArray>("runIn");
        QTest::newRow("same zone") << QByteArray("Europe/Berlin");
        QTest::newRow("another zone") << QByteArray("America/New_York");
    }
    void otherRecordingUnderTheSameName()
    {
        QFETCH(QByteArray, runIn);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("night.spo2"));
        std::optional<TestZone> zone;
        zone.emplace("Europe/Berlin");
        LoaderImportFixture import;
        QVERIFY(import.open());
        registerLoader(contecfiles::cms50Importer().release());
        QVERIFY(testfiles::writeFile(path, contecfiles::spo2File({2025, 7, 14, 23, 10, 20}, readings(600))));
        QCOMPARE(saveEach(import.profile(), path), QStringList());
        QVERIFY(import.reopen());
        const Figures first = storedfigures::figures();
        QCOMPARE(first.sessions.size(), 1);

        zone.reset();
        zone.emplace(runIn);
        QVERIFY(import.reopen());
        QVERIFY(testfiles::writeFile(path, contecfiles::spo2File({2025, 7, 15, 22, 40, 0}, readings(900))));
        QCOMPARE(saveEach(import.profile(), path), QStringList());
        QVERIFY(import.reopen());
        const Figures both = storedfigures::figures();
        QCOMPARE(both.sessions.size(), 2);
        QVERIFY(both.sessions.contains(first.sessions.first()));
    }

    // The MD300W1's file of two recordings.
    void md300w1Files_data() { zoneRows({QStringLiteral("dat")}); }
    void md300w1Files() { reimport(); }

    // Around the device's noon on the day the clocks go forward, the recordings are stored as in
    // UTC, none on another's instants; saved again, they add nothing. The PC software writes a
    // Contec file of each recording into one folder, and the wizard reads one file a run, knowing
    // the recordings beside it. The MD300W1 keeps them all in one file, and joins those less than
    // six minutes apart into one recording, as the device does.
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QList<changenights::Recording>, recordings);
        QTemporaryDir folder;
        QStringList contec;
        QList<md300w1files::DatRecord> records;
        for (const changenights::Recording &r : recordings) {
            const QDate d = r.start.date();
            const QTime t = r.start.time();
            contec << folder.filePath(QStringLiteral("night %1.spo2").arg(contec.size()));
            QVERIFY(testfiles::writeFile(
                contec.last(),
                contecfiles::spo2File({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()},
                                      readings(r.minutes * 60))));
            records += md300w1files::secondsFrom(d, t, r.minutes * 60);
        }
        const QString dat = folder.filePath(QStringLiteral("nights.dat"));
        QVERIFY(testfiles::writeFile(dat, md300w1files::datFile(records)));
        const QList<QPair<QStringList, Importer>> oximeters = {{contec, contecfiles::cms50Importer},
                                                               {{dat}, md300w1files::importer}};
        for (const auto &[paths, importer] : oximeters) {
            const Saved inZone = savedIn(zone, paths, importer);
            QVERIFY(!inZone.figures.sessions.isEmpty());
            const QString off = changenights::offUtcRun(inZone.figures, savedIn("UTC", paths, importer).figures);
            QVERIFY2(off.isEmpty(), qPrintable(paths.first() + QStringLiteral(": ") + off));
            QVERIFY2(inZone.again.isEmpty(), qPrintable(paths.first() + QStringLiteral(": ") + inZone.again));
        }
    }

    // A device in use around the clock across the spring day, for two days and for five: every
    // recording once, each on its day as in a UTC run.
    void aroundTheClock_data() { changenights::addAroundTheClockRows(); }
    void aroundTheClock() { springNoon(); }
};

QUILM_TEST_MAIN(tst_oximeterZoneRuns)

#include "tst_oximeterZoneRuns.moc"
