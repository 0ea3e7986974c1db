#pragma once

#include "DormLib/loaders/sleepstage/csvFileLoader.h"

// The CSV export of the Somnopose position-sensor software: orientation, inclination and movement
// over time, each run of rows between separator rows a session. Built on demand by the main
// window; not registered at start-up.
class SomnoposeLoader : public CsvFileLoader
{
public:
    SomnoposeLoader();

    static void Register();

    int loaderVersion() const override { return 1; }
    QStringList fileNameFilters() const override;
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;

protected:
    QString separator() const override { return QStringLiteral(","); }
    QString openFailureText() const override { return QStringLiteral("Couldn't open Somnopose data file"); }
    bool readSessions(QIODevice &file, const QString &path) override;
};
