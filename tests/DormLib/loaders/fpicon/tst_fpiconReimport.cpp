// Icon imports of a card with a damaged file followed by the intact card.

#include "DormLib/loaders/fpicon/fpiconLoader.h"

#include "support/fpicon/fpiconCard.h"
#include "support/logCapture.h"
#include "support/reimportTest.h"
#include "support/storedTables.h"
#include "support/testMain.h"

#include <QTimeZone>
#include <QtTest>

#include <optional>

using namespace fpiconcard;

namespace {

const qint64 kHeader = 512;
const qint64 kRecord = 29;
const qint64 kIndex = 2048;
const qint64 kBlock = 15;
// A flow record and the separator after it.
const qint64 kFlowRecord = 103 + 2;

// The last night of threeNights: its length (units of 6 minutes), its detail records and flow
// seconds, and what its leaks and flow samples are raised by.
struct LastNight
{
    int duration = 20;
    int records = 9;
    int seconds = 4;
    int raised = 0;
};

// Three nights of two hours, each with three detail blocks and a flow file ten minutes in.
Device threeNights(const LastNight &last = {})
{
    Device d;
    for (int n = 0; n < 3; ++n) {
        const LastNight night = n == 2 ? last : LastNight();
        SummaryRecord r;
        r.start = QDateTime(QDate(2019, 3, 10 + n), QTime(22, 0), QTimeZone::utc());
        r.duration = night.duration;
        r.obstructive = n + 1;
        d.sessions << r;
        DetailEntry e;
        e.start = r.start;
        for (int i = 0; i < night.records; ++i) {
            DetailRecord rec;
            rec.pressure = 90 + i;
            rec.leak = 10 + n * 5 + i + night.raised;
            rec.obstructive = i == 4 ? 0x02 : 0;
            e.records << rec;
        }
        d.details << e;
        FlowFile f;
        f.start = r.start.addSecs(600);
        for (int i = 0; i < night.seconds; ++i) {
            FlowRecord rec;
            rec.samples = {qint16(100 * (i + night.raised)), qint16(-50 * n)};
            rec.maskPressure = qint16(1000 + 10 * i);
            f.records << rec;
        }
        d.flows << f;
    }
    return d;
}

} // namespace

class TestFPIconReimport : public ReimportTest
{
    Q_OBJECT

    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<FPIconLoader>(); }
    QString loaderClass() const override { return QStringLiteral("FPIconLoader"); }
    bool writeIntact() const override { return writeCard(threeNights()); }
    // The last night read while the device still recorded it: its first hour, two detail blocks
    // and two seconds of flow.
    bool writePart() const override { return writeCard(threeNights({10, 6, 2, 0})); }
    // The last night's start holds a longer recording of other leaks and flow.
    bool writeOtherUnderHeldId() const override { return writeCard(threeNights({30, 12, 6, 7})); }
    // Writes the device's files, each anew.
    bool writeCard(const Device &d) const
    {
        bool ok = ReimportCase::rewrite(file("SUM0001.FPH"), summaryFile(d))
            && ReimportCase::rewrite(file("DET0001.FPH"), detailFile(d));
        for (int i = 0; i < d.flows.size(); ++i)
            ok = ok && ReimportCase::rewrite(file(QStringLiteral("FLW%1.FPH").arg(i + 1, 4, 10, QLatin1Char('0'))),
                                             flowFile(d, d.flows.at(i)));
        return ok;
    }
    int importData() const override { return f().import(folder() + QStringLiteral("/card")); }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    QString file(const QString &name) const
    {
        return deviceFolder(folder() + QStringLiteral("/card"), Device().serial) + QLatin1Char('/') + name;
    }

    // Emptied, a folder, a link: the file is named.
    static void wholeFileDamages(const char *what, const char *name, int result, int sessions)
    {
        const QList<QPair<const char *, const char *>> damages{
            {"emptied", "it is empty"},
            {"folder", "it is a folder, not a file"},
            {"link", "it is a link, and links are not followed"}};
        for (const auto &[kind, named] : damages)
            QTest::addRow("%s %s", what, kind) << name << kind << QString() << qint64(0) << QByteArray() << result
                                               << sessions << named;
    }

