// Sessions stored without notes of what they were read from (an earlier build's, a package without
// the notes) meet a reading in the store: it takes the place of the one it is the same recording
// of, and of no other.

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/importedFiles.h"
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
#include "support/testZone.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

MachineInfo oximeterInfo()
{
    return MachineInfo(MT_OXIMETER, 0, QStringLiteral("Viatom"), QStringLiteral("Viatom"), QStringLiteral("O2Ring"),
                       QString(), QStringLiteral("2345"), QString());
}

// What a device recorded: a recording of 30 minutes with its own samples, or figures alone; or
// what every night of a device may hold alike: its settings, figures of no events or of one value,
// a pressure that holds one value kept as events (beside flags, or oximetry only one side has).
enum class Recorded {
    Samples,
    OtherSamples,
    Figures,
    OtherFigures,
    Longer,
    Settings,
    SteadyFigures,
    EventPressure,
    SteadyPressure,
    SteadyPressureOximetry,
    SteadyPressureFlags,
    SteadyPressureOtherFlags
};

// Events every minute of the 30, their values from value(minute).
QList<TimedValue> minutely(qint64 first, const std::function<qint16(int)> &value)
{
    QList<TimedValue> events;
    for (int m = 0; m < 30; ++m)
        events.append({first + m * kMinute, value(m)});
    return events;
}

bool summaryOnly(Recorded what)
{
    return what == Recorded::Figures || what == Recorded::OtherFigures || what == Recorded::Settings
        || what == Recorded::SteadyFigures;
}

// The figures a device reported for a session of summaries alone.
void setFigures(Session *s, Recorded what)
{
    if (what == Recorded::Figures || what == Recorded::OtherFigures) {
        s->setMax(ch::Pulse, what == Recorded::Figures ? 71 : 72);
        s->setMin(ch::SPO2, 88);
        s->setMax(ch::SPO2, 97);
    } else if (what == Recorded::SteadyFigures) {
        s->setCount(ch::Obstructive, 0);
        s->setMin(ch::Pressure, 10);
        s->setMax(ch::Pressure, 10);
    }
}

