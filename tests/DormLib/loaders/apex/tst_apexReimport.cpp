// Apex imports of a card with a damaged file followed by the intact card.

#include "DormLib/loaders/apex/apexLoader.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/apex/apexCard.h"
#include "support/reimportTest.h"
#include "support/storedTables.h"
#include "support/testMain.h"

#include <QtTest>

using namespace apexcard;

namespace {

const QString kFolder = QStringLiteral("/APAPDATA/00000000");

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute));
}

// Three nights, each with its minutes in the detail ring.
QList<Summary> nights()
{
    return {{at(1, 22, 0), at(2, 1, 20), 8, 24, 95, 20},
            {at(2, 22, 0), at(3, 1, 0), 20, 20, 100, 12},
            {at(3, 22, 30), at(4, 0, 30), 8, 24, 90, 18}};
}

QList<Detail> detail()
{
    QList<Detail> blocks;
    for (const Summary &night : nights()) {
        QList<Minute> minutes(int(night.start.secsTo(night.end) / 60), Minute{85, 0, 0, 0, 0});
        minutes[10] = Minute{120, 0, 3, 1, 2};
        blocks.append({night.start, minutes});
    }
    return blocks;
}

} // namespace

class TestApexReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<ApexLoader>(); }
    QString loaderClass() const override { return QStringLiteral("ApexLoader"); }
    bool writeIntact() const override
    {
        return ReimportCase::rewrite(file("APF"), summaryFile(nights()))
            && ReimportCase::rewrite(file("APE"), detailFile(detail()));
    }
    int importData() const override { return f().import(folder()); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    QString file(const QString &extension) const
    {
        return folder() + kFolder + QStringLiteral("/00000000.") + extension;
    }

private slots:
    // A card with a damaged file, then the intact card: every table holds what a clean import
    // holds, and the intact card once more adds nothing. A summary file that cannot be read stops
    // the import with a warning naming it; a detail file that cannot be read is named and the
    // sessions come from their summaries until the intact card gives their minutes.
    void damagedCardThenIntact_data()
    {
        QTest::addColumn<QString>("extension");
        ReimportCase::addDamageColumns();
        QTest::newRow("summary cut") << "APF"
                                     << "cut" << QString() << qint64(21000) << QByteArray() << -1 << 0
                                     << "it is no summary file of 21250 bytes";
        QTest::newRow("summary header bytes: the first record's start")
            << "APF"
            << "bytes" << QString() << qint64(3) << QByteArray("\x0d", 1) << -1 << 0
            << "it is no summary file of 21250 bytes";
        QTest::newRow("a summary record's bytes: a pressure")
            << "APF"
            << "bytes" << QString() << qint64(2 + 29 + 19) << QByteArray("\x70", 1) << 3 << 3 << "";
        QTest::newRow("a summary record's bytes: its month")
            << "APF"
            << "bytes" << QString() << qint64(2 + 29 * 2 + 1) << QByteArray("\x0d", 1) << 2 << 2
            << "record 3 holds no session";
        QTest::newRow("detail cut") << "APE"
                                    << "cut" << QString() << qint64(10000) << QByteArray() << 3 << 3
                                    << "it is no detail file of 20482 bytes";
        QTest::newRow("a detail minute's bytes")
            << "APE"
            << "bytes" << QString() << qint64(256 + 40) << QByteArray("\x33", 1) << 3 << 3 << "";
        // Only a whole summary file can be refused; the detail file's damages leave the summaries.
        for (const char *kind : {"emptied", "folder", "link"})
            QTest::addRow("detail %s", kind)
                << "APE" << kind << QString() << qint64(0) << QByteArray() << 3 << 3 << "could not be read";
        QTest::newRow("summary a link") << "APF"
                                        << "link" << QString() << qint64(0) << QByteArray() << -1 << 0
                                        << "it is a link, and links are not followed";
    }

    void damagedCardThenIntact()
    {
        QFETCH(QString, extension);
        damagedThenIntact(file(extension));
    }

    // Each file of a stored night changed, its recording the same, then put back: the night is
    // read again each time, never refused for the id it is held under.
    void changedThenPutBack_data()
    {
        QTest::addColumn<QString>("extension");
        addChangeColumns();
        QTest::newRow("summary: a record's pressure") << "APF" << QString() << qint64(2 + 29 + 19) << QByteArray("\x70", 1);
        QTest::newRow("detail: a minute's pressure") << "APE" << QString() << qint64(256 + 40) << QByteArray("\x33", 1);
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
            return ReimportCase::rewrite(file("APF"), summaryFile(nights().mid(0, 1)))
                && ReimportCase::rewrite(file("APE"), detailFile(detail().mid(0, 1)));
        };
        grownReadsOnlyWhatIsNew(
            first, 1, [this] { return writeIntact(); }, 3, true);
    }

    // A stored session older than the import's cut-off whose summary record changed is kept as it
    // is: the store would refuse its new reading, so a purge would lose it.
    void changedSessionBeforeTheCutOff()
    {
        QVERIFY(writeIntact());
        QCOMPARE(importData(), 3);
        const QMap<QString, QStringList> before = storedtables::imported();
        f().profile()->session->setIgnoreOlderSessions(true);
        f().profile()->session->setIgnoreOlderSessionsDate(QDate(2025, 3, 2));
        QList<Summary> changed = nights();
        changed[0].pressureTenths = 110;
        QVERIFY(ReimportCase::rewrite(file("APF"), summaryFile(changed)));
        QCOMPARE(importData(), 0);
        QCOMPARE(storedtables::difference(before, storedtables::imported()), QString());
    }
};

QUILM_TEST_GUILESS_MAIN(TestApexReimport)
#include "tst_apexReimport.moc"
