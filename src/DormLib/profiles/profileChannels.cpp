#include "DormLib/profiles/profile.h"

bool Profile::saveChannelsToDatabase() { return false; }
void Profile::saveChannelStates() {}
bool Profile::loadChannelsFromDatabase() { return false; }
bool Profile::initializeChannelsFromSchema() { return false; }
bool Profile::migrateChannelsToDatabase(const QString &) { return false; }
void Profile::LoadChannels(const QString &) {}
void Profile::SaveChannels() {}
void Profile::applyOximetryThresholds() {}
