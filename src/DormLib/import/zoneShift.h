#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QSet>
#include <QtGlobal>

// Sessions a run in another time zone stored lie where that zone's clock put their recordings:
// read again here, the same recordings lie as far off as the two zones' offsets differ on their
// night (hours for a profile taken abroad or restored there, none in the zone that stored them).
// No stored value says which zone that was; the recordings tell, by where they start again.
namespace zoneshift {

// A stored session: the night it is filed under here (what groups it with its neighbours), its
// start and its length in milliseconds (-1: any length matches); one that does not vote (no
// recording of its own to be found by) takes its night's shift.
struct Stored
{
    QDate night;
    qint64 start = 0;
    qint64 length = -1;
    bool votes = true;
};

// Where this run puts a recording: its start and length in milliseconds (-1: no length known).
struct Reading
{
    qint64 start = 0;
    qint64 length = -1;
};

// Per stored session, in its order, the seconds from its start to where this run's clock puts its
// recording. Zones part by quarter hours, at most 26 hours and never whole days apart (a recording
// a day off is another night's): each stored session votes for
// every such shift at which a reading starts (within withinMs, and of its length where both have
// one). The shift most sessions vote for is the zones' difference; a night takes the one its own
// sessions vote for most within two hours of it (summer time moves the difference by an hour, or
// two), a night without votes the nearest night's. All 0 when nothing votes.
QList<qint64> nightShifts(const QList<Stored> &stored, const QList<Reading> &read, qint64 withinMs = 0);

// Which of the sessions that would move from their stored id to another (first, second) may: none
// onto an id taken by one that stays (taken), nor onto one another took first. One refused stays
// on its stored id, which no other may then take; ids moved away from are free. Every session
// ends on an id of its own.
QList<bool> freeMoves(const QList<QPair<qint64, qint64>> &moves, QSet<qint64> taken);

} // namespace zoneshift
