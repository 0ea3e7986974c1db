// BMC imports of a card with a damaged file followed by the intact card.

#include "DormLib/loaders/bmc/bmcLoader.h"

#include "support/bmc/bmcCard.h"
#include "support/reimportTest.h"
#include "support/testMain.h"

#include <QtTest>

using namespace bmccard;

namespace {

const QDate kFirst(2024, 3, 4);
const int kMinutes = 20;

// Three nights of 20 minutes, their blocks one after another in the first waveform file.
Card threeNights()
{
    Card card = oneNight(kFirst, kMinutes);
    card.headerDate = kFirst.addDays(3);
    for (int n = 1; n < 3; ++n) {
        const Card next = oneNight(kFirst.addDays(n), kMinutes);
        card.days += next.days;
        Packet packet = next.packets.first();
        packet.startBlock = quint16(n * kMinutes * 60);
        card.packets += packet;
        card.waveFiles[0] += next.waveFiles.first();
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
    bool writeIntact() const override
    {
        const Card card = threeNights();
        return ReimportCase::rewrite(file("000"), card.waveFiles.first()) && writeCard(card_(), card);
    }
    int importData() const override { return f().import(card_()); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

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
