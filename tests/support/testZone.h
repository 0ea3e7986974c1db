#pragma once

#include <QByteArray>
#include <QDate>
#include <QTimeZone>

// Runs a test in a time zone: TZ set for the process, and the zone device times are read in
// (EDFInfo::timeZone) set to it. Both go back to what they were when it goes.
//
// Quilm reads each recorded time with the zone's offset at that time, so the day a run was started
// on makes no difference. An earlier build read them with one fixed offset, the zone's on the day
// it was started: EarlierBuild stands for such a run, to store data as it did.
//
//     TestZone zone("Europe/Berlin", QDate(2025, 12, 16));
//     TestZone old("Europe/Berlin", QDate(2025, 12, 16), TestZone::EarlierBuild);
class TestZone
{
public:
    enum Build { CurrentBuild, EarlierBuild };

    explicit TestZone(const QByteArray &zone, const QDate &startedOn = QDate(), Build build = CurrentBuild);
    ~TestZone();
    TestZone(const TestZone &) = delete;
    TestZone &operator=(const TestZone &) = delete;

private:
    bool m_hadZone;
    QByteArray m_zone;
    QTimeZone m_edfZone;
};
