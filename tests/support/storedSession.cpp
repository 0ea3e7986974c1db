#include "support/storedSession.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include "support/recordedRows.h"

namespace {

QString triggerName(const QString &table)
{
    return QStringLiteral("refuse_") + table;
}

template <typename T>
QString differs(const char *field, const T &expected, const T &actual)
{
    if (expected == actual)
        return QString();
    return QStringLiteral("%1 differs").arg(QLatin1String(field));
}

} // namespace

StoredSessionFixture::StoredSessionFixture()
{
    // Channel types and ids decide how settings and events are stored; both calls run once.
    initializeStrings();
    schema::init();
    profile = std::make_unique<Profile>(QStringLiteral("tester"));
    p_profile = profile.get();
    machine = new Machine(profile.get(), 0x5e55);
    machine->m_info.type = MT_CPAP;
    machine->m_info.loadername = QStringLiteral("TestLoader");
    machine->m_info.serial = QStringLiteral("SN7");
    profile->AddMachine(machine);
}

StoredSessionFixture::~StoredSessionFixture()
{
    p_profile = nullptr;
}

bool StoredSessionFixture::open()
{
    if (!db.open())
        return false;
    profileRowId = recordedrows::addProfile(db, QStringLiteral("tester"));
    machineRowId = profileRowId > 0 ? recordedrows::addMachine(db, profileRowId, 7) : -1;
    if (machineRowId <= 0)
        return false;
    profile->setDatabaseId(profileRowId);
    machine->m_databaseId = machineRowId;
    return true;
}

std::unique_ptr<Session> StoredSessionFixture::session(SessionID id, qint64 first, qint64 minutes) const
{
    auto session = std::make_unique<Session>(machine, id);
    session->s_first = first;
    session->s_last = first + minutes * 60 * 1000;
    return session;
}

int StoredSessionFixture::rows(const QString &table) const
{
    return recordedrows::rowCount(db, table);
}

bool StoredSessionFixture::refuseInserts(const QString &table, const QString &condition)
{
    const QString when = condition.isEmpty() ? QString() : QStringLiteral(" WHEN ") + condition;
    return db.exec(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE INSERT ON %2%3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                       .arg(triggerName(table), table, when));
}

bool StoredSessionFixture::allowInserts(const QString &table)
{
    return db.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.") + triggerName(table));
}

QString eventListDifference(const EventList &expected, const EventList &actual)
{
    const QStringList differences = {
        differs("type", expected.type(), actual.type()),
        differs("count", expected.count(), actual.count()),
        differs("first", expected.first(), actual.first()),
        differs("last", expected.last(), actual.last()),
        differs("rate", expected.rate(), actual.rate()),
        differs("gain", expected.gain(), actual.gain()),
        differs("offset", expected.offset(), actual.offset()),
        differs("min", expected.min(), actual.min()),
        differs("max", expected.max(), actual.max()),
        differs("dimension", expected.dimension(), actual.dimension()),
        differs("second field", expected.hasSecondField(), actual.hasSecondField()),
        differs("min2", expected.hasSecondField() ? expected.min2() : 0.0F, actual.hasSecondField() ? actual.min2() : 0.0F),
        differs("max2", expected.hasSecondField() ? expected.max2() : 0.0F, actual.hasSecondField() ? actual.max2() : 0.0F),
        differs("values", expected.rawData(), actual.rawData()),
        differs("second values", expected.rawData2(), actual.rawData2()),
        differs("times", expected.rawTimes(), actual.rawTimes()),
    };
    for (const QString &difference : differences) {
        if (!difference.isEmpty())
            return difference;
    }
    return QString();
}
