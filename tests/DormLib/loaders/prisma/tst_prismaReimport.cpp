// prisma SMART imports of a card with a damaged session file followed by the intact card.

#include "DormLib/import/edfInfo.h"
#include "DormLib/loaders/prisma/prismaLoader.h"

#include "support/prisma/prismaCard.h"
#include "support/reimportTest.h"
#include "support/sourceDamage.h"
#include "support/testMain.h"

#include <QtTest>

namespace {

const int kMinutes = 10;

QList<prismacard::Session> threeNights()
{
    return prismacard::nights(QDate(2024, 3, 1), 3, kMinutes);
}

// The three nights, the last one's signal file holding minutes from its start moved by days.
QList<prismacard::Session> lastNightMoved(int days, int minutes)
{
    QList<prismacard::Session> nights = threeNights();
    nights.last().signalData = prismacard::nightSignal(
        QDateTime(QDate(2024, 3, 3 + days), QTime(22, 30), EDFInfo::timeZone), minutes);
    return nights;
}

} // namespace

class TestPrismaReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<PrismaLoader>(); }
    QString loaderClass() const override { return QStringLiteral("PrismaImport"); }
    void prepare() override { PrismaLoader().registerChannels(); }
    bool writeIntact() const override
    {
        // The last night's files first: what a damage left in their place goes.
        const prismacard::Session last = threeNights().last();
        return ReimportCase::rewrite(file("signal_3.wmedf"), last.signalData)
            && ReimportCase::rewrite(file("event_3.xml"), last.events)
            && prismacard::writeSmartCard(card(), QStringLiteral("1A2B"), threeNights());
    }
    int importData() const override { return f().import(card()); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }
    bool writePart() const override
    {
        return prismacard::writeSmartCard(card(), QStringLiteral("1A2B"), lastNightMoved(0, kMinutes / 2));
    }
    // The middle night's signal file cut to its first half, as a copy interrupted while it wrote it.
    bool writeOtherPart() const override
    {
        QList<prismacard::Session> nights = threeNights();
        nights[1].signalData = prismacard::nightSignal(QDateTime(QDate(2024, 3, 2), QTime(22, 30), EDFInfo::timeZone),
                                                       kMinutes / 2);
        return prismacard::writeSmartCard(card(), QStringLiteral("1A2B"), nights);
    }
    bool writeCutInsideRecord() const override
    {
        const QString signal = file(QStringLiteral("signal_3.wmedf"));
        return writeIntact() && sourcedamage::apply(signal, QStringLiteral("cut"), QFileInfo(signal).size() - 3);
    }
    // A week later, and a minute longer: written within the clock tick of the intact card, a file
    // of its size could pass as unchanged.
    bool writeOtherUnderHeldId() const override
    {
        return prismacard::writeSmartCard(card(), QStringLiteral("1A2B"), lastNightMoved(7, kMinutes + 1));
    }

    // The last night with another recording of its start, longer, alike for its first five
    // minutes (its pressure another from then on).
    bool writeOtherAlikeAtFirst() const override
    {
        QList<prismacard::Session> nights = threeNights();
        nights.last().signalData = prismacard::nightSignal(
            QDateTime(QDate(2024, 3, 3), QTime(22, 30), EDFInfo::timeZone), kMinutes + 5, 5);
        return prismacard::writeSmartCard(card(), QStringLiteral("1A2B"), nights);
    }

    QString card() const { return folder() + QStringLiteral("/card"); }
    QString file(const QString &name) const { return card() + QStringLiteral("/0000006699/0000/") + name; }

private slots:
    // A card whose last night has a damaged signal or event file, then the intact card: every
    // table holds what a clean import holds, and the intact card once more reads nothing again.
    // A signal file that cannot be read loses its night until the intact one comes; an event
    // file that cannot be read leaves the night without its settings and events.
    void damagedCardThenIntact_data()
    {
        QTest::addColumn<QString>("name");
        ReimportCase::addDamageColumns();
        const QString signal = QStringLiteral("signal_3.wmedf");
        const qint64 signalSize = threeNights().last().signalData.size();
        QTest::newRow("signal cut inside its last record")
            << signal << "cut" << QString() << signalSize - 3 << QByteArray() << 3 << 3
            << QString("it ends inside record %1").arg(kMinutes * 60);
        QTest::newRow("signal header: start date")
            << signal << "bytes" << QString() << qint64(168) << QByteArray("xx.yy.zz") << 2 << 2 << "could not be read";
        QTest::newRow("signal header: length of the header")
            << signal << "bytes" << QString() << qint64(184) << QByteArray("512     ") << 3 << 3
            << "could not be read whole";
        QTest::newRow("a record's bytes")
            << signal << "bytes" << QString() << signalSize - 100 << QByteArray("\x7f\x7f", 2) << 3 << 3 << "";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("signal %s", kind)
                << signal << kind << QString() << qint64(0) << QByteArray() << 2 << 2 << "could not be read";
        const QString event = QStringLiteral("event_3.xml");
        QTest::newRow("event file cut") << event << "cut" << QString() << qint64(150) << QByteArray() << 3 << 3
                                        << "it is no event document";
        QTest::newRow("event file: a value")
            << event << "bytes" << QStringLiteral("NewValue=\"1200\"") << qint64(11) << QByteArray("3") << 3 << 3 << "";
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("event file %s", kind)
                << event << kind << QString() << qint64(0) << QByteArray() << 3 << 3 << "could not be read";
    }

    void damagedCardThenIntact()
    {
        QFETCH(QString, name);
        damagedThenIntact(file(name));
    }

    // Each file of a stored night changed, its recording the same, then put back: the night is
    // read again each time, never refused for the number it is held under.
    void changedThenPutBack_data()
    {
        QTest::addColumn<QString>("name");
        addChangeColumns();
        QTest::newRow("signal: a record's bytes") << "signal_3.wmedf" << QString()
                                                  << qint64(threeNights().last().signalData.size() - 100)
                                                  << QByteArray("\x7f\x7f", 2);
        QTest::newRow("event file: a value") << "event_3.xml" << QStringLiteral("NewValue=\"1200\"") << qint64(11)
                                             << QByteArray("3");
    }
    void changedThenPutBack()
    {
        QFETCH(QString, name);
        changedFileThenPutBack(file(name));
    }
};

QUILM_TEST_GUILESS_MAIN(TestPrismaReimport)
#include "tst_prismaReimport.moc"
