#pragma once

#include "DormLib/import/machineLoader.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// What a batch of health-export files brought, for the window to show.
struct AppleHealthImportSummary
{
    int sleepSessions = 0;
    int vitalsSessions = 0;
    int weightDays = 0;
    int skippedNights = 0;
    QHash<QString, int> sleepSourceCounts;
    QHash<QString, int> ignoredVitalsSourceCounts;
    QStringList vitalsSources;
    QString sleepSourceText;
    // Set once a file got past the choice of its sleep source.
    bool ready = false;
};

// A loader of health exports that the window configures before an import (history span, a
// chooser of the sleep source) and whose summary it shows afterwards.
class HealthExportLoader : public MachineLoader
{
public:
    // Asked for the sleep source when an export holds more than one (name to record count); an
    // empty answer cancels the import.
    using SleepSourceChooser = std::function<QString(const QHash<QString, int> &)>;

    using MachineLoader::MachineLoader;

    // The source the loader takes when nobody chooses.
    virtual QString preferredSleepSource(const QHash<QString, int> &sleepSourceCounts) const = 0;

    SleepSourceChooser sleepSourceChooser;
    // False: only the history from a week before the first CPAP day.
    bool fullHistory = false;
    AppleHealthImportSummary importSummary;
};
