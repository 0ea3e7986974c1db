#include "DormLib/profiles/profile.h"

void Profile::LoadMachineData(ProgressDialog *) {}
bool Profile::calculateDailySummaries() { return false; }
void Profile::loadChannelStates() {}
