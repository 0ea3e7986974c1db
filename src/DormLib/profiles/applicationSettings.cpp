#include "DormLib/profiles/applicationSettings.h"

#include "DormLib/common/constants.h"
#include "DormLib/profiles/preferences.h"

ApplicationSettings *appSettings = nullptr;

ApplicationSettings::ApplicationSettings(Preferences *store)
    : m_store(store)
{
    if (m_store)
        m_multithreading = m_store->value(kKeyEnableMultithreading, false).toBool();
}

void ApplicationSettings::setEnableMultithreading(bool on)
{
    m_multithreading = on;
    if (m_store)
        (*m_store)[kKeyEnableMultithreading] = on;
}
