#pragma once

#include <QByteArray>
#include <QDate>
#include <QTimeZone>

// Runs a test in a time zone as a program started there would run: TZ set for the process, and the
// fixed offset EDF header times are read in (EDFInfo::timeZone, which the program takes once, at
// its start) taken as the zone's on startedOn. A run started in winter reads summer nights with its
// winter offset, as a user's program does. Both go back to what they were when it goes.
//
//     TestZone zone("Europe/Berlin", QDate(2025, 12, 16));
class TestZone
{
public:
    TestZone(const QByteArray &zone, const QDate &startedOn);
    ~TestZone();
    TestZone(const TestZone &) = delete;
    TestZone &operator=(const TestZone &) = delete;

private:
    bool m_hadZone;
    QByteArray m_zone;
    QTimeZone m_edfZone;
};
