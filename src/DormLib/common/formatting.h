#pragma once

#include <QString>
#include <QtGlobal>

#include <type_traits>

// Texts for dates, weights and durations, and a few facts read from the system locale and clock.

// True when the locale's short date format puts the day before the month; set by initializeDateFormats().
extern bool dayFirst;

// Derives shortDateFormat and dayFirst from the system locale's long date format. Start-up calls it once.
void initializeDateFormats();

Qt::DayOfWeek firstDayOfWeekFromLocale();

// Current offset of local time from UTC in milliseconds, positive east of UTC.
qint64 timezoneOffset();

// unitSystem: 1 metric, 2 imperial, any other gives "Bad UnitSystem". wholeNumbers gives "80kg" / "176lb"
// instead of "80.00kg" / "176lb 6oz". weightString (profiles/profileUnits.h) also takes the open profile's choice.
QString weightText(float kg, int unitSystem, bool wholeNumbers);

// Whole seconds of a time held in hours, rounded to the nearest second: hours kept as floats miss a
// whole minute by a hair (265 minutes are 4.4166665 h), and cutting them would show 04:24:59.
qint64 secondsOfHours(double hours);
// "hh:mm:ss" of whole seconds; hours past 99 take more digits, a negative time a "-" in front.
QString hoursMinutesSeconds(qint64 seconds);
// "hh:mm" of whole seconds: the hour and minute a stopwatch shows at that second.
QString hoursMinutes(qint64 seconds);

// "9999 ns", "10 us", "10 ms", "10 s": the largest unit that still leaves at least 10 (for log lines).
QString formatNanoseconds(qint64 ns);

// "10cmH2O" becomes "10 cmH2O"; only the first unit is looked at.
QString spaceBeforeCmH2O(QString text);

// Ascending order of records whose first member is a float value; false when either value is NaN.
template <typename Record>
bool valueLessThan(const Record &a, const Record &b)
{
    static_assert(std::is_same_v<std::decay_t<decltype(a.value)>, float>, "records order by a float value");
    return a.value < b.value;
}

int idealThreadCount();
