// prisma LINE imports of a card with a damaged therapy archive followed by the intact card.

#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/prisma/prismaLoader.h"
#include "DormLib/model/machine.h"

#include "support/logCapture.h"
#include "support/prisma/prismaCard.h"
#include "support/reimportTest.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QtTest>

namespace {

// Three nights, the last one's signal entry holding minutes from its start moved by days.
bool writeLastNightMoved(const QString &card, int days, int minutes)
{
    QList<prismacard::Session> nights = prismacard::nights(QDate(2024, 4, 1), 3, 10);
    nights.last().signalData = prismacard::nightSignal(
        QDateTime(QDate(2024, 4, 3 + days), QTime(22, 30), EDFInfo::timeZone), minutes);
    return prismacard::writeLineCard(card, QStringLiteral("L77"), nights);
}

} // namespace

class TestPrismaLineReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<PrismaLoader>(); }
    QString loaderClass() const override { return QStringLiteral("PrismaLoader"); }
    void prepare() override { PrismaLoader().registerChannels(); }
    bool writeIntact() const override
    {
        // What a damage left in the archive's place goes first.
        return ReimportCase::rewrite(archive(), QByteArray())
            && prismacard::writeLineCard(card(), QStringLiteral("L77"), prismacard::nights(QDate(2024, 4, 1), 3, 10));
    }
    int importData() const override { return f().import(card()); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }
    bool writePart() const override { return writeLastNightMoved(card(), 0, 5); }
    // A week later, and a minute longer: written within the clock tick of the intact card, an
    // archive of its size could pass as unchanged.
    bool writeOtherUnderHeldId() const override { return writeLastNightMoved(card(), 7, 11); }

    QString card() const { return folder() + QStringLiteral("/card"); }
    QString archive() const { return card() + QStringLiteral("/therapy.pdat"); }

private slots:
    // A damaged therapy archive, then the intact card: every table holds what a clean import
    // holds, and the intact card once more reads nothing again. An entry that cannot be
    // extracted loses its night (a signal file) or the night's settings and events (an event
    // file) until the intact archive comes.
    void damagedArchiveThenIntact_data()
    {
        ReimportCase::addDamageColumns();
        QTest::newRow("cut inside the archive")
            << "cut" << QString() << qint64(1500) << QByteArray() << 0 << 0 << "it is no zip archive";
        QTest::newRow("a signal entry's bytes")
            << "bytes" << QStringLiteral("therapy/signal_000002.wmedf") << qint64(60) << QByteArray(8, '\x55') << 2 << 2
            << "its entry therapy/signal_000002.wmedf cannot be extracted";
        // The name length in the entry's own header, which says where its data begins (the method
        // and sizes are read from the archive's directory).
        QTest::newRow("an entry's header")
            << "bytes" << QStringLiteral("therapy/signal_000002.wmedf") << qint64(-4) << QByteArray("\x63\x00", 2) << 2
            << 2 << "its entry therapy/signal_000002.wmedf cannot be extracted";
        QTest::newRow("an event entry's bytes")
            << "bytes" << QStringLiteral("therapy/event_000002.xml") << qint64(40) << QByteArray(8, '\x55') << 3 << 3
            << "its entry therapy/event_000002.xml cannot be extracted";
        ReimportCase::addWholeFileDamages(QString(), 0, 0);
    }

    void damagedArchiveThenIntact() { damagedThenIntact(archive()); }

    // The archive written again with a stored night's signal or events changed, its recording the
    // same, then put back: the night is read again each time, never refused for its number.
    void changedThenPutBack_data()
    {
        QTest::addColumn<bool>("signal");
        QTest::newRow("a night's signal") << true;
        QTest::newRow("a night's events") << false;
    }
    void changedThenPutBack()
    {
        QFETCH(bool, signal);
        putBackAfterChange(archive(), [&] {
            QList<prismacard::Session> nights = prismacard::nights(QDate(2024, 4, 1), 3, 10);
            QByteArray &bytes = signal ? nights[1].signalData : nights[1].events;
            const qsizetype at = signal ? bytes.size() - 100 : bytes.indexOf("NewValue=\"") + 11;
            if (at < 11 || bytes[at] == '3')
                return false;
            bytes[at] = '3';
            return ReimportCase::rewrite(archive(), QByteArray())
                && prismacard::writeLineCard(card(), QStringLiteral("L77"), nights);
        });
    }

    // Nights added to the archive are read without the nights already stored (their entries are
    // told apart by the archive's directory), and the grown archive is backed up.
    void grownArchiveReadsOnlyItsNewNights()
    {
        QVERIFY(writeIntact());
        QCOMPARE(importData(), 3);
        QVERIFY(prismacard::writeLineCard(card(), QStringLiteral("L77"), prismacard::nights(QDate(2024, 4, 1), 5, 10)));
        LogCapture log;
        QCOMPARE(importData(), 2);
        QCOMPARE(log.texts(QtDebugMsg).filter(QStringLiteral("PRISMA IMPORT")).size(), 2);
        QCOMPARE(f().scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), 5);
        // The grown archive replaced its copy, so a rebuild from the backup has every night.
        QCOMPARE(testfiles::readFile(f().machine(QStringLiteral("L77"))->getBackupPath() + "card/therapy.pdat"),
                 testfiles::readFile(archive()));
        QCOMPARE(importData(), 0);
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrismaLineReimport)
#include "tst_prismaLineReimport.moc"
