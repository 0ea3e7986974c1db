#pragma once

#include "DormLib/profiles/preferences.h"

class GeneralProfileSettings;

// One user's profile: its settings store and its settings groups.
class Profile : public Preferences
{
public:
    explicit Profile(const QString &name = QString());
    ~Profile() override;

    GeneralProfileSettings *general;
};

// The open profile; null while no profile is open.
extern Profile *p_profile;
