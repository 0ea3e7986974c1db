#pragma once

#include "DormLib/import/cpapLoader.h"

// The place of the Philips Respironics importer in the registry. Reading their cards is not
// built yet: it recognises no data, so imports by name fail cleanly and card detection moves on.
class PRS1Loader : public CPAPLoader
{
    Q_OBJECT

public:
    PRS1Loader();
    ~PRS1Loader() override;

    // Creates and registers the one PRS1Loader; later calls do nothing.
    static void Register();

    bool Detect(const QString &path) override;
    int Open(const QString &path) override;
    const QString &loaderName() const override;
    QStringList loaderAliases() const override;
    bool reportsRDI() const override { return true; }
    bool recalculatesLeak() const override { return true; }
    int pressureStepsPerUnit() const override { return 2; }
    ApneaTimeRow apneaTimeRow() const override { return ApneaTimeWhenResynced; }
    ReportIndices reportIndices() const override { return EffortIndices; }
};
