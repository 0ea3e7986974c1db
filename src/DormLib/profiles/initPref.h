#pragma once

#include <QVariant>

class Preferences;
class QString;

// Plants def under key only when the store has no entry for it; an entry holding an invalid value
// counts as present and is kept. Returns the value now stored.
QVariant &initPref(Preferences *store, const QString &key, const QVariant &def);

// The stored value of key for a settings getter. An absent key is inserted holding an invalid
// value, so it reads as its type's zero value from then on. A present key is only read, so reads
// of a store whose defaults are planted never write to it.
QVariant prefValue(Preferences *store, const QString &key);

// Stores value under key, replacing any entry. Memory only: the owning store's save persists it.
void storePref(Preferences *store, const QString &key, const QVariant &value);

// Setter of a key whose value a group also keeps as a member: the member first, then the store,
// holding the member's type.
template <class T>
void setCachedPref(Preferences *store, const QString &key, T &member, const T &value)
{
    member = value;
    storePref(store, key, QVariant::fromValue(value));
}
