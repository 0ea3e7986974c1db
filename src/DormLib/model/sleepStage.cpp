#include "DormLib/model/sleepStage.h"

SleepStage::SleepStage(Profile *profile, MachineID id)
    : Machine(profile, id)
{
    m_type = MT_SLEEPSTAGE;
    m_info.type = MT_SLEEPSTAGE;
}

SleepStage::~SleepStage() = default;
