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
    // Asked for the sleep source when an export holds more than one: the sleep records of each
    // source (name to count) and, of those, the records that carry a sleep stage (sources
    // without any are left out). An empty answer cancels the import.
    using SleepSourceChooser =
        std::function<QString(const QHash<QString, int> &sleepSourceCounts, const QHash<QString, int> &stageCounts)>;

    using MachineLoader::MachineLoader;

    // The source the loader takes when nobody chooses, and the one a chooser offers first: one
    // that has sleep stages whenever a source has them.
    virtual QString preferredSleepSource(const QHash<QString, int> &sleepSourceCounts,
                                         const QHash<QString, int> &stageCounts) const = 0;

    // What a person reads of a source, or of an export, that holds no sleep stages.
    static QString noSleepStagesText(const QString &name)
    {
        return QObject::tr("\"%1\" holds no sleep stages, so no night can be imported from it.").arg(name);
    }

    SleepSourceChooser sleepSourceChooser;
    // False: only the history from a week before the first CPAP day.
    bool fullHistory = false;
    AppleHealthImportSummary importSummary;
};
