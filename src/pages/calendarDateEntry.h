#pragma once

#include <QDate>

class QCalendarWidget;
class QLocale;
class QString;

// Lets a date be typed into a calendar. A letter or digit typed on it opens a one-line editor at
// its foot; Return selects the date the text reads as, in the formats the locale and Quilm show
// dates in. An unreadable text leaves the selected day as it was (the editor keeps the text for
// mending); Escape or leaving the editor drops it. Qt's own editor takes digits alone, so a month
// typed by name gave a date that does not exist.
void setUpCalendarDateEntry(QCalendarWidget *calendar);

// The date a typed text reads as, or an invalid date. Two-digit years fall between 1950 and 2049.
QDate readTypedDate(const QString &text, const QLocale &locale);
