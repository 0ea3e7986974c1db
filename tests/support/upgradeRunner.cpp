#include "support/upgradeRunner.h"

#include "DormLib/common/appWindow.h"
#include "DormLib/common/prompts.h"
#include "DormLib/import/cpapImportRun.h"

#include "support/loaderImportFixture.h"
#include "support/modalAnswers.h"

UpgradeRunner::UpgradeRunner(LoaderImportFixture &fixture) : m_fixture(fixture) { }

QStringList UpgradeRunner::reopenUpgrading()
{
    m_kept.clear();
    setAppMainWindow(this);
    Prompts::setInteractive(true);
    QStringList titles;
    bool reopened = false;
    {
        ModalAnswers answers({"Yes"});
        reopened = m_fixture.reopen();
        titles = answers.titles;
    }
    Prompts::resetInteractive();
    setAppMainWindow(nullptr);
    return reopened ? titles : QStringList();
}

int UpgradeRunner::importFolder(const QString &folder, MachineLoader *loader, const QString &, DeviceRebuild *rebuild)
{
    CpapImportRun run(m_fixture.profile(), loader, folder);
    run.setRebuild(rebuild);
    if (!run.begin())
        return -1;
    run.open();
    const int result = run.finish().result;
    if (rebuild)
        m_kept = rebuild->kept();
    return result;
}
