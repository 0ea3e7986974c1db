// Yuwell cards, their device's clock without a zone, read in zones whose offset changes, and stored
// by a run in one zone then imported again, rebuilt from the backup or upgraded by a run in another
// (a user who moved, a laptop on a trip). A session lasts what the device counted, and each run
// leaves what a clean import in its zone leaves.

#include "DormLib/common/localClock.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"

#include "support/changeNights.h"
#include "support/loaderImportFixture.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/upgradeRunner.h"
#include "support/yuwell/yuwellFolder.h"
#include "support/zoneRuns.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace storedfigures;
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

std::unique_ptr<MachineLoader> makeLoader()
{
    return std::make_unique<YuwellLoader>();
}

// The night a device time belongs to: that of the noon before it, on the device's clock.
QDate nightOf(const QDateTime &device)
{
    return device.addSecs(-12 * 3600).date();
}

// Where a run in the system's zone places a recording of kRecordings: on a clock that knows them
// all, so a recording after the night the clocks go forward reads on the new offset.
qint64 placed(const QDateTime &device)
{
    DeviceClock clock;
    for (const Recording &r : kRecordings) {
        const qint64 start = deviceClockMs(r.start.date(), r.start.time());
        clock.addRecording(start, start + r.minutes * qint64(60000));
    }
    return clock.ms(device.date(), device.time());
}

} // namespace

class TestYuwellZoneRuns : public QObject
{
    Q_OBJECT

    QHash<char, std::shared_ptr<QTemporaryDir>> m_cards;
    QHash<QString, Figures> m_clean; // by zone and layout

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

    // A clean import of a layout's card in a zone, made when first wanted.
    Figures clean(const QByteArray &zoneName, char layout)
    {
        const QString key = QString::fromLatin1(zoneName) + QLatin1Char(layout);
        if (!m_clean.contains(key)) {
            TestZone zone(zoneName);
            LoaderImportFixture import;
            if (stored(import, card(layout), int(kRecordings.size())))
                m_clean.insert(key, figures());
        }
        return m_clean.value(key);
    }

