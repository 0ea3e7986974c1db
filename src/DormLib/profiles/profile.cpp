#include "DormLib/profiles/profile.h"

#include "DormLib/profiles/generalProfileSettings.h"

Profile *p_profile = nullptr;

Profile::Profile(const QString &name)
    : general(new GeneralProfileSettings(this))
{
    p_name = QStringLiteral("Profile");
    Q_UNUSED(name);
}

Profile::~Profile()
{
    delete general;
}
