#include "DormLib/model/day.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"

#include <QString>

namespace {

int prefCalcMiddle()
{
    return p_profile ? p_profile->general->prefCalcMiddle() : GeneralProfileSettings::kDefaultPrefCalcMiddle;
}

int prefCalcMax()
{
    return p_profile ? p_profile->general->prefCalcMax() : GeneralProfileSettings::kDefaultPrefCalcMax;
}

double prefCalcPercentile()
{
    return p_profile ? p_profile->general->prefCalcPercentile()
                     : GeneralProfileSettings::kDefaultPrefCalcPercentile;
}

} // namespace

QString calcMiddleLabel(ChannelID code)
{
    const int middle = prefCalcMiddle();
    const QString &word = middle == 0 ? txtMedian : (middle == 1 ? txtWAvg : txtAvg);
    return QStringLiteral("%1 %2").arg(word, schema::channelList[code].label());
}

QString calcMaxLabel(ChannelID code)
{
    const QString word = prefCalcMax() != 0 ? QStringLiteral("99.5%") : txtMax;
    return QStringLiteral("%1 %2").arg(word, schema::channelList[code].label());
}

QString calcPercentileLabel(ChannelID code)
{
    return QStringLiteral("%1% %2").arg(prefCalcPercentile(), 0, 'f', 0).arg(schema::channelList[code].label());
}

// First stubs; filled in as the session and machine classes land.
Day::Day() = default;
Day::~Day() = default;

qint64 Day::coveredTime(MachineType type, bool allTypes) const
{
    Q_UNUSED(type);
    Q_UNUSED(allTypes);
    return 0;
}

float Day::perCPAPHour(float events)
{
    Q_UNUSED(events);
    return 0;
}

QString formatPressure(float value)
{
    Q_UNUSED(value);
    return QString();
}

void Day::addSession(Session *s)
{
    Q_UNUSED(s);
    return;
}

bool Day::removeSession(Session *s)
{
    Q_UNUSED(s);
    return false;
}

bool Day::addMachine(Machine *m)
{
    Q_UNUSED(m);
    return false;
}

Machine * Day::machine(MachineType type) const
{
    Q_UNUSED(type);
    return nullptr;
}

void Day::invalidate()
{
    return;
}

Session * Day::find(SessionID sessid, MachineType type) const
{
    Q_UNUSED(sessid);
    Q_UNUSED(type);
    return nullptr;
}

Session * Day::find(SessionID sessid) const
{
    Q_UNUSED(sessid);
    return nullptr;
}

QList<Session *> Day::getSessions(MachineType type, bool includeDisabled) const
{
    Q_UNUSED(type);
    Q_UNUSED(includeDisabled);
    return {};
}

Session * Day::firstSession(MachineType type) const
{
    Q_UNUSED(type);
    return nullptr;
}

bool Day::hasEnabledSessions() const
{
    return false;
}

bool Day::hasEnabledSessionsOf(MachineType type) const
{
    Q_UNUSED(type);
    return false;
}

bool Day::hasSessionsOf(MachineType type) const
{
    Q_UNUSED(type);
    return false;
}

bool Day::hasMachine(Machine *m) const
{
    Q_UNUSED(m);
    return false;
}

qint64 Day::first() const
{
    return 0;
}

qint64 Day::last() const
{
    return 0;
}

qint64 Day::firstOfType(MachineType type) const
{
    Q_UNUSED(type);
    return 0;
}

qint64 Day::lastOfType(MachineType type) const
{
    Q_UNUSED(type);
    return 0;
}

void Day::openSummary()
{
    return;
}

void Day::openEvents()
{
    return;
}

void Day::closeEvents()
{
    return;
}

bool Day::eventsLoaded() const
{
    return false;
}

bool Day::hasEvents() const
{
    return false;
}

bool Day::summaryOnly(Machine *m) const
{
    Q_UNUSED(m);
    return false;
}

bool Day::noSettings(Machine *m) const
{
    Q_UNUSED(m);
    return false;
}

QList<ChannelID> Day::getSortedMachineChannels(quint32 chanType) const
{
    Q_UNUSED(chanType);
    return {};
}

QList<ChannelID> Day::getSortedMachineChannelsOfType(MachineType type, quint32 chanType) const
{
    Q_UNUSED(type);
    Q_UNUSED(chanType);
    return {};
}

void Day::updateCPAPCache()
{
    return;
}

