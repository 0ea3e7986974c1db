#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

// Writes Weinmann cards: WM_DATA.TDF (index, configuration copy, year block, week records with
// their per-minute streams, events and session tables, day records with their detail blocks)
// and WM_PARA.TPG.
namespace weinmanncard {

typedef QList<QPair<QString, QString>> Pairs;

// A 6-byte event record: type, time of day, duration in tenths of a second.
struct Event
{
    int type = 0;
    int hour = 0, minute = 0, second = 0;
    int tenths = 0;
};

// One session entry of a week record: start and duration in units of 2 seconds.
struct WeekSession
{
    QTime start;
    int duration = 0;
};

struct WeekRecord
{
    QDate date;
    QTime time;
    QList<WeekSession> sessions;
    int sessionCount = -1; // written instead of sessions.size() when not negative
    QByteArray pressure, epap, leak; // one byte per minute
    QList<Event> events;
};

struct DayRecord
{
    QDate date;
    QTime time;
    int delay = 0; // fifths of a second
    QByteArray flow, status, pressure, ventilation;
    QList<Event> events;
    int mode = 4;
    int minPressure = 4000, maxPressure = 12000; // thousandths
    int rise = 5;                                // tenths
    qint64 flowCount = -1, pressureCount = -1;   // written instead of the sizes when not negative
};

struct Card
{
    Pairs config;
    QDate lastDay = QDate(2024, 12, 31);
    qint32 therapyTime = 6000, humidifierTime = 3000;
    QByteArray slotsA = QByteArray(366, '\0'), slotsB = QByteArray(366, '\0');
    QList<WeekRecord> weeks;
    QList<DayRecord> days;
    bool para = true;
    // Index entries set (or removed, with a null value) after the layout is made.
    Pairs indexEdits;

    Card();
    QString value(const QString &key) const;
    void set(const QString &key, const QString &value);
};

// A description text of name/value pairs.
QByteArray descriptionText(const Pairs &pairs);
// A detailed night of seconds length: quiet breathing at a steady pressure (the byte, 0.1 units).
DayRecord detailedNight(const QDateTime &start, int seconds, int pressure = 100);
// A week record at time with one session per (start, minutes) pair, its streams filled.
WeekRecord weekRecord(const QDateTime &at, const QList<QPair<QTime, int>> &sessions, int pressure = 90);
// The bytes of WM_DATA.TDF.
QByteArray dataFile(const Card &card);
// The offsets and counts of the index of the card's WM_DATA.TDF.
QHash<QString, int> indexOf(const Card &card);
// An event record of type at a time of day, lasting tenths of a second.
Event deviceEvent(int type, const QTime &time, int tenths);
// Writes WM_DATA.TDF and, when asked, WM_PARA.TPG into folder.
bool write(const QString &folder, const Card &card);

} // namespace weinmanncard
