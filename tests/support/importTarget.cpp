#include "support/importTarget.h"

#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"

bool ImportTarget::open()
{
    if (!m_folder.open())
        return false;
    appSettings = new ApplicationSettings(p_pref);
    return true;
}

void ImportTarget::close()
{
    m_folder.close();
    delete appSettings;
    appSettings = nullptr;
}
