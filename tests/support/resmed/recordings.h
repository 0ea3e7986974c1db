#pragma once

#include "support/resmed/resmedCard.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

class QTimeZone;

// A card described by its recordings, each at a time on the device's clock, which has no zone.
namespace resmedcard {

struct Recording
{
    QDate date;
    QTime time; // on the device's clock
    int minutes;
    bool datalog = true; // false: a period STR.edf alone gives
};

// "yyyyMMdd_HHmmss", as the recording's files are named.
QString stamp(const Recording &r);
// The same time on the zone's clock, as the Daily page shows a session's start: the device's, but
// for a time after a change of offset on its night, which lies as far after the night's noon (at
// that noon's offset) as the device counted.
QString shownStamp(const Recording &r, const QTimeZone &zone);

// Writes a card of the recordings, each with the events given, as the device writes it: one
// clock, no zone, whatever zone the test runs in. Without an oximeter its SAD files hold -1.
bool writeRecordings(const QString &root, const QList<Recording> &recordings, const QList<Event> &events,
                     bool oximeter = true);

} // namespace resmedcard
