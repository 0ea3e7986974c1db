#include "DormLib/profiles/profile.h"

bool Profile::repairRespiratoryEvents(qint64, ProgressDialog *) { return false; }
bool Profile::repairBmcSessionEnds(qint64, ProgressDialog *) { return false; }
bool Profile::recalculateOximetryEvents(ProgressDialog *, MachineType) { return false; }
