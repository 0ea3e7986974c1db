#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the days and nights show of the stored data, as text to compare two runs' results: each
// session (id, start, end, summary alone), its event lists (channel, samples or events) and each
// day's figures.
namespace storedfigures {

struct Figures
{
    QStringList sessions;
    QStringList events;
    QStringList days;
};

Figures figures();

// The rows on one side only, in any order; empty when both hold the same.
QString difference(const QStringList &actual, const QStringList &expected);
// The same per table, each named; empty when all hold the same.
QString difference(const Figures &actual, const Figures &expected);

// The rows whose first cell is the session's id.
QStringList rowsOf(const QStringList &rows, qint64 id);
// rows with those of session from taken out and those of session to from others put in.
QStringList swapped(const QStringList &rows, qint64 from, const QStringList &others, qint64 to);

// What was recorded, whatever zone it was read in: each recording (its sessions, the pieces the day
// split cut, taken together) by its machine's serial (ids are counted anew in every store), length
// in seconds and whether it is a summary alone, with the channels it holds data of and, for one not
// cut, each one's samples or events. Sorted.
QStringList recordings();

// Each session's start on the user's clock, as the Daily page shows it ("yyyyMMdd_HHmmss").
QStringList shownStarts();

} // namespace storedfigures
