#include "graphs/gYAxisTime.h"

#include "DormLib/common/formatting.h"

gYAxisTime::gYAxisTime(bool twelveHour, QColor color)
    : gYAxis(color)
    , m_twelveHour(twelveHour)
{
}

gYAxisTime::~gYAxisTime() = default;

Layer *gYAxisTime::Clone()
{
    auto *copy = new gYAxisTime(m_twelveHour, textColor());
    cloneAxisInto(copy);
    return copy;
}

QString gYAxisTime::Format(float value, int decimals)
{
    const qint64 total = secondsOfHours(value);
    const int h = int(total / 3600 % 24);
    const int minutes = int(total / 60 % 60);
    int hour;
    const char *suffix = "";
    if (m_twelveHour) {
        hour = h % 12 == 0 ? 12 : h % 12;
        suffix = h < 12 ? "pm" : "am";
    } else {
        hour = h < 12 ? h + 12 : h - 12;
    }
    if (decimals < 3)
        return QString::asprintf("%i:%02i%s", hour, minutes, suffix);
    const int seconds = int(total % 60);
    return QString::asprintf("%02i:%02i:%02i%s", hour, minutes, seconds, suffix);
}