    // The notes of the sessions as an earlier build kept them: under the night of the session's
    // start on the run's clock, the bytes of an entry of a file of many named by the file and the
    // session's id.
    static bool asNotedByNight(LoaderImportFixture &import)
    {
        const QStringList units =
            storedtables::rows(QStringLiteral("SELECT DISTINCT night FROM imported_files WHERE night <> ''"));
        for (const QString &unit : units) {
            const qint64 id = unit.toLongLong();
            const QString night = QDateTime::fromSecsSinceEpoch(id - 12 * 3600).date().toString(Qt::ISODate);
            if (!import.db().exec(QStringLiteral("UPDATE imported_files SET night = '%1', file_name = CASE WHEN "
                                                 "modified_at = -1 THEN substr(file_name, 1, instr(file_name, '#')) "
                                                 "|| '%2' ELSE file_name END, modified_at = MAX(modified_at, 0) "
                                                 "WHERE night = '%3'")
                                      .arg(night)
                                      .arg(id)
                                      .arg(unit)))
                return false;
        }
        return !units.isEmpty();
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

    // Stored in one zone, then imported again, rebuilt or upgraded in another: a re-import adds
    // nothing; a rebuild or an upgrade keeps nothing as it was and leaves what a clean import there
    // leaves. Sessions noted by an earlier build, by night, are found the same in their zone.
    void inAnotherZone_data()
    {
        QTest::addColumn<char>("layout");
        QTest::addColumn<QByteArray>("storedIn");
        QTest::addColumn<QByteArray>("runIn");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("byNight"); // noted as an earlier build noted them
        const QList<QPair<const char *, const char *>> pairs = {{"Europe/Berlin", "America/New_York"},
                                                                {"UTC", "Asia/Kolkata"}};
        for (const char layout : kLayouts) {
            for (const auto &[from, to] : pairs) {
                for (const char *action : {"re-import", "rebuild", "upgrade"})
                    QTest::addRow("%c, %s then %s, %s", layout, from, to, action)
                        << layout << QByteArray(from) << QByteArray(to) << QString::fromLatin1(action) << false;
            }
            for (const char *action : {"re-import", "upgrade"})
                QTest::addRow("%c, noted by night, %s", layout, action)
                    << layout << QByteArray("Europe/Berlin") << QByteArray("Europe/Berlin")
                    << QString::fromLatin1(action) << true;
        }
    }
    void inAnotherZone()
    {
        QFETCH(char, layout);
        QFETCH(QByteArray, storedIn);
        QFETCH(QByteArray, runIn);
        QFETCH(QString, action);
        QFETCH(bool, byNight);
        const Figures expected = clean(runIn, layout);
        QVERIFY(!expected.sessions.isEmpty());

        std::optional<TestZone> zone;
        zone.emplace(storedIn);
        LoaderImportFixture import;
        QVERIFY(stored(import, card(layout), int(kRecordings.size())));
        if (byNight)
            QVERIFY(asNotedByNight(import));
        if (action == QLatin1String("upgrade"))
            QVERIFY(import.db().exec(
                QStringLiteral("UPDATE machines SET data_version = %1").arg(YuwellLoader().loaderVersion() - 1)));
        const Figures before = figures();

        zone.reset();
        zone.emplace(runIn);
        if (action == QLatin1String("re-import")) {
            QVERIFY(import.reopen());
            backUpCards(import);
            QCOMPARE(import.import(card(layout)), 0);
            // Each day's row is what this zone's days give.
            const QString diff = changedSince(import, before);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
            return;
        }
        QList<DeviceRebuild::KeptSession> kept;
        if (action == QLatin1String("upgrade")) {
            UpgradeRunner runner(import);
            QCOMPARE(runner.reopenUpgrading(), QStringList{"Device Database Changes"});
            kept = runner.kept();
        } else {
            QVERIFY(import.reopen());
            backUpCards(import);
            QVERIFY(import.rebuild(QString::fromLatin1(kSerial)) > 0);
            kept = import.keptSessions();
        }
        QVERIFY2(kept.isEmpty(), qPrintable(described(kept)));
        for (int pass = 0; pass < 2; ++pass) {
            const QString diff = difference(figures(), expected);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
            // As the next start finds it.
            QVERIFY(import.reopen());
        }
    }

    // A profile backed up with its card data and restored on another laptop: the notes of what
    // each session was read from travel with it, so a re-import, rebuild or upgrade there, or in
    // another zone later, behaves as on the profile it was made from; a package without them
    // gets them from one import in the restore's zone.
    void restoredThenRun_data()
    {
        QTest::addColumn<char>("layout");
        QTest::addColumn<QByteArray>("restoredIn");
        QTest::addColumn<bool>("withoutNotes");
        QTest::addColumn<bool>("importAfterRestore");
        QTest::addColumn<QByteArray>("runIn");
        QTest::addColumn<int>("action");
        for (const char layout : {'B', 'E'}) {
            for (const zoneruns::Action action : {zoneruns::Reimport, zoneruns::Rebuild, zoneruns::Upgrade}) {
                const QString name = zoneruns::name(action);
                QTest::addRow("%c, restored in Sydney, %s there", layout, qPrintable(name))
                    << layout << QByteArray("Australia/Sydney") << false << false << QByteArray("Australia/Sydney")
                    << int(action);
                QTest::addRow("%c, restored without notes and imported in Berlin, %s in New York", layout,
                              qPrintable(name))
                    << layout << QByteArray("Europe/Berlin") << true << true << QByteArray("America/New_York")
                    << int(action);
                // An earlier build's package, the zone it was made in not known.
                QTest::addRow("%c, restored without notes in Sydney, %s there", layout, qPrintable(name))
                    << layout << QByteArray("Australia/Sydney") << true << false << QByteArray("Australia/Sydney")
                    << int(action);
            }
        }
    }
    void restoredThenRun()
    {
        QFETCH(char, layout);
        QFETCH(QByteArray, restoredIn);
        QFETCH(bool, withoutNotes);
        QFETCH(bool, importAfterRestore);
        QFETCH(QByteArray, runIn);
        QFETCH(int, action);
        const zoneruns::Outcome o =
            zoneruns::run([] { return std::make_unique<YuwellLoader>(); }, card(layout), "Europe/Berlin", runIn,
                          zoneruns::Action(action), {}, {restoredIn, withoutNotes, importAfterRestore});
        QVERIFY2(o.difference.isEmpty(), qPrintable(o.difference));
        QVERIFY(o.ran);
        QCOMPARE(o.before.sessions.size(), kRecordings.size());
    }

    // A session whose source changed since a run in another zone stored it is read again: its
    // reading takes its place, where this zone puts it, and nothing else moves.
    void changedInAnotherZone_data()
    {
        QTest::addColumn<char>("layout");
        for (const char layout : kLayouts)
            QTest::addRow("%c", layout) << layout;
    }
    void changedInAnotherZone()
    {
        QFETCH(char, layout);
        const int changed = 3;
        QTemporaryDir dir;
        QVERIFY(writeRecordings(dir.path(), layout, kSerial, kRecordings));
        std::optional<TestZone> zone;
        zone.emplace("Europe/Berlin");
        LoaderImportFixture import;
        QVERIFY(stored(import, dir.path(), int(kRecordings.size())));
        const qint64 storedAt = placed(kRecordings.at(changed).start);
        const Figures before = figures();
        QCOMPARE(rowsOf(before.sessions, storedAt / 1000).size(), 1);

        zone.reset();
        zone.emplace("America/New_York");
        QVERIFY(QDir(dir.path()).removeRecursively());
        QVERIFY(writeRecordings(dir.path(), layout, kSerial, kRecordings, changed));
        QVERIFY(import.reopen());
        QCOMPARE(import.import(dir.path()), 1);
        const qint64 readAt = placed(kRecordings.at(changed).start);
        QVERIFY(readAt != storedAt);
        const Figures after = figures();
        QCOMPARE(after.sessions.size(), before.sessions.size());
        QCOMPARE(rowsOf(after.sessions, storedAt / 1000), QStringList());
        const QStringList read = rowsOf(after.sessions, readAt / 1000);
        QCOMPARE(read.size(), 1);
        QStringList expected = before.sessions;
        expected.removeOne(rowsOf(before.sessions, storedAt / 1000).first());
        const QString diff = difference(after.sessions, expected + read);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // Its sources are noted anew: the card once more adds nothing.
        QCOMPARE(import.import(dir.path()), 0);
    }

    // Recordings either side of the device's noon on the spring day read apart in every layout
    // as a run in UTC reads them; a re-import adds nothing, and a rebuild, here or of a card stored
    // in UTC, equals a clean import.
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QList<changenights::Recording>, recordings);
        QList<Recording> onCard;
        for (const changenights::Recording &r : recordings)
            onCard.append({r.start, r.minutes});
        for (const char layout : kLayouts) {
            QTemporaryDir dir;
            QVERIFY(writeRecordings(dir.path(), layout, kSerial, onCard));
            const Figures inZone = zoneruns::clean(makeLoader, dir.path(), zone);
            QCOMPARE(inZone.sessions.size(), recordings.size());
            const QString off = changenights::offUtcRun(inZone, zoneruns::clean(makeLoader, dir.path(), "UTC"));
            QVERIFY2(off.isEmpty(), qPrintable(QString(QLatin1Char(layout)) + ": " + off));
            for (const auto &[storedIn, action] :
                 {std::pair<QByteArray, Action>{zone, Reimport}, {zone, Rebuild}, {"UTC", Rebuild}}) {
                const Outcome o = run(makeLoader, dir.path(), storedIn, zone, action);
                QVERIFY2(o.ran && o.difference.isEmpty(),
                         qPrintable(QString(QLatin1Char(layout)) + ", " + storedIn + ", " + name(action) + ": "
                                    + o.difference));
            }
        }
    }

    // A device in use around the clock across the spring day, in every layout: for two days, as
    // the card builder writes no five days of it in every layout (the loader knows every
    // recording of a card in any case).
    void aroundTheClock_data() { changenights::addAroundTheClockRows(true, false); }
    void aroundTheClock() { springNoon(); }

    // Layout B's index lists the newest night first: a new night takes the first place and the
    // others move on one, their blocks where they were. They are held where their entries lie now;
    // the new night, a day after the one at its place before, is not taken for that one changed;
    // and a rebuild in another zone finds them all.
    void entriesThatMoveInTheIndex()
    {
        const QList<Recording> first = {kRecordings.at(2), kRecordings.at(1), kRecordings.at(0)};
        const QList<Recording> moved = QList<Recording>{{first.first().start.addDays(1), 300}} + first;
        QTemporaryDir dir;
        QVERIFY(writeRecordings(dir.path(), 'B', kSerial, moved));
        std::optional<TestZone> zone;
        Figures expected;
        {
            zone.emplace("America/New_York");
            LoaderImportFixture cleanImport;
            QVERIFY(stored(cleanImport, dir.path(), int(moved.size())));
            expected = figures();
        }

        zone.reset();
        zone.emplace("Europe/Berlin");
        QVERIFY(writeRecordings(dir.path(), 'B', kSerial, first));
        LoaderImportFixture import;
        QVERIFY(stored(import, dir.path(), int(first.size())));
        const Figures before = figures();
        QVERIFY(writeRecordings(dir.path(), 'B', kSerial, moved));
        QCOMPARE(import.import(dir.path()), 1);
        const Figures after = figures();
        QCOMPARE(after.sessions.size(), moved.size());
        for (const QString &row : before.sessions)
            QVERIFY2(after.sessions.contains(row), qPrintable(row + " is gone"));

        zone.reset();
        zone.emplace("America/New_York");
        QVERIFY(import.reopen());
        backUpCards(import);
        QVERIFY(import.rebuild(QString::fromLatin1(kSerial)) > 0);
        QVERIFY2(import.keptSessions().isEmpty(), qPrintable(described(import.keptSessions())));
        const QString diff = difference(figures(), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A session stored without notes, then a card of only another recording as long, hours off,
    // in the same zone or another: both kept, the stored one as it was.
    void otherRecordingAsLong_data() { zoneruns::addOtherRecordingRows(); }
    void otherRecordingAsLong()
    {
        const QString diff = zoneruns::otherRecordingRow(
            [] { return std::make_unique<YuwellLoader>(); },
            [](const QString &root, const QList<changenights::Recording> &recordings) {
                QList<yuwellfolder::Recording> written;
                for (const changenights::Recording &r : recordings)
                    written.append({r.start, r.minutes});
                return yuwellfolder::writeRecordings(root, 'E', "YH55000000000046", written) ? zoneruns::Data(root)
                                                                                              : zoneruns::Data(QString());
            });
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Two naps of a layout D device two hours apart at one steady pressure and leak, without
    // events, the oximeter worn for the first alone: the first stored without notes, a card of
    // only the second imported in the same zone or another. What they hold alike is what every nap
    // holds: both kept.
    void steadyNapsAsLong_data()
    {
        QTest::addColumn<int>("shift");
        QTest::addColumn<QByteArray>("runIn");
        for (const QByteArray zone : {"Europe/Berlin", "Australia/Sydney"})
            QTest::newRow(zone.constData()) << 120 << zone;
    }
    void steadyNapsAsLong()
    {
        // The stored nap's card is written first.
        auto cards = std::make_shared<int>(0);
        const QString diff = zoneruns::otherRecordingRow(makeLoader, [cards](const QString &root,
                                                                              const QList<changenights::Recording> &naps) {
            const bool oximeter = (*cards)++ == 0;
            if (!writeFile(root + QStringLiteral("/RunLog.bys"), "log"))
                return zoneruns::Data(QString());
            for (int i = 0; i < naps.size(); ++i) {
                const changenights::Recording &nap = naps.at(i);
                QList<MinuteD> minutes;
                for (int k = 0; k < nap.minutes; ++k) {
                    MinuteD m;
                    m.pressure = 100;
                    m.leak = 20;
                    m.spo2 = oximeter ? quint8(92 + k % 5) : 0xFF;
                    m.pulse = oximeter ? quint8(58 + k % 9) : 0xFF;
                    minutes.append(m);
                }
                const QString folder = root + QStringLiteral("/s%1").arg(i + 1, 3, 10, QLatin1Char('0'));
                if (!writeFile(folder + QStringLiteral("/01s.bys"),
                               summaryD(nap.start, nap.start.addSecs(nap.minutes * 60LL), kSerial))
                    || !writeFile(folder + QStringLiteral("/01m.bys"), minuteFileD(minutes)))
                    return zoneruns::Data(QString());
            }
            return zoneruns::Data(root);
        });
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
};

QUILM_TEST_MAIN(TestYuwellZoneRuns)
#include "tst_yuwellZoneRuns.moc"
