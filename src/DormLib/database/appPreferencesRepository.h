#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

// One row of app_preferences; a default record (id 0, null texts and bytes) means no row.
struct AppPreferenceRecord
{
    qint64 id = 0;
    QString category;
    QString key;
    QString value;        // null in a blob row
    QByteArray blob_value; // null in a text row
    QString data_type;
};

// Access to app_preferences: the installation's settings, addressed by category and key.
// Stateless; made on the stack and works on DatabaseManager's shared connection.
class AppPreferencesRepository
{
public:
    AppPreferencesRepository() = default;
    ~AppPreferencesRepository() = default;

    // Writes the value as text with its type name; an existing row keeps its id and loses its blob.
    bool save(const QString &category, const QString &key, const QVariant &value);
    // Writes the bytes with the type name "blob"; an existing row keeps its id and loses its text.
    bool saveBlob(const QString &category, const QString &key, const QByteArray &data);
    QList<AppPreferenceRecord> loadByCategory(const QString &category);
    QList<AppPreferenceRecord> loadAll();
    bool remove(const QString &category, const QString &key);
    bool removeCategory(const QString &category);
    bool removeAll();
    // True when the table holds a row; false also when it cannot be read.
    bool hasPreferences();

    // "bool", "int" (all integers of int size and wider), "float" (double and float), "date",
    // "time", "datetime", else "string".
    static QString variantTypeName(const QVariant &value);
    // The value of a stored text, typed by its type name; "blob" and unknown names give the text.
    static QVariant stringToVariant(const QString &value, const QString &typeName);

private:
    QList<AppPreferenceRecord> load(const char *operation, const QString &sql, const QVariantList &values);
};
