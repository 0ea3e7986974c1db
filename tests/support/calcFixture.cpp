#include "support/calcFixture.h"

#include "DormLib/model/session.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/viewSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"

void CalcFixture::set(const QString &key, const QVariant &value)
{
    (*profile)[key] = value;
    profile->cpap->refreshCache();
    profile->session->refreshCache();
    profile->appearance->refreshCache();
    profile->general->refreshCache();
}

const EventList *firstList(const Session &session, ChannelID code)
{
    const QList<EventList *> lists = session.eventlist().value(code);
    return lists.isEmpty() ? nullptr : lists.first();
}

QList<float> valuesOf(const EventList *list)
{
    QList<float> values;
    for (quint32 i = 0; list && i < list->count(); ++i)
        values.append(list->data(i));
    return values;
}

QList<qint64> timesOf(const EventList *list, qint64 origin)
{
    QList<qint64> times;
    for (quint32 i = 0; list && i < list->count(); ++i)
        times.append(list->time(i) - origin);
    return times;
}