private slots:
    // A card with a damaged file, then the intact card: every table holds what a clean import
    // holds, and the intact card once more adds nothing. A summary file that cannot be read leaves
    // no Icon on the card; nights whose summary record is lost keep their flow as sessions of its
    // own until the intact card gives them their records.
    void damagedCardThenIntact_data()
    {
        QTest::addColumn<QString>("name");
        ReimportCase::addDamageColumns();
        QTest::newRow("summary cut inside a record")
            << "SUM0001.FPH"
            << "cut" << QString() << kHeader + kRecord + 10 << QByteArray() << 3 << 3 << "it ends inside record 2";
        QTest::newRow("summary header bytes: the model")
            << "SUM0001.FPH"
            << "bytes" << "Auto" << qint64(0) << QByteArray("B") << 3 << 3 << "";
        QTest::newRow("a summary record's bytes: a pressure")
            << "SUM0001.FPH"
            << "bytes" << QString() << kHeader + kRecord + 15 << QByteArray("\x50", 1) << 3 << 3 << "";
        QTest::newRow("a summary record's bytes: its start")
            << "SUM0001.FPH"
            << "bytes" << QString() << kHeader + 2 * kRecord << QByteArray("\x00", 1) << 3 << 3
            << "record 3 has no valid start";
        wholeFileDamages("summary", "SUM0001.FPH", -1, 0);
        QTest::newRow("detail cut inside the last night's blocks")
            << "DET0001.FPH"
            << "cut" << QString() << kHeader + kIndex + 7 * kBlock << QByteArray() << 3 << 3 << "reach past the end";
        QTest::newRow("a detail entry's bytes: its block count")
            << "DET0001.FPH"
            << "bytes" << QString() << kHeader + 7 + 6 << QByteArray("\x01", 1) << 3 << 3 << "";
        QTest::newRow("a detail entry's bytes: its block count raised")
            << "DET0001.FPH"
            << "bytes" << QString() << kHeader + 7 + 6 << QByteArray("\x06", 1) << 3 << 3 << "";
        QTest::newRow("a detail block's bytes: a leak")
            << "DET0001.FPH"
            << "bytes" << QString() << kHeader + kIndex + 3 * kBlock + 1 << QByteArray("\x63", 1) << 3 << 3 << "";
        wholeFileDamages("detail", "DET0001.FPH", 3, 3);
        QTest::newRow("flow cut inside a record")
            << "FLW0002.FPH"
            << "cut" << QString() << kHeader + 4 + kFlowRecord + 50 << QByteArray() << 3 << 3
            << "it ends inside record 2";
        QTest::newRow("a flow record's bytes: a sample")
            << "FLW0002.FPH"
            << "bytes" << QString() << kHeader + 4 + 10 << QByteArray("\x33", 1) << 3 << 3 << "";
        QTest::newRow("a flow file's start: no time")
            << "FLW0002.FPH"
            << "bytes" << QString() << kHeader << QByteArray("\x00", 1) << 3 << 3 << "its start is no time";
        wholeFileDamages("flow", "FLW0002.FPH", 3, 3);
    }

    void damagedCardThenIntact()
    {
        QFETCH(QString, name);
        damagedThenIntact(file(name));
    }

    // A damaged card imported twice: the damage is named both times, and the second import
    // stores what the first did.
    void damagedCardIsNamedEveryTime_data()
    {
        QTest::addColumn<QString>("name");
        ReimportCase::addDamageColumns();
        QTest::newRow("summary emptied")
            << "SUM0001.FPH"
            << "emptied" << QString() << qint64(0) << QByteArray() << -1 << 0 << "it is empty";
        QTest::newRow("detail cut inside the last night's blocks")
            << "DET0001.FPH"
            << "cut" << QString() << kHeader + kIndex + 7 * kBlock << QByteArray() << 3 << 3 << "reach past the end";
        QTest::newRow("flow cut inside a record")
            << "FLW0002.FPH"
            << "cut" << QString() << kHeader + 4 + kFlowRecord + 50 << QByteArray() << 3 << 3
            << "it ends inside record 2";
    }

    void damagedCardIsNamedEveryTime()
    {
        QFETCH(QString, name);
        QVERIFY(writeIntact());
        ReimportCase::Damaged damaged;
        QVERIFY(ReimportCase::damageAsRowSays(file(name), loaderClass(), damaged));
        QCOMPARE(importData(), damaged.result);
        const QMap<QString, QStringList> first = storedtables::imported();
        for (int run = 0; run < 2; ++run) {
            LogCapture log;
            QCOMPARE(importData() < 0, damaged.result < 0);
            QVERIFY2(ReimportCase::warnsAbout(log, loaderClass(), damaged.path)
                         && !log.problems().filter(damaged.named).isEmpty(),
                     qPrintable(log.problems().join('\n')));
            QCOMPARE(f().skippedFiles().size(), 1);
            const QString diff = storedtables::difference(first, storedtables::imported(), 20);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
        }
    }

    // The intact card first, then a copy with a file cut short: the damage is named, and the
    // nights stored whole stay as they are.
    void damagedCopyAfterIntactCard_data()
    {
        QTest::addColumn<QString>("name");
        ReimportCase::addDamageColumns();
        zoneColumns();
        for (const ZoneRow &zone : zoneRows()) {
            QTest::addRow("detail cut inside the last night's blocks, %s", zone.name)
                << "DET0001.FPH"
                << "cut" << QString() << kHeader + kIndex + 7 * kBlock << QByteArray() << 0 << 3 << "reach past the end"
                << zone.first << zone.second;
            QTest::addRow("flow cut inside a record, %s", zone.name)
                << "FLW0002.FPH"
                << "cut" << QString() << kHeader + 4 + kFlowRecord + 50 << QByteArray() << 0 << 3
                << "it is shorter than when it was read" << zone.first << zone.second;
        }
    }

    void damagedCopyAfterIntactCard()
    {
        QFETCH(QString, name);
        damagedCopyAfterIntact(file(name));
    }

    // A copy of the card without the last night's summary record (its flow file a session of its
    // own) and the whole card, in one zone and across zones: the whole card after the copy takes
    // the flow's session's place, the copy after the whole card changes nothing, both without a
    // word and as a clean import leaves the store, the backup and a rebuild; a copy whose flow
    // file holds another recording keeps its session, and the whole card's night is said on every
    // run.
    void flowOfItsOwnAndWholeCard_data()
    {
        // The zone rows of the copy table, for each order.
        QTest::addColumn<QByteArray>("firstZone");
        QTest::addColumn<QByteArray>("secondZone");
        QTest::addColumn<QString>("order");
        for (const char *order : {"whole after the copy", "copy after the whole", "another recording"}) {
            for (const ZoneRow &zone : zoneRows())
                QTest::addRow("%s, %s", order, zone.name) << zone.first << zone.second << QString::fromLatin1(order);
        }
    }
    void flowOfItsOwnAndWholeCard()
    {
        QFETCH(QString, order);
        const bool other = order == QLatin1String("another recording");
        Device copy = threeNights(other ? LastNight{20, 9, 4, 7} : LastNight());
        copy.sessions.removeLast();
        std::optional<TestZone> in;
        QVERIFY(cleanInFirstZone(in));
        const bool copyFirst = order != QLatin1String("copy after the whole");
        QVERIFY(written([&] { return copyFirst ? writeCard(copy) : writeIntact(); }));
        QVERIFY(importData() >= 0);
        const QStringList before = storedtables::imported().value(QStringLiteral("sessions"));
        QVERIFY(written([&] { return copyFirst ? writeIntact() : writeCard(copy); }));
        toSecondZone(in);
        for (int run = 1; run <= 3; ++run) {
            const QString when = QStringLiteral("run %1").arg(run);
            if (!other) {
                leavesTheClean(when, false);
                if (QTest::currentTestFailed())
                    return;
                const QString backup = backupDifference();
                QVERIFY2(backup.isEmpty(), qPrintable(when + QStringLiteral(": ") + backup));
                continue;
            }
            QVERIFY2(importData() >= 0, qPrintable(when));
            QVERIFY2(!f().skippedRecordings().isEmpty(), qPrintable(when + QStringLiteral(" said nothing")));
            const QStringList sessions = storedtables::imported().value(QStringLiteral("sessions"));
            for (const QString &row : before)
                QVERIFY2(sessions.contains(row), qPrintable(when + QStringLiteral(" lost ") + row));
            QCOMPARE(sessions.size(), before.size());
        }
        if (other)
            return;
        backToFirstZone(in);
        const QString rebuilt = differenceAfterRebuild(QStringLiteral("rebuild"));
        QVERIFY2(rebuilt.isEmpty(), qPrintable(rebuilt));
    }
};

QUILM_TEST_GUILESS_MAIN(TestFPIconReimport)
#include "tst_fpiconReimport.moc"
