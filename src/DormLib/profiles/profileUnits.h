#pragma once

#include <QString>

// The weight text of weightText; unitSystem 0 takes the open profile's choice
// (GeneralProfileSettings::unitSystem), which without an open profile gives "Bad UnitSystem".
QString weightString(float kg, int unitSystem, bool wholeNumbers);
