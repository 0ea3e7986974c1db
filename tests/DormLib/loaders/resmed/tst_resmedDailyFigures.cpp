#include "DormLib/import/edfInfo.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/resmed/resmedCard.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

QString recordedCard()
{
    return testfiles::realDataDir() + "/resmed-airsense10-card";
}

// A night starting on the given date of March 2025; it belongs to the day before when it starts
// before noon.
resmedcard::Night &addNight(resmedcard::Card &card, int date, const QTime &time, int minutes, bool files)
{
    resmedcard::Night &night = card.addNight(QDateTime(QDate(2025, 3, date), time, EDFInfo::timeZone), minutes);
    night.datalog = files;
    if (files)
        night.events = {{"Obstructive Apnea", 600, 12}, {"Hypopnea", 900, 18}, {"Central Apnea", 1200, 11},
                        {"Obstructive Apnea", 2400, 15}};
    return night;
}

// Days from 1 March with the STR.edf indices obstructive 1.0, hypopnea 0.5 and central 0.8 an
// hour, all apneas sorted. Day 1 has two mask periods of 1.5 hours, days 2 (obstructive 1.3), 3 and 6 one, all only
// in STR.edf; days 4, 5 and 7 have DATALOG files; day 8 has one period with files and, last, one
// without.
resmedcard::Card builtCard()
{
    resmedcard::Card card;
    card.strValues["OAI"] = 1.0;
    card.strValues["HI"] = 0.5;
    card.strValues["CAI"] = 0.8;
    card.strValues["AI"] = 1.8;
    card.strValues["AHI"] = 2.3;
    addNight(card, 1, QTime(22, 0), 90, false);
    addNight(card, 2, QTime(0, 30), 90, false);
    addNight(card, 2, QTime(23, 0), 317, false).strValues["OAI"] = 1.3;
    addNight(card, 3, QTime(22, 45), 400, false);
    addNight(card, 4, QTime(23, 0), 300, true);
    addNight(card, 5, QTime(22, 30), 420, true);
    addNight(card, 6, QTime(23, 10), 380, false);
    addNight(card, 7, QTime(22, 0), 200, true);
    addNight(card, 8, QTime(22, 0), 120, true);
    addNight(card, 9, QTime(1, 0), 180, false);
    return card;
}

// What an older copy of the built card held: STR.edf up to day 4, no DATALOG files.
resmedcard::Card olderCopy(const resmedcard::Card &card)
{
    resmedcard::Card older = card;
    older.nights.clear();
    for (resmedcard::Night night : card.nights) {
        if (night.day() > QDate(2025, 3, 4))
            continue;
        night.datalog = false;
        older.nights << night;
    }
    return older;
}

// A card holding only the recorded card's identification and STR.edf, as a copy without its
// DATALOG nights.
bool copySummaryOnly(const QString &from, const QString &to)
{
    for (const char *name : {"Identification.tgt", "Identification.crc", "STR.edf"}) {
        if (!QFile::copy(from + "/" + name, to + "/" + name))
            return false;
    }
    return QDir(to).mkpath("DATALOG");
}

// Opening a profile compares each stored machine's data version with its loader's; a profile
// fixture unregisters the loaders when it goes.
bool reopen(LoaderImportFixture &fixture)
{
    if (!findLoader(QStringLiteral("ResMed")))
        registerLoader(new ResmedLoader);
    return fixture.reopen();
}

QStringList dailyRows()
{
    return storedtables::contents().value("daily_summaries");
}

QString dailyDifference(const QStringList &expected, const QStringList &actual)
{
    return storedtables::difference({{"daily_summaries", expected}}, {{"daily_summaries", actual}});
}

// The figures checked by value on a few days.
QString figuresOf(const QStringList &dates)
{
    return storedtables::rows(QStringLiteral("SELECT date, session_count, obstructive_count, hypopnea_count, "
                                             "clear_airway_count, printf('%.4f', ahi), leak_total_avg IS NULL, "
                                             "leak_total_max IS NULL FROM daily_summaries WHERE date IN ('%1') "
                                             "ORDER BY date")
                                  .arg(dates.join("', '")))
        .join('\n');
}

} // namespace

