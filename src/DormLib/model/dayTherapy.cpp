// Day: the therapy texts (mode, pressures, pressure relief) and reference-line values.
#include "DormLib/model/day.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/import/cpapLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QObject>

#include <cfloat>
#include <cmath>

QString formatPressure(float value)
{
    if (std::fabs(value) == FLT_MAX)
        return QObject::tr("n/a");
    return QStringLiteral("%1").arg(double(value), 0, 'f', 1);
}

int Day::cpapMode() const
{
    return roundedSetting(ch::PAPMode);
}

QString Day::getPressureSettings() const
{
    if (!machine(MT_CPAP)) {
        qCritical() << "getPressureSettings called with no CPAP machine record";
        return QString();
    }
    const QString unit = schema::channelList[ch::Pressure].units();
    const auto min = [this](ChannelID code) { return formatPressure(settingsMin(code)); };
    const auto max = [this](ChannelID code) { return formatPressure(settingsMax(code)); };

    switch (largestMode()) {
    case 1:
        return QObject::tr("Fixed %1 (%2)").arg(min(ch::Pressure), unit);
    case 2:
        return QObject::tr("Min %1 Max %2 (%3)").arg(min(ch::PressureMin), max(ch::PressureMax), unit);
    case 3:
        return QObject::tr("EPAP %1 IPAP %2 (%3)").arg(min(ch::EPAP), max(ch::IPAP), unit);
    case 4:
        return QObject::tr("PS %1 over %2-%3 (%4)").arg(max(ch::PS), min(ch::EPAPLo), max(ch::IPAPHi), unit);
    case 5:
    case 7:
        return QObject::tr("Min EPAP %1 Max IPAP %2 PS %3-%4 (%5)")
            .arg(min(ch::EPAPLo), max(ch::IPAPHi), min(ch::PSMin), max(ch::PSMax), unit);
    case 8:
        if (settingExists(ch::EPAPHi))
            return QObject::tr("EPAP %1-%2 PS %3-%4 (%5)")
                .arg(min(ch::EPAPLo), max(ch::EPAPHi), min(ch::PSMin), max(ch::PSMax), unit);
        Q_FALLTHROUGH();
    case 6:
        return QObject::tr("EPAP %1 PS %2-%3 (%4)").arg(min(ch::EPAP), min(ch::PSMin), max(ch::PSMax), unit);
    case 9:
        return QObject::tr("Min EEPAP %1 Max EEPAP %2 PDIFF %3-%4 (%5)")
            .arg(min(ch::EEPAPLo), max(ch::EEPAPHi), min(ch::PSMin), max(ch::PSMax), unit);
    default:
        return txtUnknown;
    }
}

QString Day::getPressureRelief() const
{
    QString failure;
    const CPAPLoader *loader = cpapLoader(failure);
    if (!loader)
        return failure;

    const ChannelID levelCode = loader->pressureReliefLevelChannel();
    const ChannelID modeCode = loader->pressureReliefModeChannel();
    const QString label = loader->pressureReliefLabel();
    const bool hasLevel = levelCode != NoChannel && settingExists(levelCode);
    const bool hasMode = modeCode != NoChannel && settingExists(modeCode);
    const int level = hasLevel ? roundedSetting(levelCode) : 0;

    // The level's option text, else its number and unit; fromDigits tells which.
    bool fromDigits = false;
    const auto levelText = [&]() {
        const schema::Channel &channel = schema::channelList[levelCode];
        QString text = channel.option(level);
        fromDigits = text.isEmpty();
        if (fromDigits)
            text = QStringLiteral("%1 %2").arg(level).arg(channel.units());
        return text;
    };

    if (loader->reliefFollowsLevel()) {
        if (!hasLevel || level == -1)
            return txtNone;
        if (!hasMode)
            return label;
        QString text = levelText();
        if (fromDigits && settingsMin(levelCode) != settingsMax(levelCode))
            text = QObject::tr("varies");
        return label + QStringLiteral(" %1").arg(text);
    }

    if (hasMode) {
        QString text = QStringLiteral("%1%2").arg(label, schema::channelList[modeCode].option(roundedSetting(modeCode)));
        if (hasLevel && level >= 0)
            text += QStringLiteral(" %1").arg(levelText());
        return text;
    }
    if (!hasLevel)
        return txtNone;
    return level >= 0 ? label + QStringLiteral(" %1").arg(levelText()) : label;
}

float Day::calcValue(ChannelID code, schema::ChannelCalcType type) const
{
    switch (type) {
    case schema::CalcMin:
        return Min(code);
    case schema::CalcMiddle:
        return calcMiddle(code);
    case schema::CalcPercentile:
        return calcPercentile(code);
    case schema::CalcMax:
        return calcMax(code);
    case schema::CalcUpperThreshold:
        return schema::channelList[code].upperThreshold();
    case schema::CalcLowerThreshold:
        return schema::channelList[code].lowerThreshold();
    default:
        return 0;
    }
}
