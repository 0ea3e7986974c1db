#include "support/importedProfile.h"

#include "support/filingProfile.h"
#include "support/storedProfile.h"
#include "support/testDatabase.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/profile.h"

ImportedProfile::ImportedProfile() = default;

ImportedProfile::~ImportedProfile()
{
    if (m_stored && DatabaseManager::instance().isInTransaction())
        DatabaseManager::instance().rollback();
}

bool ImportedProfile::open()
{
    m_stored = std::make_unique<StoredProfile>();
    if (!m_stored->open())
        return false;
    profile()->setDatabaseId(m_stored->profileRow());
    return true;
}

int ImportedProfile::import(MachineLoader &loader, const QString &path)
{
    DatabaseManager &manager = DatabaseManager::instance();
    if (!manager.transaction())
        return -100;
    const int result = loader.Open(path);
    if (result >= 0)
        manager.commit();
    else
        manager.rollback();
    return result;
}

bool ImportedProfile::reopen()
{
    m_stored->filing().replaceProfile();
    p_profile = profile();
    if (!profile()->OpenMachines())
        return false;
    profile()->LoadMachineData(nullptr);
    return !profile()->refusedUpgrade();
}

Profile *ImportedProfile::profile() const
{
    return m_stored->profile();
}

TestDatabase &ImportedProfile::db() const
{
    return m_stored->db();
}
