// IntelliPAP DV6 imports of a card with a damaged ring file followed by the intact card.

#include "DormLib/schema/schema.h"

#include "support/intellipap/intellipapCard.h"
#include "support/intellipap/intellipapReimport.h"
#include "support/testMain.h"

#include <QtTest>

using namespace intellipapcard;

namespace {

const qint64 kHeader = 56;
const qint64 kPointerAt = 18;
const int kFlowRecords = 60;
const int kMinuteRecords = 30;

QDateTime night(int n)
{
    return QDateTime(QDate(2024, 3, 1 + n), QTime(22, 0));
}

// Three nights of half an hour: two minutes of flow, a minute record a minute, two events; every
// ring has wrapped once (its oldest record in slot 1). The last night lastMinutes long (at least
// two), its flow from lastFlow on.
DV6Card threeNights(int lastMinutes = kMinuteRecords, int lastFlow = 100)
{
    DV6Card card;
    card.wrap = 1;
    for (int n = 0; n < 3; ++n) {
        const QDateTime start = night(n);
        const int minutes = n == 2 ? lastMinutes : kMinuteRecords;
        card.u << uRecord(start, start.addSecs(minutes * 60));
        card.s << sRecord(start);
        for (int i = 0; i < kFlowRecords; ++i)
            card.r << rRecord(start.addSecs(2 * i), qint16((n == 2 ? lastFlow : 100) + i), 80 + n, 82, 0x12, 0x01);
        for (int i = 0; i < minutes; ++i)
            card.l << lRecord(start.addSecs(60 * i), 30 + i % 4, 10, 450 + n, 15, 90 + i % 3, 40, 120);
        for (const auto &[at, type] : {qMakePair(600, 2), qMakePair(900, 4)}) {
            if (at + 20 <= minutes * 60)
                card.e << eRecord(start.addSecs(at), start.addSecs(at + 10 * (type / 2)), type);
        }
    }
    return card;
}

} // namespace

class TestDv6Reimport : public IntellipapReimportTest
{
    Q_OBJECT

public:
    TestDv6Reimport() : IntellipapReimportTest(QStringLiteral("DV6")) { }

private:
    QMap<QString, QByteArray> intactFiles() const override { return dv6Files(threeNights()); }
    // The last night read while the device still recorded it: its first 12 minutes.
    bool writePart() const override { return writeFiles(dv6Files(threeNights(12))); }
    // The last night's start holds a longer recording of another flow.
    bool writeOtherUnderHeldId() const override { return writeFiles(dv6Files(threeNights(kMinuteRecords + 15, 300))); }
    // The HISTORY files gather the ring records as they were read, a damaged copy's too.
    bool backupCopiesFiles() const override { return false; }

private slots:
    // A DV6 card with a damaged ring file, then the intact card: every table holds what a clean
    // import holds, and the intact card once more adds nothing. A session file that cannot be
    // read fails the import; a data file that cannot be read is named and its data left out.
    void damagedCardThenIntact_data()
    {
        QTest::addColumn<QString>("name");
        ReimportCase::addDamageColumns();
        // The second night's record lies in slot 2, the last of the file.
        QTest::newRow("sessions cut inside the second night's record")
            << "U.BIN"
            << "cut" << QString() << kHeader + 2 * 8 + 3 << QByteArray() << 2 << 2 << "it ends inside a record";
        QTest::newRow("sessions header bytes: the ring pointer")
            << "U.BIN"
            << "bytes" << QString() << kPointerAt << QByteArray("\x63", 1) << -1 << 0 << "its record pointer 99";
        wholeFileDamages("U.BIN", -1, 0);
        QTest::newRow("flow cut inside the last night")
            << "R.BIN"
            << "cut" << QString() << kHeader + 150 * 120 + 7 << QByteArray() << 3 << 3 << "it ends inside a record";
        QTest::newRow("a flow record's bytes: a sample")
            << "R.BIN"
            << "bytes" << QString() << kHeader + 70 * 120 + 10 << QByteArray("\x33", 1) << 3 << 3 << "";
        QTest::newRow("flow header bytes: the ring pointer")
            << "R.BIN"
            << "bytes" << QString() << kPointerAt << QByteArray("\x63\x07", 2) << 3 << 3 << "its record pointer";
        wholeFileDamages("R.BIN", 3, 3);
        QTest::newRow("a minute record's bytes: a pressure")
            << "L.BIN"
            << "bytes" << QString() << kHeader + 40 * 24 + 10 << QByteArray("\x70", 1) << 3 << 3 << "";
        QTest::newRow("events cut inside the last night's first")
            << "E.BIN"
            << "cut" << QString() << kHeader + 5 * 20 + 3 << QByteArray() << 3 << 3 << "it ends inside a record";
    }

    void damagedCardThenIntact()
    {
        QFETCH(QString, name);
        damagedThenIntact(file(name));
    }

    // The intact card, then a copy whose flow file is cut inside the last night: the night
    // stored whole stays.
    void damagedCopyAfterIntactCard_data()
    {
        QTest::addColumn<QString>("name");
        ReimportCase::addDamageColumns();
        zoneColumns();
        for (const ZoneRow &zone : zoneRows())
            QTest::addRow("flow cut inside the last night, %s", zone.name)
                << "R.BIN"
                << "cut" << QString() << kHeader + 150 * 120 + 7 << QByteArray() << 0 << 3 << "it ends inside a record"
                << zone.first << zone.second;
    }

    void damagedCopyAfterIntactCard()
    {
        QFETCH(QString, name);
        damagedCopyAfterIntact(file(name));
    }

    // The device has written over the oldest night's first flow records: the night stored whole
    // is kept, not read again with what is left of it.
    void overwrittenRecordsKeepTheStoredNight()
    {
        QVERIFY(writeIntact());
        QCOMPARE(importData(), 3);
        const qint64 first = night(0).toSecsSinceEpoch();
        const int flow = f().eventCount(first, ch::FlowRate);
        QVERIFY(flow > 0);
        DV6Card card = threeNights();
        card.r = card.r.mid(20);
        QVERIFY(ReimportCase::rewrite(file("R.BIN"), dv6Files(card).value("R.BIN")));
        LogCapture log;
        QCOMPARE(importData(), 0);
        QVERIFY(log.texts(QtDebugMsg).filter("is read again").isEmpty());
        QCOMPARE(f().eventCount(first, ch::FlowRate), flow);
        QVERIFY(f().skippedFiles().isEmpty());
    }
};

QUILM_TEST_GUILESS_MAIN(TestDv6Reimport)
#include "tst_dv6Reimport.moc"
