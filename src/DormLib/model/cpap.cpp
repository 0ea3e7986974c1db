#include "DormLib/model/cpap.h"

CPAP::CPAP(Profile *profile, MachineID id)
    : Machine(profile, id)
{
    m_type = MT_CPAP;
    m_info.type = MT_CPAP;
}

CPAP::~CPAP() = default;