float Day::count(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::sum(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::avg(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::wavg(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::Min(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::Max(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::physMin(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::physMax(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::percentile(ChannelID code, float p) const
{
    Q_UNUSED(code);
    Q_UNUSED(p);
    return 0;
}

float Day::calcMiddle(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::calcMax(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::calcPercentile(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

qint64 Day::totalTime() const
{
    return 0;
}

qint64 Day::totalTimeOfType(MachineType type) const
{
    Q_UNUSED(type);
    return 0;
}

float Day::hours()
{
    return 0;
}

float Day::hours(MachineType type)
{
    Q_UNUSED(type);
    return 0;
}

float Day::sph(ChannelID code)
{
    Q_UNUSED(code);
    return 0;
}

float Day::cph(ChannelID code)
{
    Q_UNUSED(code);
    return 0;
}

float Day::obstructiveIndex()
{
    return 0;
}

float Day::centralIndex()
{
    return 0;
}

float Day::apneaHypopneaIndex()
{
    return 0;
}

float Day::disturbanceIndex()
{
    return 0;
}

float Day::eventsPerCPAPHour(ChannelID code)
{
    Q_UNUSED(code);
    return 0;
}

float Day::percentOfCPAPTime(ChannelID code)
{
    Q_UNUSED(code);
    return 0;
}

float Day::timeAboveThreshold(ChannelID code, float threshold) const
{
    Q_UNUSED(code);
    Q_UNUSED(threshold);
    return 0;
}

float Day::timeBelowThreshold(ChannelID code, float threshold) const
{
    Q_UNUSED(code);
    Q_UNUSED(threshold);
    return 0;
}

qint64 Day::channelFirst(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

qint64 Day::channelLast(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::valueAt(ChannelID code, qint64 time, bool square) const
{
    Q_UNUSED(code);
    Q_UNUSED(time);
    Q_UNUSED(square);
    return 0;
}

float Day::rangeCount(ChannelID code, qint64 start, qint64 end) const
{
    Q_UNUSED(code);
    Q_UNUSED(start);
    Q_UNUSED(end);
    return 0;
}

float Day::rangeSum(ChannelID code, qint64 start, qint64 end) const
{
    Q_UNUSED(code);
    Q_UNUSED(start);
    Q_UNUSED(end);
    return 0;
}

float Day::rangeAvg(ChannelID code, qint64 start, qint64 end) const
{
    Q_UNUSED(code);
    Q_UNUSED(start);
    Q_UNUSED(end);
    return 0;
}

float Day::rangeWavg(ChannelID code, qint64 start, qint64 end) const
{
    Q_UNUSED(code);
    Q_UNUSED(start);
    Q_UNUSED(end);
    return 0;
}

float Day::rangePercentile(ChannelID code, qint64 start, qint64 end, float p) const
{
    Q_UNUSED(code);
    Q_UNUSED(start);
    Q_UNUSED(end);
    Q_UNUSED(p);
    return 0;
}

float Day::countInsideSpans(ChannelID spanCode, ChannelID code) const
{
    Q_UNUSED(spanCode);
    Q_UNUSED(code);
    return 0;
}

bool Day::hasData(ChannelID code, SummaryType type) const
{
    Q_UNUSED(code);
    Q_UNUSED(type);
    return false;
}

bool Day::channelHasData(ChannelID code) const
{
    Q_UNUSED(code);
    return false;
}

bool Day::channelExists(ChannelID code) const
{
    Q_UNUSED(code);
    return false;
}

float Day::settingsSum(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::settingsMax(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::settingsMin(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::settingsAvg(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

float Day::settingsWavg(ChannelID code) const
{
    Q_UNUSED(code);
    return 0;
}

bool Day::settingExists(ChannelID code) const
{
    Q_UNUSED(code);
    return false;
}

ChannelID Day::getPressureChannel() const
{
    return 0;
}

QString Day::cpapModeText() const
{
    return QString();
}

int Day::cpapMode() const
{
    return 0;
}

QString Day::getPressureRelief() const
{
    return QString();
}

QString Day::getPressureSettings() const
{
    return QString();
}

float Day::calcValue(ChannelID code, schema::ChannelCalcType type) const
{
    Q_UNUSED(code);
    Q_UNUSED(type);
    return 0;
}

void Day::removeMachine(Machine *m)
{
    Q_UNUSED(m);
    return;
}
