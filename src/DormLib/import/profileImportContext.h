#pragma once

#include "DormLib/import/importContext.h"

class Profile;

// The import context that stores into one profile and the shared database.
class ProfileImportContext : public ImportContext
{
    Q_OBJECT

public:
    explicit ProfileImportContext(Profile *profile);

    bool IgnoreOlderSessions() override;
    QDateTime IgnoreOlderSessionsDate() override;
    // The profile's machine of the info's loader and serial (its info replaced) or a new one;
    // a machine without a row gets one.
    Machine *CreateMachineFromInfo(const MachineInfo &info) override;

private:
    Profile *m_profile;
};
