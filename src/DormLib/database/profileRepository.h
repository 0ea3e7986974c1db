#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class QVariant;

// One row of the profiles table.
struct ProfileRecord
{
    qint64 id = 0; // 0: no profile
    QString username;
    QString data_folder; // as stored; see ProfileRepository::resolveDataFolder
    QString status = QStringLiteral("active");
    QString status_changed_at;
    QString created_at;
    QString updated_at;
};

// Reads and writes the profiles table over the shared connection. Holds nothing between calls;
// make one on the stack for each use.
class ProfileRepository
{
public:
    // Percentage (0 to 75) and a translated message for the user.
    using ProgressFunction = std::function<void(int percent, const QString &message)>;

    ProfileRepository();
    ~ProfileRepository();

    // Only username and data_folder are used. New row id, or -1.
    qint64 create(const ProfileRecord &record);
    ProfileRecord findById(qint64 id);
    ProfileRecord findByUsername(const QString &username);
    QList<ProfileRecord> findAll();
    QList<ProfileRecord> findActive();
    QList<ProfileRecord> findMissing();
    bool updateStatus(qint64 id, const QString &status);
    // Renames and moves: id, username and data_folder are used.
    bool update(const ProfileRecord &record);

    // Delete the profile with everything recorded for it, in one transaction; on failure
    // the database is left as it was.
    bool remove(qint64 id);
    bool removeWithProgress(qint64 id, const ProgressFunction &progress);

    bool exists(const QString &username);
    int count();

    // A stored folder as a usable path: "%PROFDIR%" becomes the profiles root. The folder, with
    // or without the marker, must land strictly inside the root; otherwise the result is empty,
    // so that nobody writes to or deletes the root, the data folder or anything outside.
    static QString resolveDataFolder(const QString &storedFolder, const QString &profilesRoot);

    // A user name doubles as the profile's folder name: refuse names that are empty, "." or
    // "..", or that hold separators, braces (settings placeholders) or control characters.
    static bool isValidProfileName(const QString &name);
    // True when path lies strictly inside profilesRoot (the root itself is not inside). Check
    // this before removing a profile's folder.
    static bool isInsideProfilesFolder(const QString &path, const QString &profilesRoot);

private:
    QList<ProfileRecord> findList(const char *operation, const QString &sql, const char *what);
    ProfileRecord findOne(const char *operation, const QString &sql, const char *placeholder,
                          const QVariant &value);
};
