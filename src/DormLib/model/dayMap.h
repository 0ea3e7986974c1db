#pragma once

#include <QDate>
#include <QMap>

class Day;

// Removes the first entry, in date order, that maps to day; false when none does. The Day stays.
inline bool removeDayEntry(QMap<QDate, Day *> &days, const Day *day)
{
    for (auto it = days.begin(); it != days.end(); ++it) {
        if (it.value() == day) {
            days.erase(it);
            return true;
        }
    }
    return false;
}

// Widens first..last to take in date; while noneYet, date sets both and clears it.
inline void widenDateRange(QDate &first, QDate &last, bool &noneYet, const QDate &date)
{
    if (noneYet) {
        first = last = date;
        noneYet = false;
        return;
    }
    if (date < first)
        first = date;
    if (date > last)
        last = date;
}
