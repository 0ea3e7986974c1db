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
