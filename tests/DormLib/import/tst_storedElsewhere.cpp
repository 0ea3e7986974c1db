// Sessions stored without notes of what they were read from (an earlier build's, a package without
// the notes) meet a reading in the store: it takes the place of the one it is the same recording
// of, and of no other.

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/profileImportContext.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

#include "support/recordedRows.h"
#include "support/sessionData.h"
#include "support/storedProfile.h"
#include "support/testMain.h"

#include <QtTest>

#include <memory>

namespace {

MachineInfo oximeterInfo()
{
    return MachineInfo(MT_OXIMETER, 0, QStringLiteral("Viatom"), QStringLiteral("Viatom"), QStringLiteral("O2Ring"),
                       QString(), QStringLiteral("2345"), QString());
}

// What a device recorded: a recording of 30 minutes with its own samples, or figures alone.
enum class Recorded { Samples, OtherSamples, Figures, OtherFigures, Longer };

Session *recording(Machine *machine, qint64 first, Recorded what)
{
    auto *s = new Session(machine, SessionID(first / 1000));
    const int minutes = what == Recorded::Longer ? 31 : 30;
    s->set_first(first);
    s->set_last(first + minutes * kMinute);
    if (what == Recorded::Figures || what == Recorded::OtherFigures) {
        s->setSummaryOnly(true);
        s->setMax(ch::Pulse, what == Recorded::Figures ? 71 : 72);
        s->setMin(ch::SPO2, 88);
        s->setMax(ch::SPO2, 97);
        s->settings()[ch::PAPMode] = what == Recorded::Figures ? 1 : 2;
        return s;
    }
    QVector<qint16> samples;
    for (int i = 0; i < minutes * 15; ++i)
        samples << qint16(90 + (i * (what == Recorded::OtherSamples ? 7 : 3)) % 9);
    addWaveform(*s, ch::SPO2, first, samples, 4000.0F);
    s->setChanged(true);
    s->setEventsLoaded(true);
    return s;
}

} // namespace

class TestStoredElsewhere : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StoredProfile> m_stored;

    Profile *profile() const { return m_stored->profile(); }

private slots:
    void initTestCase() { StoredProfile::prepareProcess(); }
    void cleanupTestCase() { StoredProfile::finishProcess(); }

    void init()
    {
        m_stored = std::make_unique<StoredProfile>();
        QVERIFY(m_stored->open());
        profile()->setDatabaseId(m_stored->profileRow());
        // Whole recordings: no piece cut at noon to tell apart.
        profile()->session->setSplitNonCPAPSessions(false);
    }
    void cleanup()
    {
        if (DatabaseManager::instance().isInTransaction())
            DatabaseManager::instance().rollback();
        m_stored.reset();
    }

    void readingMeetsUnnoted_data()
    {
        QTest::addColumn<qint64>("shift");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("read");
        QTest::addColumn<bool>("leftOut");
        QTest::addColumn<bool>("replaced");

        const auto row = [](const char *name, qint64 shift, Recorded stored, Recorded read, bool replaced,
                            bool leftOut = false) {
            QTest::newRow(name) << shift << int(stored) << int(read) << leftOut << replaced;
        };
        // A run in another zone: the same recording hours off.
        row("same, an hour off", kHour, Recorded::Samples, Recorded::Samples, true);
        row("same, 10 h 30 off", -(10 * kHour + 30 * kMinute), Recorded::Samples, Recorded::Samples, true);
        row("same, 15 min off", 15 * kMinute, Recorded::Samples, Recorded::Samples, true);
        row("same, left out", 9 * kHour, Recorded::Samples, Recorded::Samples, true, true);
        row("same figures, 2 h off", 2 * kHour, Recorded::Figures, Recorded::Figures, true);
        // Another recording as long: both kept, at every shift.
        row("other, 15 min off", 15 * kMinute, Recorded::Samples, Recorded::OtherSamples, false);
        row("other, 2 h off", 2 * kHour, Recorded::Samples, Recorded::OtherSamples, false);
        row("other, 16 h off", -16 * kHour, Recorded::Samples, Recorded::OtherSamples, false);
        row("other, 25 h off", 25 * kHour, Recorded::Samples, Recorded::OtherSamples, false);
        row("other figures, 2 h off", 2 * kHour, Recorded::Figures, Recorded::OtherFigures, false);
        row("longer, an hour off", kHour, Recorded::Samples, Recorded::Longer, false);
        // The same samples where no zone puts them: another night's.
        row("same, a day off", 24 * kHour, Recorded::Samples, Recorded::Samples, false);
        row("same, 27 h off", 27 * kHour, Recorded::Samples, Recorded::Samples, false);
        row("same, 10 min off", 10 * kMinute, Recorded::Samples, Recorded::Samples, false);
    }

    // The profile holds one session without notes; a run stores a reading shift from it.
    void readingMeetsUnnoted()
    {
        QFETCH(qint64, shift);
        QFETCH(int, stored);
        QFETCH(int, read);
        QFETCH(bool, leftOut);
        QFETCH(bool, replaced);
        const qint64 first = T0;

        {
            ProfileImportContext context(profile());
            Machine *machine = context.CreateMachineFromInfo(oximeterInfo());
            QVERIFY(machine);
            QVERIFY(DatabaseManager::instance().transaction());
            QVERIFY(context.AddSession(recording(machine, first, Recorded(stored))));
            QVERIFY(context.FinalizeImport());
            QVERIFY(DatabaseManager::instance().commit());
            context.SettlePurgedSessions(true);
        }
        Machine *machine = profile()->lookupMachine(QStringLiteral("2345"), QStringLiteral("Viatom"));
        QVERIFY(machine);
        QCOMPARE(machine->sessionList().size(), 1);
        if (leftOut)
            machine->sessionList().begin().value()->setEnabled(false);

        const qint64 at = first - shift;
        ProfileImportContext context(profile());
        QVERIFY(context.CreateMachineFromInfo(oximeterInfo()) == machine);
        QVERIFY(DatabaseManager::instance().transaction());
        QVERIFY(context.AddSession(recording(machine, at, Recorded(read))));
        QVERIFY(context.FinalizeImport());
        QVERIFY(DatabaseManager::instance().commit());
        context.SettlePurgedSessions(true);

        const QHash<SessionID, Session *> &sessions = machine->sessionList();
        const int expected = replaced ? 1 : 2;
        QCOMPARE(int(sessions.size()), expected);
        QCOMPARE(recordedrows::rowCount(m_stored->db(), QStringLiteral("sessions")), expected);
        Session *reading = machine->SessionExists(SessionID(at / 1000));
        QVERIFY(reading);
        QVERIFY(reading->databaseId() != 0);
        QCOMPARE(bool(machine->SessionExists(SessionID(first / 1000))), !replaced);
        if (replaced)
            QCOMPARE(reading->enabled(true), !leftOut);
        else
            QVERIFY(reading->enabled(true));
    }
};

QUILM_TEST_GUILESS_MAIN(TestStoredElsewhere)
#include "tst_storedElsewhere.moc"
