#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class QDomElement;

// The program's typed key/value store. p_pref is the application-wide one ("Preferences", kept in
// app_preferences); each Profile derives from it and keeps its own values.
class Preferences
{
public:
    // Named "Preferences", belonging to the data folder, without a file name.
    Preferences();
    // A name ending in ".xml" loses its ending; a file name without a folder lands in the data
    // folder, and an empty one becomes "<data folder>/<name>.xml".
    Preferences(const QString &name, const QString &filename);
    virtual ~Preferences();

    // Loads the values: the application store from app_preferences, or else from its legacy XML
    // file, which is then copied into the table and removed once the copy is committed. A
    // non-empty filename first replaces p_filename. False when nothing could be read.
    bool Open(const QString &filename = QString());
    // Persists the values: the application store into app_preferences (category "general"),
    // any other store as its XML file. A non-empty filename first replaces p_filename.
    bool Save(const QString &filename = QString());

    // The stored value; an absent key is inserted with an invalid value first.
    QVariant &operator[](const QString &key) { return p_preferences[key]; }
    bool contains(const QString &key) const { return p_preferences.contains(key); }
    // Moves the value of oldKey to newKey when oldKey exists (replacing newKey's value).
    void Rename(const QString &oldKey, const QString &newKey);
    void Erase(const QString &key) { p_preferences.remove(key); }
    // The stored value, or def when the key is absent; inserts nothing.
    QVariant value(const QString &key, const QVariant &def = QVariant()) const
    {
        return p_preferences.value(key, def);
    }

    // The value of key with its placeholders expanded, or key itself expanded when no such key is
    // stored: {home} (the data folder), {user} (the system user), {sep} ("/"), any other {name}
    // the expansion of that key; "{{" and "}}" stand for single braces. A non-string value is
    // given as text, unexpanded. A placeholder that refers back to itself stays unexpanded.
    QString Expand(const QString &key) const;

    QHash<QString, QVariant> p_preferences;
    QString p_name;
    QString p_filename;
    QString p_path;

private:
    QString expand(const QString &key, QStringList &chain) const;
    // True when p_filename lies in the data folder: only then is the store the application's own.
    bool inDataFolder() const;
    // Whether this is the application store opened in the data folder with the database ready.
    bool usesDatabase() const;
    bool openFromXml();
    void readValues(const QDomElement &store);
    void extractMachines(const QDomElement &store) const;
    // Copies the values read from the XML file into app_preferences; true when committed.
    bool seedDatabase();
    bool saveToDatabase();
    bool saveToXml();
};

// The application-wide store; null before start-up creates it and after shutdown deletes it.
extern Preferences *p_pref;
