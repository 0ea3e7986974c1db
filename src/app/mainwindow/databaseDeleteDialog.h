#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

// Whether folder is path or one of the folders that contain it (letter case ignored, for file
// systems that ignore it).
bool containsFolder(const QString &folder, const QString &path);
// Bytes of the regular files below folder; symbolic links are neither counted nor followed.
qint64 databaseFolderSize(const QString &folder);
// Subfolders of folder + "/Profiles"; 0 when there is none.
int profileFolderCount(const QString &folder);

// What deleteDataFolder did.
enum class DataFolderDeletion {
    Deleted,   // every entry Quilm keeps there is gone
    Partial,   // the database is gone, some other entry of Quilm's is not
    Failed,    // the database is still there
    InUse,     // another process holds the folder's lock; nothing was touched
};

// Removes what Quilm keeps in a data folder (database and its side files, profiles, logs,
// connection records, the import socket) while holding the folder's lock, and the folder itself
// when nothing else is left in it. Whatever else the user keeps there stays. Safe on a worker thread.
DataFolderDeletion deleteDataFolder(const QString &folder);

// Lets the user delete a data folder from the recent list: never the one in use or one that
// contains it, and only after the folder's name is typed.
class DatabaseDeleteDialog : public QDialog
{
    Q_OBJECT

public:
    DatabaseDeleteDialog(const QStringList &candidates, const QString &active, QWidget *parent = nullptr);
    ~DatabaseDeleteDialog() override;

private slots:
    void onSelectionChanged();
    void onDeleteClicked();

private:
    // Another process holds the folder.
    void warnInUse(const QString &path);

    QListWidget *list = nullptr;
    QLabel *details = nullptr;
    QPushButton *deleteButton = nullptr;
    QStringList paths;
    QString activePath;
};