class TestResmedDailyFigures : public QObject
{
    Q_OBJECT

private:
    // The full card and the older copy of it for the data row; false when they cannot be made.
    // Without the mixed day, the built card holds no night that every import reads again.
    bool cards(QTemporaryDir &dir, QString &full, QString &older, bool mixedDay = true)
    {
        QFETCH(bool, recorded);
        older = dir.path() + "/older";
        if (!QDir().mkpath(older))
            return false;
        if (recorded) {
            full = recordedCard();
            return copySummaryOnly(full, older);
        }
        full = dir.path() + "/full";
        resmedcard::Card card = builtCard();
        if (!mixedDay)
            card.nights.removeLast();
        return resmedcard::write(full, card) && resmedcard::write(older, olderCopy(card));
    }

    // The day rows after the older copy and then the full card were imported, with the program
    // started again in between or not.
    QStringList afterOlderCopy(const QString &older, const QString &full, bool restart)
    {
        LoaderImportFixture p;
        if (!p.open())
            return {"no profile"};
        {
            ResmedLoader loader;
            if (p.import(loader, older) <= 0)
                return {"the older copy was not imported"};
        }
        if (restart && !reopen(p))
            return {"the profile did not open again"};
        ResmedLoader loader;
        if (p.import(loader, full) <= 0)
            return {"the full card was not imported"};
        return dailyRows();
    }

