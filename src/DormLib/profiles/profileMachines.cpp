#include "DormLib/profiles/profile.h"

Machine *Profile::CreateMachine(MachineInfo, MachineID) { return nullptr; }
void Profile::DataFormatError(Machine *) { m_refusedUpgrade = true; }
