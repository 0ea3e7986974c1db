#pragma once

#include <QMap>
#include <QString>

class Profile;

// The profiles of the open database by name (case-sensitive order). The map does not own them:
// a scan empties it without deleting, as the open profile may be one of them.
extern QMap<QString, Profile *> profileList;

// The profile list: filled from the database at start-up, grown by new profiles. GUI thread only.
namespace Profiles {

// Rebuilds profileList from the profiles table, marking rows "missing" or "active" as their
// folders went or came back; with an empty table, from the sub-folders of the profiles folder.
void Scan();

// Why no profile can take the name, in words for the person who chose it: the name becomes the
// name of the profile's folder, so up to 255 bytes. Empty when a profile can take it. A default
// package file name holds the name cut to fit its own 255 bytes (fittedFileName).
QString nameRefusal(const QString &name);

// Makes the profile name with its folder, journal machine and row, and opens it (p_profile).
// Null, with the user told, when the name is refused or taken or the profile could not be
// stored. folder: empty for the profiles folder plus the name; it must lie inside that folder.
Profile *Create(QString name, const QString &folder = QString());

// Moves the settings that now belong to p_pref out of the profile's store; how many moved.
int migrateAppPreferences(Profile *profile);

// The listed profile of exactly this name, or null.
Profile *Get(const QString &name);

// At exit: saves p_pref, empties profileList, deletes p_pref and appSettings and the loaders.
void Shutdown();

} // namespace Profiles
