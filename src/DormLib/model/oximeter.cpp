#include "DormLib/model/oximeter.h"

Oximeter::Oximeter(Profile *profile, MachineID id)
    : Machine(profile, id)
{
    m_type = MT_OXIMETER;
    m_info.type = MT_OXIMETER;
}

Oximeter::~Oximeter() = default;