    void cards_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QString>("figures");
        // The recorded card's summaries give a day 0.3 obstructive, 0.2 central and 0.1 unsorted
        // apneas an hour over two sessions, and a reported leak maximum without leak samples.
        QTest::newRow("recorded card") << true << QStringList{"2024-11-28", "2025-11-22", "2025-11-26"}
                                       << "2024-11-28|2|2|0|2|0.6000|1|1\n"
                                          "2025-11-22|1|32|1|52|15.2000|1|1\n"
                                          "2025-11-26|1|11|9|59|10.7479|0|0";
        // Day 1: 1.5 obstructive apneas in each session make 3, not 2 + 2. Day 8: the period
        // without files keeps its summary beside the recorded one (3 hours at the record's
        // indices: 3 obstructive, 1.5 hypopneas, 2.4 central apneas).
        QTest::newRow("built card") << false
                                    << QStringList{"2025-03-01", "2025-03-02", "2025-03-05", "2025-03-06",
                                                   "2025-03-08"}
                                    << "2025-03-01|2|3|2|2|2.3000|1|1\n"
                                       "2025-03-02|1|7|3|4|2.6000|1|1\n"
                                       "2025-03-05|1|2|1|1|0.5714|0|0\n"
                                       "2025-03-06|1|6|3|5|2.3000|1|1\n"
                                       "2025-03-08|2|5|3|3|2.1800|0|0";
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ResmedLoader().registerChannels();
    }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void threeWaysGiveOneResult_data() { cards_data(); }

    // A day's figures are the same whether computed at the import, after a later import that
    // adds files to a summary-only copy, or when a profile without day rows opens.
    void threeWaysGiveOneResult()
    {
        QFETCH(bool, recorded);
        QFETCH(QStringList, dates);
        QFETCH(QString, figures);
        if (recorded && !QFile::exists(recordedCard() + "/STR.edf"))
            QSKIP("the recorded ResMed card is not there");
        QTemporaryDir dir;
        QString full, older;
        QVERIFY(cards(dir, full, older));

        QStringList once, reopened;
        {
            LoaderImportFixture p;
            QVERIFY(p.open());
            ResmedLoader loader;
            QVERIFY(p.import(loader, full) > 0);
            once = dailyRows();
            QCOMPARE(figuresOf(dates), figures);
            QVERIFY(p.db().exec("DELETE FROM daily_summaries"));
            QVERIFY(reopen(p));
            reopened = dailyRows();
        }
        QVERIFY(once.size() >= (recorded ? 244 : 8));
        QCOMPARE(dailyDifference(once, reopened), QString());
        QCOMPARE(dailyDifference(once, afterOlderCopy(older, full, true)), QString());
        QCOMPARE(dailyDifference(once, afterOlderCopy(older, full, false)), QString());
    }

    void secondImportChangesNothing_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("mixedDay");
        QTest::newRow("recorded card") << true << false;
        QTest::newRow("built card") << false << false;
        // The last day, which every import reads again, lists a mask period without files.
        QTest::newRow("built card, a mask period without files") << false << true;
    }

    // A card imported again, in the same run of the program or the next, changes no stored row.
    void secondImportChangesNothing()
    {
        QFETCH(bool, recorded);
        QFETCH(bool, mixedDay);
        if (recorded && !QFile::exists(recordedCard() + "/STR.edf"))
            QSKIP("the recorded ResMed card is not there");
        QTemporaryDir dir;
        QString full, older;
        QVERIFY(cards(dir, full, older, mixedDay));

        LoaderImportFixture p;
        QVERIFY(p.open());
        ResmedLoader loader;
        QVERIFY(p.import(loader, full) > 0);
        QMap<QString, QStringList> before = p.snapshot();
        QVERIFY(before.value("daily_summaries").size() >= 8);
        QCOMPARE(p.import(loader, full), 0);
        QCOMPARE(storedtables::difference(before, p.snapshot()), QString());

        // Opening the profile stores its channel states.
        QVERIFY(reopen(p));
        before = p.snapshot();
        ResmedLoader next;
        QCOMPARE(p.import(next, full), 0);
        QCOMPARE(storedtables::difference(before, p.snapshot()), QString());
    }

    // A busy day's STR record lists its first ten mask periods (32 minutes) but counts 40 mask
    // events and 265 minutes: the day has its 265 minutes wherever its hours are read, before
    // and after the profile is opened again, and a second import adds nothing.
    void unlistedMaskPeriodsKeepTheDaysHours()
    {
        resmedcard::Card card;
        const QDateTime evening(QDate(2025, 3, 1), QTime(22, 0), EDFInfo::timeZone);
        for (int i = 0; i < 10; ++i)
            card.addNight(evening.addSecs(i * 5 * 60), i < 2 ? 4 : 3).datalog = false;
        for (int i = 0; i < 10; ++i)
            card.addNight(evening.addSecs(3600 + i * 30 * 60), i < 9 ? 23 : 26).datalog = false;
        QTemporaryDir dir;
        QVERIFY(resmedcard::write(dir.path(), card));

        LoaderImportFixture p;
        QVERIFY(p.open());
        p.profile()->cpap->setComplianceHours(4.0F);
        const QDate date(2025, 3, 1);
        const float hours = 265.0F / 60.0F;
        const QString warning = QStringLiteral("ResmedLoader: STR.edf counts more mask periods than it lists on 1 "
                                               "days (2025-03-01); where such a day has no DATALOG files, the time "
                                               "of the unlisted periods is kept as one more session of the day");
        {
            LogCapture log;
            ResmedLoader loader;
            QCOMPARE(p.import(loader, dir.path()), 11);
            QCOMPARE(log.count(QtWarningMsg, warning), 1);
        }
        const auto checkDay = [&]() {
            Day *day = p.profile()->FindDay(date, MT_CPAP);
            QVERIFY(day);
            // Statistics and overview read the day's CPAP hours and its compliance.
            QVERIFY(qAbs(day->hours(MT_CPAP) - hours) < 1e-4F);
            QCOMPARE(p.profile()->countCompliantDays(MT_CPAP, date, date), 1);
            QCOMPARE(storedtables::rows(QStringLiteral("SELECT session_count, printf('%.4f', total_hours), "
                                                       "printf('%.4f', mask_on_hours), is_compliant FROM "
                                                       "daily_summaries WHERE date = '2025-03-01'")),
                     QStringList{"11|4.4167|4.4167|1"});
            // The session of the unlisted periods: after the last listed one, 233 minutes long, marked.
            const qint64 start = evening.addSecs(45 * 60 + 3 * 60).toMSecsSinceEpoch();
            const QList<Session *> sessions = day->getSessions(MT_CPAP, true);
            QCOMPARE(sessions.size(), 11);
            const auto rest = std::find_if(sessions.cbegin(), sessions.cend(),
                                           [](Session *s) { return s->settings().contains(RMS9_UnlistedPeriods); });
            QVERIFY(rest != sessions.cend());
            QCOMPARE((*rest)->settings().value(RMS9_UnlistedPeriods).toInt(), 10);
            QVERIFY((*rest)->summaryOnly());
            QCOMPARE((*rest)->realFirst(), start);
            QCOMPARE((*rest)->realLast(), start + 233 * 60000LL);
        };
        checkDay();

        QMap<QString, QStringList> before = p.snapshot();
        {
            ResmedLoader again;
            QCOMPARE(p.import(again, dir.path()), 0);
        }
        QCOMPARE(storedtables::difference(before, p.snapshot()), QString());
        QVERIFY(reopen(p));
        checkDay();
        ResmedLoader next;
        QCOMPARE(p.import(next, dir.path()), 0);
    }
};

QUILM_TEST_GUILESS_MAIN(TestResmedDailyFigures)
#include "tst_resmedDailyFigures.moc"