Session *recording(Machine *machine, qint64 first, Recorded what)
{
    auto *s = new Session(machine, SessionID(first / 1000));
    const int minutes = what == Recorded::Longer ? 31 : 30;
    s->set_first(first);
    s->set_last(first + minutes * kMinute);
    s->settings()[ch::PAPMode] = what == Recorded::OtherFigures ? 2 : 1;
    if (summaryOnly(what)) {
        s->setSummaryOnly(true);
        setFigures(s, what);
        return s;
    }
    switch (what) {
    case Recorded::EventPressure:
        addEvents(*s, ch::Pressure, minutely(first, [](int m) { return qint16(80 + m % 7); }), 0.1F);
        break;
    case Recorded::SteadyPressure:
    case Recorded::SteadyPressureOximetry:
    case Recorded::SteadyPressureFlags:
    case Recorded::SteadyPressureOtherFlags:
        addEvents(*s, ch::Pressure, minutely(first, [](int) { return qint16(100); }), 0.1F);
        addEvents(*s, ch::LeakTotal, minutely(first, [](int) { return qint16(20); }));
        if (what == Recorded::SteadyPressureOximetry)
            addEvents(*s, ch::SPO2, minutely(first, [](int m) { return qint16(92 + m % 5); }));
        if (what == Recorded::SteadyPressureFlags || what == Recorded::SteadyPressureOtherFlags) {
            const qint64 at = what == Recorded::SteadyPressureFlags ? 5 * kMinute : 6 * kMinute;
            addFlagEvents(*s, ch::Obstructive, {{first + at, 10}, {first + at + 12 * kMinute, 12}});
        }
        break;
    default:
        break;
    }
    if (what != Recorded::Samples && what != Recorded::OtherSamples && what != Recorded::Longer) {
        s->setChanged(true);
        s->setEventsLoaded(true);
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

    // The profile's machine with one session stored (no notes are kept here of what it was read
    // from); null when that failed.
    Machine *storedOne(qint64 first, Recorded what)
    {
        ProfileImportContext context(profile());
        Machine *machine = context.CreateMachineFromInfo(oximeterInfo());
        if (!machine || !DatabaseManager::instance().transaction() || !context.AddSession(recording(machine, first, what))
            || !context.FinalizeImport() || !DatabaseManager::instance().commit())
            return nullptr;
        context.SettlePurgedSessions(true);
        return machine;
    }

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

    void unitOfAbuttingSessions_data()
    {
        QTest::addColumn<QTime>("split");
        QTest::addColumn<QDateTime>("cut");
        QTest::addColumn<int>("unit");
        const QDate day(2025, 1, 15);
        const QTime noon(12, 0);
        QTest::newRow("abut at another second") << noon << QDateTime(day, QTime(14, 7, 31), QTimeZone::utc()) << 1;
        QTest::newRow("abut a second before noon")
            << noon << QDateTime(day, QTime(11, 59, 59), QTimeZone("Europe/Berlin")) << 1;
        QTest::newRow("cut at noon here") << noon << QDateTime(day, noon, QTimeZone("Europe/Berlin")) << 2;
        QTest::newRow("cut at noon in Kolkata") << noon << QDateTime(day, noon, QTimeZone("Asia/Kolkata")) << 2;
        QTest::newRow("cut at 14:20 in New York")
            << QTime(14, 20) << QDateTime(day, QTime(14, 20), QTimeZone("America/New_York")) << 2;
        QTest::newRow("abut at noon, the split at 14:20")
            << QTime(14, 20) << QDateTime(day, noon, QTimeZone("Europe/Berlin")) << 1;
    }

    // Two recordings that abut are one unit only where the day split could have cut them, in the
    // zone the run is in or another.
    void unitOfAbuttingSessions()
    {
        QFETCH(QTime, split);
        QFETCH(QDateTime, cut);
        QFETCH(int, unit);
        TestZone berlin("Europe/Berlin");
        profile()->session->setDaySplitTime(split);
        ProfileImportContext context(profile());
        Machine *machine = context.CreateMachineFromInfo(oximeterInfo());
        QVERIFY(machine);
        const qint64 at = cut.toMSecsSinceEpoch();
        Session *before = recording(machine, at - 30 * kMinute, Recorded::Samples);
        Session *after = recording(machine, at, Recorded::OtherSamples);
        QVERIFY(machine->AddSession(before, true));
        QVERIFY(machine->AddSession(after, true));
        const QList<Session *> sessions = unitSessions(machine, before->session());
        QCOMPARE(sessions.size(), unit);
        QCOMPARE(sessions.constLast(), unit == 2 ? after : before);
        QCOMPARE(unitSessions(machine, after->session()).size(), 1);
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
        // Varying values kept as events, and steady ones beside flags at several times, tell.
        row("same event pressure, 2 h off", 2 * kHour, Recorded::EventPressure, Recorded::EventPressure, true);
        row("steady pressure, same flags, 2 h off", 2 * kHour, Recorded::SteadyPressureFlags,
            Recorded::SteadyPressureFlags, true);
        row("steady pressure, other flags, 2 h off", 2 * kHour, Recorded::SteadyPressureFlags,
            Recorded::SteadyPressureOtherFlags, false);
        // What every night may hold alike tells nothing: another recording, or one not told apart.
        row("settings alone, 2 h off", 2 * kHour, Recorded::Settings, Recorded::Settings, false);
        row("figures, settings alone read, 2 h off", 2 * kHour, Recorded::Figures, Recorded::Settings, false);
        row("steady figures, 2 h off", 2 * kHour, Recorded::SteadyFigures, Recorded::SteadyFigures, false);
        row("steady event pressure, 2 h off", 2 * kHour, Recorded::SteadyPressure, Recorded::SteadyPressure, false);
        row("steady event pressure, oximetry one side, 2 h off", 2 * kHour, Recorded::SteadyPressureOximetry,
            Recorded::SteadyPressure, false);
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

        QVERIFY(storedOne(first, Recorded(stored)));
        Machine *machine = profile()->lookupMachine(QStringLiteral("2345"), QStringLiteral("Viatom"));
        QVERIFY(machine);
        QCOMPARE(machine->sessionList().size(), 1);
        if (summaryOnly(Recorded(stored))) {
            // The context works summaries out from event lists alone: the figures are stored as a
            // loader hands them over.
            Session *held = machine->sessionList().begin().value();
            setFigures(held, Recorded(stored));
            QVERIFY(DatabaseManager::instance().transaction());
            QVERIFY(held->StoreToDatabase());
            QVERIFY(DatabaseManager::instance().commit());
        }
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

    // A reading the run stored before may abut the session stored without notes, where the day
    // split could have cut: it is no piece of it, and stays when the stored one's reading takes
    // its place.
    void readingAbutsUnnoted()
    {
        const qint64 first = QDateTime(QDate(2025, 1, 15), QTime(2, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        Machine *machine = storedOne(first, Recorded::Samples);
        QVERIFY(machine);

        ProfileImportContext context(profile());
        QVERIFY(context.CreateMachineFromInfo(oximeterInfo()) == machine);
        QVERIFY(DatabaseManager::instance().transaction());
        QVERIFY(context.AddSession(recording(machine, first + 30 * kMinute, Recorded::OtherSamples)));
        QVERIFY(context.AddSession(recording(machine, first - kHour, Recorded::Samples)));
        QVERIFY(context.FinalizeImport());
        QVERIFY(DatabaseManager::instance().commit());
        context.SettlePurgedSessions(true);

        QCOMPARE(int(machine->sessionList().size()), 2);
        QCOMPARE(recordedrows::rowCount(m_stored->db(), QStringLiteral("sessions")), 2);
        QVERIFY(!machine->SessionExists(SessionID(first / 1000)));
        QVERIFY(machine->SessionExists(SessionID((first + 30 * kMinute) / 1000)));
        QVERIFY(machine->SessionExists(SessionID((first - kHour) / 1000)));
    }
};

QUILM_TEST_GUILESS_MAIN(TestStoredElsewhere)
#include "tst_storedElsewhere.moc"
