// BMC imports of a card with a damaged file followed by the intact card, and of a card read again
// since.

#include "DormLib/loaders/bmc/bmcLoader.h"

#include "support/bmc/bmcCard.h"
#include "support/reimportTest.h"
#include "support/storedTables.h"
#include "support/testMain.h"

#include <QtTest>

using namespace bmccard;

namespace {

const QDate kFirst(2024, 3, 4);
const int kMinutes = 20;

// A night from 23:00: its minutes, the flow its blocks' samples start from, and the minutes after
// which its leak is another (0: never).
struct Night
{
    int minutes = kMinutes;
    qint16 flowBase = Block().flowBase;
    int leakChangesAt = 0;
    // Every varying array of its blocks another from the start (another recording).
    bool otherWaves = false;
};

// Three nights, their blocks one after another in the first waveform file.
Card threeNights(const QList<Night> &nights = {{}, {}, {}})
{
    Card card;
    card.headerDate = kFirst.addDays(3);
    card.waveFiles = {QByteArray()};
    for (int n = 0; n < 3; ++n) {
        const Card next = oneNight(kFirst.addDays(n), nights.at(n).minutes);
        card.days += next.days;
        Packet packet = next.packets.first();
        packet.startBlock = quint16(card.waveFiles[0].size() / 256);
        card.packets += packet;
        Block like;
        like.flowBase = nights.at(n).flowBase;
        if (nights.at(n).otherWaves) {
            like.pressureBase = 120;
            like.cyclePhase = 1;
        }
        const QDateTime start(kFirst.addDays(n), QTime(23, 0), Qt::UTC);
        const int alike = nights.at(n).leakChangesAt > 0 ? nights.at(n).leakChangesAt : nights.at(n).minutes;
        card.waveFiles[0] += waveRun(start, alike * 60, like);
        like.leak = 90;
        card.waveFiles[0] += waveRun(start.addSecs(alike * 60), (nights.at(n).minutes - alike) * 60, like);
    }
    return card;
}

} // namespace

class TestBmcReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<BmcLoader>(); }
    QString loaderClass() const override { return QStringLiteral("BmcLoader"); }
    void prepare() override { BmcLoader().registerChannels(); }
    bool writeIntact() const override { return written(threeNights()); }
    // The last night as the card held it ten minutes in.
    bool writePart() const override { return written(threeNights({{}, {}, {10}})); }
    // The second night's start with another recording, longer, of other samples (a device whose
    // clock was set back).
    bool writeOtherUnderHeldId() const override { return written(threeNights({{}, {kMinutes + 5, 300}, {}})); }
    // The second night's start with another recording as long, none of its varying samples alike.
    bool writeOtherAsLongUnderHeldId() const override
    {
        return written(threeNights({{}, {kMinutes, 300, 0, true}, {}}));
    }
    // The second night's start with another recording, longer, alike for its first five minutes
    // (its leak another from then on).
    bool writeOtherAlikeAtFirst() const override
    {
        return written(threeNights({{}, {kMinutes + 10, Block().flowBase, 5}, {}}));
    }
    int importData() const override { return f().import(card_()); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    bool written(const Card &card) const
    {
        return ReimportCase::rewrite(file("000"), card.waveFiles.first()) && writeCard(card_(), card);
    }
    QString card_() const { return folder() + QStringLiteral("/card"); }
    QString file(const QString &extension) const { return card_() + QStringLiteral("/P0001.") + extension; }

private slots:
    // A card with a damaged waveform file, then the intact card: every table holds what a clean
    // import holds, and the intact card once more adds nothing.
    void damagedCardThenIntact_data()
    {
        QTest::addColumn<QString>("extension");
        ReimportCase::addDamageColumns();
        const qint64 nightBytes = kMinutes * 60 * 256;
        QTest::newRow("waveforms cut inside the last night")
            << "000"
            << "cut" << QString() << 2 * nightBytes + nightBytes / 2 << QByteArray() << 3 << 3 << "";
        QTest::newRow("a waveform block's bytes")
            << "000"
            << "bytes" << QString() << nightBytes + 256 * 30 + 40 << QByteArray("\x33\x44", 2) << 3 << 3 << "";
    }

    void damagedCardThenIntact()
    {
        QFETCH(QString, extension);
        damagedThenIntact(file(extension));
    }

    // The waveforms of a stored night changed, its recording the same, then put back: the night
    // is read again each time, never refused for the id it is held under.
    void changedThenPutBack_data()
    {
        QTest::addColumn<QString>("extension");
        addChangeColumns();
        const qint64 nightBytes = kMinutes * 60 * 256;
        QTest::newRow("waveforms: a block's bytes")
            << "000" << QString() << nightBytes + 256 * 30 + 40 << QByteArray("\x33\x44", 2);
    }
    void changedThenPutBack()
    {
        QFETCH(QString, extension);
        changedFileThenPutBack(file(extension));
    }

    // A card read while the device still recorded the night (30 minutes from 22:00), then in the
    // morning (60 minutes): the whole night takes the part's place, and every run of the whole card
    // succeeds, says nothing and leaves what a clean import of it leaves.
    void nightReadWhileRecordingThenWhole()
    {
        const auto night = [this](int minutes) {
            return written(nights({{QDateTime(kFirst, QTime(22, 0), Qt::UTC), minutes * 60}}));
        };
        QVERIFY(night(60));
        QCOMPARE(importData(), 1);
        const QMap<QString, QStringList> whole = storedtables::imported();
        QVERIFY(m_case.restart());
        QVERIFY(night(30));
        QCOMPARE(importData(), 1);
        QVERIFY(!storedtables::difference(whole, storedtables::imported()).isEmpty());
        QVERIFY(night(60));
        for (int run = 1; run <= 3; ++run) {
            QCOMPARE(importData(), run == 1 ? 1 : 0);
            QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(f().skippedRecordings()));
            const QString diff = storedtables::difference(whole, storedtables::imported());
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(diff)));
        }
    }

    // The whole card imported, then a copy of it made during a night, in one zone and across
    // zones: nothing of the copy is noted, so that the next run reads it again and says nothing.
    void shorterCopyNotesNothing_data() { addZoneColumns(); }
    void shorterCopyNotesNothing() { shorterCopyLeavesTheNotes(); }

    // A card of its first night, then of all three: the first stays as it was stored, and the
    // others are added beside it.
    void laterNightsAdded()
    {
        const auto first = [this] {
            const Card card = oneNight(kFirst, kMinutes);
            return ReimportCase::rewrite(file("000"), card.waveFiles.first()) && writeCard(card_(), card);
        };
        grownReadsOnlyWhatIsNew(
            first, 1, [this] { return writeIntact(); }, 3, true);
    }
};

QUILM_TEST_GUILESS_MAIN(TestBmcReimport)
#include "tst_bmcReimport.moc"
