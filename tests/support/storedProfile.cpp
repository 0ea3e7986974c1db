#include "storedProfile.h"

#include "filingProfile.h"
#include "recordedRows.h"
#include "testDatabase.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/schema.h"

namespace {

std::unique_ptr<ApplicationSettings> s_settings;

} // namespace

void StoredProfile::prepareProcess()
{
    // As at start-up: the channels take their option texts from the display strings.
    initializeStrings();
    schema::init();
    s_settings = std::make_unique<ApplicationSettings>(nullptr);
    appSettings = s_settings.get();
    appSettings->setEnableMultithreading(false);
}

void StoredProfile::finishProcess()
{
    appSettings = nullptr;
    s_settings.reset();
}

StoredProfile::StoredProfile() = default;

StoredProfile::~StoredProfile()
{
    // Loaders registered by a test name machines of this profile only.
    deleteLoaders();
    m_filing.reset();
    m_db.reset();
}

bool StoredProfile::open()
{
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->open())
        return false;
    m_filing = std::make_unique<FilingProfile>();
    p_profile = profile();
    m_profileRow = recordedrows::addProfile(*m_db, QStringLiteral("tester"));
    return m_profileRow > 0;
}

Profile *StoredProfile::profile() const
{
    return m_filing->profile.get();
}
