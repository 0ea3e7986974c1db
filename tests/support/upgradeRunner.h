#pragma once

#include "DormLib/import/deviceRebuild.h"
#include "DormLib/import/importRunner.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>

class LoaderImportFixture;

// The window's import road for a data-format upgrade, for a loader's tests: the backup is read in
// one run of the fixture's profile that rebuilds the machine. Needs a widgets application.
//
//     UpgradeRunner upgrade(fixture);
//     QCOMPARE(upgrade.reopenUpgrading(), QStringList{"Device Database Changes"});
class UpgradeRunner : public QMainWindow, public ImportRunner
{
public:
    explicit UpgradeRunner(LoaderImportFixture &fixture);

    // Opens the data folder again as the next start does, with the upgrade's question answered
    // Yes: the titles of the questions asked, empty when the folder did not open.
    QStringList reopenUpgrading();
    // What the last rebuild kept as it was.
    const QList<DeviceRebuild::KeptSession> &kept() const { return m_kept; }

    int importFolder(const QString &folder, MachineLoader *loader, const QString &message,
                     DeviceRebuild *rebuild) override;
    void finishCPAPImport() override { }
    void on_action_Import_Data_triggered() override { }

private:
    LoaderImportFixture &m_fixture;
    QList<DeviceRebuild::KeptSession> m_kept;
};
