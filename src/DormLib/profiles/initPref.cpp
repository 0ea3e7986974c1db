#include "DormLib/profiles/initPref.h"

#include "DormLib/profiles/preferences.h"

QVariant &initPref(Preferences *store, const QString &key, const QVariant &def)
{
    auto it = store->p_preferences.find(key);
    if (it == store->p_preferences.end())
        it = store->p_preferences.insert(key, def);
    return it.value();
}

QVariant prefValue(Preferences *store, const QString &key)
{
    const auto it = store->p_preferences.constFind(key);
    if (it != store->p_preferences.cend())
        return it.value();
    return (*store)[key];
}

void storePref(Preferences *store, const QString &key, const QVariant &value)
{
    store->p_preferences.insert(key, value);
}
