#include "support/loaderImportFixture.h"

#include "support/filingProfile.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testDatabase.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/cpapImportRun.h"
#include "DormLib/import/deviceRebuild.h"
#include "DormLib/import/importContext.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/profile.h"

#include <algorithm>

LoaderImportFixture::LoaderImportFixture() = default;

LoaderImportFixture::~LoaderImportFixture()
{
    if (m_stored && DatabaseManager::instance().isInTransaction())
        DatabaseManager::instance().rollback();
    m_loader.reset();
    m_stored.reset();
}

bool LoaderImportFixture::open(std::unique_ptr<MachineLoader> loader)
{
    m_loader = std::move(loader);
    m_stored = std::make_unique<StoredProfile>();
    if (!m_stored->open())
        return false;
    profile()->setDatabaseId(m_stored->profileRow());
    return true;
}

int LoaderImportFixture::import(const QString &path)
{
    return import(*m_loader, path);
}

int LoaderImportFixture::import(MachineLoader &loader, const QString &path)
{
    CpapImportRun run(profile(), &loader, path);
    return runImport(run);
}

int LoaderImportFixture::importFiles(const QStringList &files)
{
    CpapImportRun run(profile(), m_loader.get(), files);
    return runImport(run);
}

int LoaderImportFixture::runImport(CpapImportRun &run)
{
    m_skipped.clear();
    m_skippedRecordings.clear();
    if (!run.begin())
        return -100;
    run.open();
    const int result = run.finish().result;
    m_skipped = run.context()->skippedFiles();
    m_skippedRecordings = run.outcome().skippedRecordings;
    return result;
}

int LoaderImportFixture::rebuild(const QString &serial)
{
    m_kept.clear();
    m_keptSessions.clear();
    Machine *device = machine(serial);
    if (!device)
        return -200;
    const QString backup = DeviceRebuild::recognisedBackup(m_loader.get(), device->getBackupPath());
    if (backup.isEmpty())
        return -300;
    DeviceRebuild rebuild(device);
    CpapImportRun run(profile(), m_loader.get(), backup);
    run.setRebuild(&rebuild);
    const int result = runImport(run);
    m_keptSessions = rebuild.kept();
    for (const DeviceRebuild::KeptSession &s : std::as_const(m_keptSessions)) {
        if (!m_kept.contains(s.date))
            m_kept.append(s.date);
    }
    std::sort(m_kept.begin(), m_kept.end());
    return result;
}

bool LoaderImportFixture::reopen()
{
    m_stored->filing().replaceProfile();
    p_profile = profile();
    if (!profile()->OpenMachines())
        return false;
    profile()->LoadMachineData(nullptr);
    return !profile()->refusedUpgrade();
}

Profile *LoaderImportFixture::profile() const
{
    return m_stored->profile();
}

TestDatabase &LoaderImportFixture::db() const
{
    return m_stored->db();
}

FilingProfile &LoaderImportFixture::filing() const
{
    return m_stored->filing();
}

void LoaderImportFixture::setLoader(std::unique_ptr<MachineLoader> loader)
{
    m_loader = std::move(loader);
}

Machine *LoaderImportFixture::machine(const QString &serial) const
{
    return profile()->lookupMachine(serial, m_loader->loaderName());
}

int LoaderImportFixture::scalar(const QString &sql) const
{
    return db().scalar(sql).toInt();
}

int LoaderImportFixture::eventCount(qint64 sessionId, int channel) const
{
    return scalar(QStringLiteral("SELECT COALESCE(SUM(e.count), 0) FROM event_lists e JOIN sessions s ON "
                                 "s.id = e.session_id WHERE s.session_id = %1 AND e.channel_id = %2")
                      .arg(sessionId)
                      .arg(channel));
}

QMap<QString, QStringList> LoaderImportFixture::snapshot() const
{
    return storedtables::contents();
}
