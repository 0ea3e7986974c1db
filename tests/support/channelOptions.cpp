#include "support/channelOptions.h"

#include "DormLib/schema/channel.h"

#include <QStringList>

#include <algorithm>

QString optionsText(const schema::Channel &chan)
{
    QList<int> keys = chan.options().keys();
    std::sort(keys.begin(), keys.end());
    QStringList parts;
    for (int key : keys)
        parts.append(QStringLiteral("%1=%2").arg(key).arg(chan.option(key)));
    return parts.join(QLatin1Char(';'));
}
