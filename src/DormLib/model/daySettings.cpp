// Day: the device settings of the counting sessions combined into one figure per day.
#include "DormLib/model/day.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/import/cpapLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QObject>

#include <cfloat>
#include <cmath>

float Day::settingsTotal(ChannelID code, int &holders) const
{
    float total = 0;
    holders = 0;
    for (const Session *s : m_sessions) {
        if (!counts(s))
            continue;
        const auto it = s->s_settings.constFind(code);
        if (it == s->s_settings.constEnd())
            continue;
        total = float(total + it.value().toDouble());
        ++holders;
    }
    return total;
}

float Day::settingsSum(ChannelID code) const
{
    int holders = 0;
    return settingsTotal(code, holders);
}

float Day::settingsExtreme(ChannelID code, bool largest) const
{
    const float none = largest ? -FLT_MAX : FLT_MAX;
    float result = none;
    for (const Session *s : m_sessions) {
        if (!counts(s) || s->s_machineType == MT_JOURNAL)
            continue;
        const float v = s->s_settings.value(code, QVariant(none)).toFloat();
        if (largest ? v > result : v < result)
            result = v;
    }
    return result;
}

float Day::settingsMax(ChannelID code) const
{
    return settingsExtreme(code, true);
}

float Day::settingsMin(ChannelID code) const
{
    return settingsExtreme(code, false);
}

float Day::settingsAvg(ChannelID code) const
{
    int holders = 0;
    const float total = settingsTotal(code, holders);
    return holders > 0 ? total / float(holders) : total;
}

float Day::settingsWavg(ChannelID code) const
{
    double weighted = 0;
    double hoursTotal = 0;
    for (const Session *s : m_sessions) {
        if (!counts(s))
            continue;
        const auto it = s->s_settings.constFind(code);
        if (it == s->s_settings.constEnd())
            continue;
        if (code == ch::PAPMode && s->s_machineType != MT_CPAP) {
            qWarning() << s->s_session << "non-CPAP session with CPAP mode setting";
            continue;
        }
        // Mask-on time weighs: a session whose slices are all mask-off adds nothing.
        const double h = s->hours();
        weighted += it.value().toDouble() * h;
        hoursTotal += h;
    }
    return hoursTotal != 0 ? float(weighted / hoursTotal) : 0.0F;
}

bool Day::settingExists(ChannelID code) const
{
    for (const Session *s : m_sessions) {
        if (counts(s) && s->s_settings.contains(code))
            return true;
    }
    return false;
}

int Day::largestMode() const
{
    // Only whole modes 1 to 9 mean anything; the no-value marker must not reach the int conversion.
    const float mode = settingsMax(ch::PAPMode);
    return mode > -1.0F && mode < 100.0F ? int(mode) : -1;
}

ChannelID Day::getPressureChannel() const
{
    const int mode = largestMode();
    const QList<ChannelID> candidates = mode >= 3 && mode <= 9
        ? QList<ChannelID>{ch::IPAP, ch::IPAPSet, ch::Pressure, ch::PressureSet}
        : QList<ChannelID>{ch::Pressure, ch::PressureSet, ch::IPAP, ch::IPAPSet};
    for (ChannelID code : candidates) {
        if (channelHasData(code))
            return code;
    }
    qDebug() << "No pressure channel for " << cpapModeText();
    return NoChannel;
}

int Day::roundedSetting(ChannelID code) const
{
    return int(std::lround(settingsWavg(code)));
}

const CPAPLoader *Day::cpapLoader(QString &failure) const
{
    const Machine *cpap = machine(MT_CPAP);
    if (!cpap) {
        failure = txtTitleError;
        return nullptr;
    }
    const CPAPLoader *loader = qobject_cast<const CPAPLoader *>(cpap->m_loader);
    if (!loader)
        failure = QObject::tr("ERROR:NOT AVAILABLE");
    return loader;
}

QString Day::cpapModeText() const
{
    QString failure;
    const CPAPLoader *loader = cpapLoader(failure);
    if (!loader)
        return failure;
    const ChannelID modeCode = loader->modeChannel();
    return schema::channelList[modeCode].option(roundedSetting(modeCode));
}
