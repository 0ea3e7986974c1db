#pragma once

#include "DormLib/common/machineType.h"
#include "DormLib/import/cpapLoader.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

class Day;
class Machine;
class Profile;
class Session;

// A pressure-device loader whose relief channels, label and device traits a test chooses.
class TestCPAPLoader : public CPAPLoader
{
    Q_OBJECT

public:
    explicit TestCPAPLoader(const QString &name = QStringLiteral("TestCPAP")) : m_name(name) {}

    const QString &loaderName() const override { return m_name; }
    QString pressureReliefLabel() const override { return reliefLabel; }
    ChannelID pressureReliefModeChannel() const override { return reliefMode; }
    ChannelID pressureReliefLevelChannel() const override { return reliefLevel; }
    bool rollsOverAtDaySplit() const override { return rollsOver; }
    bool reportsRDI() const override { return rdi; }
    bool reliefFollowsLevel() const override { return followsLevel; }
    bool locksSessionPreferences() const override { return locksPreferences; }
    bool recalculatesLeak() const override { return leakRecalculated; }
    int pressureStepsPerUnit() const override { return pressureSteps; }
    ApneaTimeRow apneaTimeRow() const override { return apneaTime; }
    ReportIndices reportIndices() const override { return indices; }

    QString reliefLabel;
    ChannelID reliefMode = 0;
    ChannelID reliefLevel = 0;
    bool rollsOver = false;
    bool rdi = false;
    bool followsLevel = false;
    bool locksPreferences = false;
    bool leakRecalculated = false;
    int pressureSteps = 5;
    ApneaTimeRow apneaTime = NoApneaTime;
    ReportIndices indices = NoExtraIndices;

private:
    QString m_name;
};

// A loader of other machine types whose device traits a test chooses.
class TestLoader : public MachineLoader
{
public:
    TestLoader(const QString &name, MachineType type) : MachineLoader(type), m_name(name) { }

    const QString &loaderName() const override { return m_name; }
    bool recordsSpotChecks() const override { return spotChecks; }
    bool recordsWatchSleep() const override { return watchSleep; }
    bool reportsOximeterScores() const override { return oximeterScores; }

    bool spotChecks = false;
    bool watchSleep = false;
    bool oximeterScores = false;

private:
    QString m_name;
};

// An open profile (p_profile) with a CPAP machine (its loader a TestCPAPLoader), an oximeter and a
// journal machine, and one Day of 10 March 2024 that the tests fill with sessions. The channel
// registry is built on first use. Times are ms since the epoch, from midnight UTC of the day.
class DayFixture
{
public:
    DayFixture();
    ~DayFixture();
    DayFixture(const DayFixture &) = delete;
    DayFixture &operator=(const DayFixture &) = delete;

    // Midnight UTC of the day plus hours.
    static qint64 at(double hours);

    // A new session of m from first to last (raw times), with a fresh id; not filed anywhere.
    Session *make(Machine *m, qint64 first, qint64 last);
    // The same, filed into the day.
    Session *add(Machine *m, qint64 first, qint64 last);
    // A session of m from hour start to hour end, filed into the day.
    Session *addHours(Machine *m, double start, double end);

    void setClinicalMode(bool on);
    // Gives m's clock a fixed correction of ms on every date.
    static void correctClock(Machine *m, qint64 ms);

    Profile *profile = nullptr;
    Machine *cpap = nullptr;
    Machine *oximeter = nullptr;
    Machine *journal = nullptr;
    TestCPAPLoader loader;
    Day *day = nullptr;

private:
    quint32 m_nextId = 1000;
};
