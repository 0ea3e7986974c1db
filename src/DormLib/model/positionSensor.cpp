#include "DormLib/model/positionSensor.h"

PositionSensor::PositionSensor(Profile *profile, MachineID id)
    : Machine(profile, id)
{
    m_type = MT_POSITION;
    m_info.type = MT_POSITION;
}

PositionSensor::~PositionSensor() = default;
