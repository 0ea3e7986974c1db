// Apex imports of a card with a damaged file followed by the intact card.

#include "DormLib/loaders/apex/apexLoader.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/apex/apexCard.h"
#include "support/logCapture.h"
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

// Each night's minutes in the detail ring, as far as its summary record runs.
QList<Detail> detail(const QList<Summary> &sessions = nights())
{
    QList<Detail> blocks;
    for (const Summary &night : sessions) {
        QList<Minute> minutes(int(night.start.secsTo(night.end) / 60), Minute{85, 0, 0, 0, 0});
        minutes[10] = Minute{120, 0, 3, 1, 2};
        blocks.append({night.start, minutes});
    }
    return blocks;
}

// One night of the device's clock at 22:00, lasting minutes.
Summary night(int minutes, int pressureTenths = 95, int maxRaw = 24)
{
    return {at(5, 22, 0), at(5, 22, 0).addSecs(minutes * 60), 8, maxRaw, pressureTenths, 20};
}

} // namespace

Q_DECLARE_METATYPE(apexcard::Summary)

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
    // The last night read while the device still recorded it: its first hour.
    bool writePart() const override
    {
        QList<Summary> part = nights();
        part.last().end = part.last().start.addSecs(3600);
        return ReimportCase::rewrite(file("APF"), summaryFile(part))
            && ReimportCase::rewrite(file("APE"), detailFile(detail(part)));
    }
    // The second night's start minute holds a longer recording whose minutes begin otherwise.
    bool writeOtherUnderHeldId() const override
    {
        QList<Summary> other = nights();
        other[1].end = other[1].end.addSecs(3600);
        QList<Detail> blocks = detail(other);
        for (Minute &minute : blocks[1].minutes)
            minute.pressureTenths += 10;
        return ReimportCase::rewrite(file("APF"), summaryFile(other))
            && ReimportCase::rewrite(file("APE"), detailFile(blocks));
    }
    bool writeOtherAsLongUnderHeldId() const override
    {
        QList<Detail> blocks = detail(nights());
        for (Minute &minute : blocks[1].minutes)
            minute.pressureTenths += 10;
        return ReimportCase::rewrite(file("APE"), detailFile(blocks));
    }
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

    // A card read while a night was still being recorded, then a card with a recording of the same
    // start minute, three times. The recording read on (same figures and settings, or the same
    // first minutes) takes the short one's place: every run is silent and leaves what a clean
    // import of the second card leaves. A shorter copy of the stored one changes nothing and is
    // silent. Any other is skipped and said on every run, and what was stored stays as it was.
    void sameStartReadAgain_data()
    {
        QTest::addColumn<Summary>("first");
        QTest::addColumn<Summary>("second");
        QTest::addColumn<QString>("minutes"); // none, varying (a minute stands out), steady
        QTest::addColumn<bool>("readOn");
        QTest::addColumn<bool>("said");
        QTest::newRow("summary alone, read on") << night(30) << night(60) << "none" << true << false;
        QTest::newRow("varying minutes, read on") << night(30) << night(60) << "varying" << true << false;
        QTest::newRow("steady minutes, read on") << night(30) << night(60) << "steady" << true << false;
        QTest::newRow("summary alone, another pressure") << night(30) << night(60, 105) << "none" << false << true;
        QTest::newRow("summary alone, other settings") << night(30) << night(60, 95, 26) << "none" << false << true;
        QTest::newRow("summary alone, a shorter copy") << night(60) << night(30) << "none" << false << false;
        QTest::newRow("varying minutes, a shorter copy") << night(60) << night(30) << "varying" << false << false;
    }
    void sameStartReadAgain()
    {
        QFETCH(Summary, first);
        QFETCH(Summary, second);
        QFETCH(QString, minutes);
        QFETCH(bool, readOn);
        QFETCH(bool, said);
        const auto write = [&](const Summary &summary) {
            QList<Detail> blocks = detail({summary});
            if (minutes == QLatin1String("steady"))
                blocks[0].minutes.fill(Minute{85, 0, 1, 0, 0});
            QFile::remove(file("APE"));
            return ReimportCase::rewrite(file("APF"), summaryFile({summary}))
                && (minutes == QLatin1String("none") || ReimportCase::rewrite(file("APE"), detailFile(blocks)));
        };
        QVERIFY(write(second));
        QCOMPARE(importData(), 1);
        const QMap<QString, QStringList> clean = storedtables::imported();
        QVERIFY(m_case.restart());

        QVERIFY(write(first));
        QCOMPARE(importData(), 1);
        const QMap<QString, QStringList> stored = storedtables::imported();
        QVERIFY(write(second));
        for (int run = 1; run <= 3; ++run) {
            LogCapture log;
            const int result = importData();
            const QString diff = storedtables::difference(readOn ? clean : stored, storedtables::imported());
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(diff)));
            QCOMPARE(result, readOn && run == 1 ? 1 : 0);
            QCOMPARE(f().skippedRecordings().isEmpty(), !said);
            QCOMPARE(log.containing(QStringLiteral("could not store the recording")).size(), said ? 1 : 0);
        }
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
