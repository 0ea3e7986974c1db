#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/filingProfile.h"
#include "support/logCapture.h"
#include "support/recordedRows.h"
#include "support/sessionData.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

MachineInfo deviceInfo(MachineType type, const QString &loader, const QString &serial)
{
    return MachineInfo(type, 0, loader, QStringLiteral("Brand"), QStringLiteral("Model"), QString(), serial, QString());
}

} // namespace

class TestProfileRepairs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredProfile> m_stored;
    TestDatabase *m_db = nullptr;
    qint64 m_profileRow = 0;

    Profile *profile() const { return m_stored->profile(); }

    // A session from start with a one-second waveform of channel over waveSeconds; stored end at
    // endSeconds. Filed into its machine.
    static Session *addSession(Machine *machine, qint64 start, ChannelID channel, int waveSeconds, int endSeconds)
    {
        Session *s = FilingProfile::session(machine, start, 0);
        s->s_last = start + endSeconds * kSecond;
        addSteadyWaveform(*s, channel, start, waveSeconds, 95, 1000.0F);
        s->setChanged(true);
        if (!machine->AddSession(s)) {
            delete s;
            return nullptr;
        }
        return s;
    }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        m_db = &m_stored->db();
        m_profileRow = m_stored->profileRow();
        profile()->setDatabaseId(m_profileRow);
    }

    void cleanup() { m_stored.reset(); }

    void bmcSessionEnds_data()
    {
        QTest::addColumn<QList<int>>("earlier"); // seconds, in time order
        QTest::addColumn<int>("newEnd"); // seconds after the waveform's end; -1: not trimmed
        QTest::newRow("no earlier session") << QList<int>{} << -1;
        QTest::newRow("one earlier of 150 s") << QList<int>{150} << 50;
        QTest::newRow("300 s then 100 s, latest first") << QList<int>{100, 300} << 0;
    }

    // A session ending 200 s past its waveform gives back what its earlier sessions of the day
    // may have lost, up to 180 s of slack; its slices are cut a second after the new end.
    void bmcSessionEnds()
    {
        QFETCH(QList<int>, earlier);
        QFETCH(int, newEnd);
        Machine *bmc = profile()->CreateMachine(deviceInfo(MT_CPAP, QStringLiteral("BMC"), QStringLiteral("B1")));
        qint64 start = T0;
        for (int seconds : earlier) {
            QVERIFY(addSession(bmc, start, ch::FlowRate, seconds, seconds));
            start += (seconds + 60) * kSecond;
        }
        Session *c = addSession(bmc, start, ch::FlowRate, 600, 800);
        QVERIFY(c);
        const qint64 w = c->eventlist().value(ch::FlowRate).first()->last();
        QCOMPARE(w, start + 600 * kSecond);
        c->slices() = {SessionSlice(start, w + 120 * kSecond), SessionSlice(w + 120 * kSecond, c->realLast())};
        QVERIFY(bmc->Save());
        const QList<SessionSlice> before = c->slices();
        const qint64 storedEnd = c->realLast();

        QVERIFY(profile()->repairBmcSessionEnds(m_profileRow, nullptr));
        const qint64 expected = newEnd < 0 ? storedEnd : w + newEnd * kSecond;
        QCOMPARE(c->realLast(), expected);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT end_time FROM sessions WHERE id = ?"), {c->databaseId()})
                     .toLongLong(),
                 expected);
        if (newEnd < 0) {
            QCOMPARE(c->slices(), before);
            QCOMPARE(recordedrows::rowCount(*m_db, QStringLiteral("daily_summaries")), 0);
        } else {
            QCOMPARE(c->slices(), QList<SessionSlice>{SessionSlice(start, expected + kSecond)});
            QCOMPARE(recordedrows::rowCount(*m_db, QStringLiteral("daily_summaries")), 1);
        }
    }

    void oximetryRecordings_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("machineType");
        QTest::addColumn<QString>("logged");
        QTest::newRow("back to back") << 0 << 2 << "2 sessions in 1 recordings";
        QTest::newRow("1 ms apart") << 1 << 2 << "2 sessions in 2 recordings";
        QTest::newRow("every machine") << 0 << 0 << "3 sessions in 2 recordings";
    }

    // Oximetry runs over recordings of one machine whose sessions meet exactly; the CPAP session
    // with SpO2 data counts only when every machine type is asked for.
    void oximetryRecordings()
    {
        QFETCH(int, gapMs);
        QFETCH(int, machineType);
        QFETCH(QString, logged);
        Machine *oxi = profile()->CreateMachine(deviceInfo(MT_OXIMETER, QStringLiteral("CMS50"), QStringLiteral("O1")));
        Machine *cpap = profile()->CreateMachine(deviceInfo(MT_CPAP, QStringLiteral("PRS1"), QStringLiteral("P1")));
        Session *first = addSession(oxi, T0, ch::SPO2, 600, 600);
        QVERIFY(first);
        QVERIFY(addSession(oxi, first->realLast() + gapMs, ch::SPO2, 600, 600));
        QVERIFY(addSession(cpap, T0 + kHour, ch::SPO2, 600, 600));
        QVERIFY(oxi->Save());
        QVERIFY(cpap->Save());

        LogCapture log;
        QVERIFY(profile()->recalculateOximetryEvents(nullptr, MachineType(machineType)));
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Profile::recalculateOximetryEvents() - recalculating ") + logged),
                 1);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Profile::recalculateOximetryEvents() - saved , 0 sessions not "
                                                      "loaded")),
                 1);
    }
};

QUILM_TEST_GUILESS_MAIN(TestProfileRepairs)
#include "tst_profileRepairs.moc"
