#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// The program's typed key/value store. p_pref is the application-wide one; each Profile derives from it.
class Preferences
{
public:
    Preferences();
    Preferences(const QString &name, const QString &filename);
    virtual ~Preferences();

    // The stored value; an absent key is inserted with an invalid value first.
    QVariant &operator[](const QString &key) { return p_preferences[key]; }
    bool contains(const QString &key) const { return p_preferences.contains(key); }
    // The stored value, or def when the key is absent; inserts nothing.
    QVariant value(const QString &key, const QVariant &def = QVariant()) const
    {
        return p_preferences.value(key, def);
    }

    // text with {home} (the data folder), {user} (the system user), {sep} ("/") and any other
    // {key} replaced by that key's stored value.
    QString Expand(const QString &text) const;

    QHash<QString, QVariant> p_preferences;
    QString p_name;
    QString p_filename;
    QString p_path;
};

// The application-wide store; null before start-up creates it and after shutdown deletes it.
extern Preferences *p_pref;
