#pragma once

#include "support/resmed/resmedCard.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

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

// Writes a card of the recordings, each with the events given; its clock is read in
// EDFInfo::timeZone, as the importer reads it.
bool writeRecordings(const QString &root, const QList<Recording> &recordings, const QList<Event> &events);

} // namespace resmedcard
