// Weinmann imports of a card with a damaged data file followed by the intact card.

#include "DormLib/loaders/weinmann/weinmannLoader.h"

#include "support/logCapture.h"
#include "support/reimportTest.h"
#include "support/storedTables.h"
#include "support/testMain.h"
#include "support/weinmann/weinmannCard.h"

#include <QtTest>

using namespace weinmanncard;

namespace {

QDateTime at(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, minute));
}

// Two nights, each a week record and a detailed record of as many minutes that takes the place of
// the week session at 21:30; the first night's week record has a second session at 01:10. Three
// sessions. The second night's detailed record lasts lastSeconds at the pressure lastPressure.
Card twoNights(int lastSeconds = 300, int lastPressure = 100)
{
    Card card;
    card.lastDay = QDate(2024, 6, 3);
    card.weeks << weekRecord(at(6, 1, 21, 0), {{QTime(21, 30), 10}, {QTime(1, 10), 30}})
               << weekRecord(at(6, 2, 21, 0), {{QTime(21, 30), 5}});
    card.weeks[0].events = {deviceEvent(65, QTime(21, 40), 100), deviceEvent(65, QTime(1, 20), 100),
                            deviceEvent(9, QTime(1, 25), 100)};
    DayRecord night = detailedNight(at(6, 1, 21, 30), 600);
    night.events = {deviceEvent(65, QTime(21, 35), 100), deviceEvent(9, QTime(21, 40), 50)};
    DayRecord second = detailedNight(at(6, 2, 21, 30), lastSeconds, lastPressure);
    second.events = {deviceEvent(65, QTime(21, 35), 100), deviceEvent(9, QTime(21, 33), 50)};
    card.days << night << second;
    return card;
}

// A card that keeps the night of 1 June only as a week record (its day record gone from the ring):
// one session at 21:30 of minutes, its pressure varying from pressure up; with its day record of
// detailed seconds when they are not 0.
Card weekNight(int minutes, int pressure, int detailed = 0)
{
    Card card;
    card.lastDay = QDate(2024, 6, 3);
    WeekRecord week = weekRecord(at(6, 1, 21, 0), {{QTime(21, 30), minutes}});
    for (int i = 0; i < minutes; ++i)
        week.pressure[i] = char(pressure + i % 7);
    card.weeks << week;
    if (detailed > 0)
        card.days << detailedNight(at(6, 1, 21, 30), detailed);
    return card;
}

} // namespace

class TestWeinmannReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<WeinmannLoader>(); }
    QString loaderClass() const override { return QStringLiteral("WeinmannLoader"); }
    void prepare() override { WeinmannLoader().registerChannels(); }
    bool writeIntact() const override { return writeCard(twoNights()); }
    // The second night's detailed record written while the device still recorded it: its first
    // 200 seconds.
    bool writePart() const override { return writeCard(twoNights(200)); }
    // The second night's detailed record another recording from its start, longer and at another
    // pressure (the nearest two recordings come to one id, their start in seconds).
    bool writeOtherUnderHeldId() const override { return writeCard(twoNights(600, 120)); }
    int importData() const override { return f().import(folder()); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    QString dataPath() const { return folder() + QStringLiteral("/WM_DATA.TDF"); }
    // Both files anew, whatever a damage left in their place.
    bool writeCard(const Card &card) const
    {
        return ReimportCase::rewrite(dataPath(), dataFile(card))
            && ReimportCase::rewrite(folder() + QStringLiteral("/WM_PARA.TPG"), descriptionText(card.config));
    }

private slots:
    // A damaged data file, then the intact card: every table holds what a clean import holds, and
    // the intact card once more adds nothing. An index that cannot be used stops the import with
    // a warning naming the file; a damaged record is named and passed over, and what the rest of
    // the file holds is kept until the intact card gives the session again.
    void damagedFileThenIntact_data()
    {
        ReimportCase::addDamageColumns();
        const QHash<QString, int> index = indexOf(twoNights());
        const qint64 size = dataFile(twoNights()).size();
        auto offset = [&index](const char *key, qint64 plus) { return qint64(index.value(key)) + plus; };
        const QString indexDamaged = "the index of WM_DATA.TDF is damaged";
        const QString recordDamaged = "skipping a damaged session record (day record %1)";

        QTest::newRow("cut inside the flow block")
            << "cut" << QString() << offset("TID_Flow_Offset", 100) << QByteArray() << -1 << 0 << indexDamaged;
        QTest::newRow("cut inside the detail events")
            << "cut" << QString() << size - 3 << QByteArray() << 3 << 3 << recordDamaged.arg(1);
        QTest::newRow("index bytes: a key")
            << "bytes" << "DeviceConfigOffset" << qint64(0) << QByteArray("X") << -1 << 0 << indexDamaged;
        QTest::newRow("a week record's bytes: its session count")
            << "bytes" << QString() << offset("WeekComplianceOffset", 68) << QByteArray("\x1f") << 2 << 2
            << "damaged week record, ignoring the remaining week data (record 0)";
        QTest::newRow("a week session's start")
            << "bytes" << QString() << offset("WCD_IO_Offset", 6 + 1) << QByteArray("\x19") << 2 << 2
            << "session 2 of a week record of 2024-06-01 has no valid start";
        QTest::newRow("a week minute's pressure")
            << "bytes" << QString() << offset("WCD_Pin_Offset", 70) << QByteArray("\x40") << 3 << 3 << "";
        QTest::newRow("a week event's time")
            << "bytes" << QString() << offset("WCD_Events_Offset", 6 + 2) << QByteArray("\x15") << 3 << 3 << "";
        QTest::newRow("a day record's date")
            << "bytes" << QString() << offset("DayComplianceOffset", 2) << QByteArray("\x0d") << 3 << 3
            << recordDamaged.arg(0);
        QTest::newRow("a day record's mode")
            << "bytes" << QString() << offset("DayComplianceOffset", 193) << QByteArray("\x07") << 3 << 3 << "";
        QTest::newRow("a flow sample")
            << "bytes" << QString() << offset("TID_Flow_Offset", 50) << QByteArray("\xf0") << 3 << 3 << "";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("%s", kind) << kind << QString() << qint64(0) << QByteArray() << -1 << 0
                                      << "could not be read";
    }

    void damagedFileThenIntact() { damagedThenIntact(dataPath()); }

    // The intact card, then the card as the device writes it on: a night that left the card
    // takes nothing stored with it, and a night added is the only one read.
    void laterCardsKeepStoredNights_data()
    {
        QTest::addColumn<bool>("dropFirst");
        QTest::addColumn<bool>("addNight");
        QTest::addColumn<int>("result");
        QTest::newRow("the first night gone") << true << false << 0;
        QTest::newRow("a night added") << false << true << 1;
        QTest::newRow("the first night gone, a night added") << true << true << 1;
    }
    void laterCardsKeepStoredNights()
    {
        QFETCH(bool, dropFirst);
        QFETCH(bool, addNight);
        QFETCH(int, result);
        QVERIFY(writeIntact());
        QCOMPARE(importData(), 3);
        Card later = twoNights();
        if (dropFirst) {
            later.weeks.removeFirst();
            later.days.clear();
        }
        if (addNight)
            later.weeks << weekRecord(at(6, 3, 22, 0), {{QTime(22, 0), 20}});
        QVERIFY(writeCard(later));
        // What was read through changes with the file; nothing else may.
        auto before = storedtables::imported();
        before.remove(QStringLiteral("imported_files"));
        LogCapture log;
        QCOMPARE(importData(), result);
        QCOMPARE(log.problems(), QStringList());
        QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("is read again")).isEmpty());
        QCOMPARE(f().scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), 3 + result);
        if (!addNight) {
            auto after = storedtables::imported();
            after.remove(QStringLiteral("imported_files"));
            QCOMPARE(storedtables::difference(before, after), QString());
        }
    }

    // A night kept only as a week record, read from one copy of the card, then from another three
    // times, in one zone or across two: the night read on takes the stored one's place, and so does
    // its day record's detail of the whole night; an older copy, or a detail of part of the night,
    // changes nothing, all without a word; another recording at its start is said on every run and
    // changes nothing.
    void weekNightReadAgain_data()
    {
        QTest::addColumn<QByteArray>("firstZone");
        QTest::addColumn<QByteArray>("secondZone");
        QTest::addColumn<int>("firstMinutes");
        QTest::addColumn<int>("secondMinutes");
        QTest::addColumn<int>("secondPressure");
        QTest::addColumn<int>("secondDetailed");
        QTest::addColumn<bool>("readOn");
        QTest::addColumn<bool>("said");
        const QList<QPair<QByteArray, QByteArray>> zones{{"", ""}, {"Europe/Berlin", "Australia/Sydney"}};
        for (const auto &[first, second] : zones) {
            const char *where = first.isEmpty() ? "one zone" : "across zones";
            QTest::addRow("read on, %s", where) << first << second << 70 << 130 << 90 << 0 << true << false;
            QTest::addRow("an older copy, %s", where) << first << second << 130 << 70 << 90 << 0 << false << false;
            QTest::addRow("another recording, %s", where) << first << second << 70 << 130 << 110 << 0 << false << true;
            QTest::addRow("the whole night detailed, %s", where) << first << second << 5 << 5 << 90 << 300 << true << false;
            QTest::addRow("part of the night detailed, %s", where)
                << first << second << 5 << 5 << 90 << 200 << false << false;
        }
    }
    void weekNightReadAgain()
    {
        QFETCH(QByteArray, firstZone);
        QFETCH(QByteArray, secondZone);
        QFETCH(int, firstMinutes);
        QFETCH(int, secondMinutes);
        QFETCH(int, secondPressure);
        QFETCH(int, secondDetailed);
        QFETCH(bool, readOn);
        QFETCH(bool, said);
        // What was read through changes with the file; nothing else may.
        const auto stored = [] {
            auto tables = storedtables::imported();
            tables.remove(QStringLiteral("imported_files"));
            return tables;
        };
        std::optional<TestZone> zone;
        const auto in = [&zone](const QByteArray &name) {
            zone.reset();
            if (!name.isEmpty())
                zone.emplace(name);
        };
        in(secondZone);
        QVERIFY(writeCard(weekNight(secondMinutes, secondPressure, secondDetailed)));
        QCOMPARE(importData(), 1);
        const auto clean = stored();
        in(firstZone);
        QVERIFY(m_case.restart());
        QVERIFY(writeCard(weekNight(firstMinutes, 90)));
        QCOMPARE(importData(), 1);
        const auto before = stored();
        in(secondZone);
        QVERIFY(writeCard(weekNight(secondMinutes, secondPressure, secondDetailed)));
        for (int run = 1; run <= 3; ++run) {
            LogCapture log;
            const int result = importData();
            const QString diff = storedtables::difference(readOn ? clean : before, stored());
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(diff)));
            QCOMPARE(result, readOn && run == 1 ? 1 : 0);
            QCOMPARE(f().skippedRecordings().isEmpty(), !said);
            QCOMPARE(log.containing(QStringLiteral("could not store the recording")).size(), said ? 1 : 0);
        }
    }
};

QUILM_TEST_GUILESS_MAIN(TestWeinmannReimport)
#include "tst_weinmannReimport.moc"
