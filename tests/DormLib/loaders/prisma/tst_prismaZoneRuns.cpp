// prisma SMART and LINE cards, the device's clock without a zone, read around the spring day's
// noon in each zone and against a run in UTC.

#include "DormLib/loaders/prisma/prismaLoader.h"

#include "support/changeNights.h"
#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/prisma/prismaCard.h"
#include "support/storedFigures.h"
#include "support/storedProfile.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/zoneRuns.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

namespace {

std::unique_ptr<MachineLoader> makeLoader()
{
    return std::make_unique<PrismaLoader>();
}

// The recordings numbered in turn, each with a setting and an event, as the device writes them:
// written in UTC, where the zone's clock is the device's.
QList<prismacard::Session> sessions(const QList<changenights::Recording> &recordings)
{
    TestZone utc("UTC");
    QList<prismacard::Session> out;
    for (const changenights::Recording &r : recordings) {
        prismacard::Session s;
        s.number = int(out.size()) + 1;
        s.signalData = prismacard::nightSignal(r.start, r.minutes);
        s.events = prismacard::eventFile({{0, 6, 1}, {0, 9, 800}}, {{101, 3000, 120, 2}});
        out.append(s);
    }
    return out;
}

bool writeSmart(const QString &root, const QList<changenights::Recording> &recordings)
{
    return prismacard::writeSmartCard(root, QStringLiteral("1A2B"), sessions(recordings));
}

bool writeLine(const QString &root, const QList<changenights::Recording> &recordings)
{
    return prismacard::writeLineCard(root, QStringLiteral("L77"), sessions(recordings));
}

} // namespace

class TestPrismaZoneRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        PrismaLoader().registerChannels();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }

    // Recordings around the spring day's noon: every zone stores what a run in UTC stores, none
    // on another's instants; a re-import adds nothing, a rebuild a clean import.
    void springNoon_data() { changenights::addSpringNoonRows(); }
    void springNoon()
    {
        const QString diff = zoneruns::springNoonRow(makeLoader, writeSmart);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
    void springNoonLine_data() { changenights::addSpringNoonRows(); }
    void springNoonLine()
    {
        const QString diff = zoneruns::springNoonRow(makeLoader, writeLine);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Stored in Berlin and backed up without the notes of what each session was read from (an
    // earlier build's package), restored in another zone and imported again there: each recording
    // once, where a clean import there puts it.
    void restoredWithoutNotes_data() { zoneruns::addUnnotedRows(); }
    void restoredWithoutNotes()
    {
        QFETCH(QByteArray, runIn);
        const QList<changenights::Recording> recordings{
            {QDateTime(QDate(2025, 1, 10), QTime(22, 30), QTimeZone::utc()), 300},
            {QDateTime(QDate(2025, 7, 11), QTime(23, 0), QTimeZone::utc()), 240}};
        for (const auto &write : {writeSmart, writeLine}) {
            QTemporaryDir card;
            QVERIFY(write(card.path(), recordings));
            const QString diff = zoneruns::unnotedRow(makeLoader, card.path());
            QVERIFY2(diff.isEmpty(), qPrintable(QString::fromLatin1(runIn) + QStringLiteral(": ") + diff));
        }
    }

    // A session's files changed to hold another recording under its number: it is not replaced
    // by it; the recording is named and skipped, and the run stores nothing else (the card holds
    // nothing else). The same recording read whole after a cut replaces it.
    void otherRecordingUnderANumber_data()
    {
        QTest::addColumn<QDateTime>("laterStart");
        QTest::addColumn<int>("laterMinutes");
        QTest::addColumn<int>("result");
        const QDateTime start(QDate(2025, 3, 29), QTime(23, 0), QTimeZone::utc());
        QTest::newRow("another start") << start.addSecs(3600) << 40 << 0;
        QTest::newRow("the same start, longer") << start << 50 << 1;
    }
    void otherRecordingUnderANumber()
    {
        QFETCH(QDateTime, laterStart);
        QFETCH(int, laterMinutes);
        QFETCH(int, result);
        const QDateTime start(QDate(2025, 3, 29), QTime(23, 0), QTimeZone::utc());
        QTemporaryDir card;
        QTemporaryDir later;
        QVERIFY(writeSmart(later.path(), {{laterStart, laterMinutes}}));
        const storedfigures::Figures expected = zoneruns::clean(makeLoader, later.path(), "Europe/Berlin");
        QVERIFY(writeSmart(card.path(), {{start, 40}}));
        TestZone berlin("Europe/Berlin");
        LoaderImportFixture import;
        QVERIFY(import.open(makeLoader()));
        QCOMPARE(import.import(card.path()), 1);
        const storedfigures::Figures before = storedfigures::figures();
        QVERIFY(writeSmart(card.path(), {{laterStart, laterMinutes}}));
        LogCapture log;
        QCOMPARE(import.import(card.path()), result);
        const storedfigures::Figures after = storedfigures::figures();
        if (laterStart != start) {
            QCOMPARE(log.texts(QtWarningMsg).filter(QStringLiteral("could not store the recording")).size(), 1);
            QCOMPARE(after.sessions, before.sessions);
        } else {
            QCOMPARE(after.sessions, expected.sessions);
        }
    }
};

QUILM_TEST_MAIN(TestPrismaZoneRuns)
#include "tst_prismaZoneRuns.moc"
