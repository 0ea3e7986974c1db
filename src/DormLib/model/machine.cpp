#include "DormLib/model/machine.h"

#include "DormLib/model/day.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"

#include <QPixmap>

QString toHex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

bool applyInfoToRecord(MachineRecord &, const MachineInfo &, MachineID) { return false; }

Machine::Machine(Profile *profile, MachineID id) : m_id(id), m_profile(profile) {}
Machine::~Machine() = default;
void Machine::setInfo(const MachineInfo &info) { m_info = info; }
void Machine::setLoaderName(const QString &name) { m_info.loadername = name; }
QString Machine::hexID() const { return toHex8(m_id); }
qint64 Machine::profileDatabaseId() const { return m_profile ? m_profile->databaseId() : 0; }
QString Machine::getPixmapPath() const { return QString(); }
QPixmap &Machine::getPixmap()
{
    static QPixmap *none = new QPixmap();
    return *none;
}
Session *Machine::SessionExists(SessionID id) const { return m_sessions.value(id, nullptr); }
bool Machine::AddSession(Session *, bool, bool) { return false; }
bool Machine::unlinkSession(Session *) { return false; }
bool Machine::unlinkDay(Day *) { return false; }
QDate Machine::pickDate(qint64) const { return QDate(); }
bool Machine::hasModifiedSessions() const { return false; }
void Machine::registerSessionChannels(Session *) {}
void Machine::registerChannelsWithData(Session *) {}
QList<ChannelID> Machine::availableChannels(quint32) const { return {}; }
void Machine::availableChannels(QList<ChannelID> &, quint32) const {}
bool Machine::hasChannel(ChannelID) const { return false; }
bool Machine::hasObstructiveOrCentralHypopnea() const { return false; }
QString Machine::getDataPath() { return QString(); }
QString Machine::getEventsPath() { return QString(); }
QString Machine::getSummariesPath() { return QString(); }
QString Machine::getBackupPath() { return QString(); }
qint64 Machine::diskSpaceSummaries() { return 0; }
qint64 Machine::diskSpaceEvents() { return 0; }
qint64 Machine::diskSpaceBackups() { return 0; }
qint64 Machine::dirSize(const QString &) { return 0; }
bool Machine::Purge(int) { return false; }
