#pragma once

#include "support/dayFixture.h"

#include "DormLib/schema/channel.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

class EventList;
class Session;

// The open profile, machines and day of DayFixture, with what the tests of the derived-channel
// calculations set and read: profile settings and the contents of the lists made.
class CalcFixture : public DayFixture
{
public:
    // Sets a key of the open profile's store and refreshes the groups' cached values, as a
    // database load does.
    void set(const QString &key, const QVariant &value);
};

// The channel's first list in the session, or null.
const EventList *firstList(const Session &session, ChannelID code);
// The list's values in channel units; empty for null.
QList<float> valuesOf(const EventList *list);
// The list's times minus origin; empty for null.
QList<qint64> timesOf(const EventList *list, qint64 origin);
