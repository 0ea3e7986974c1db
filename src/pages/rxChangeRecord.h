#pragma once

#include "DormLib/schema/channel.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QString>
#include <QtGlobal>

class Day;
class Machine;
class QDataStream;

// One period of unchanged CPAP settings, as kept in the settings-change cache file.
struct RXChangeRecord
{
    QDate first;
    QDate last;
    qint32 days = 0;
    // Counts are kept as the days give them: a summary-only day's count is its index times its
    // hours, rarely a whole number.
    QHash<ChannelID, double> eventCounts;
    QHash<ChannelID, double> eventSums;
    // CPAP hours of the days that hold each channel's count, the divisor of its rate. A channel no
    // day holds (summaries that do not report it) has no entry in these three.
    QHash<ChannelID, double> eventHours;
    double ahiEvents = 0;
    double rdiEvents = 0;
    double hours = 0;
    Machine *machine = nullptr; // not owned; null when the stored machine is unknown
    QString relief;
    QString mode;
    QString pressure;
    QMap<QDate, Day *> dates; // days are not owned
    // What each counted date held when it was counted, so that a later change is noticed.
    QHash<QDate, quint64> fingerprints;
};

// The cache file's format version: 1 adds the per-date fingerprints to each record, 2 keeps the
// event counts as fractions, 3 counts a channel only over the days that hold it, with its hours.
// A file of another version is counted afresh.
constexpr qint16 kRXChangesVersion = 3;

QDataStream &operator<<(QDataStream &out, const RXChangeRecord &record);
QDataStream &operator>>(QDataStream &in, RXChangeRecord &record);

// Events per hour of the period (RDI events when the profile calculates RDI); 0 without hours.
double rxChangeRate(const RXChangeRecord &record);
// Ascending by events per hour.
bool rxChangeAhiLess(const RXChangeRecord *a, const RXChangeRecord *b);

// Identifies a day's enabled CPAP sessions and their times; 0 for no day.
quint64 dayFingerprint(const Day *day);
