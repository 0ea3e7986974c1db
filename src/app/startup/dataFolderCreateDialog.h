#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

enum DataFolderCreateMode { InitialSetup = 0, NewDatabase = 1 };

// Names and places a new data folder, checks that it may be used, creates it and proves it can be
// written. It never writes a database. createdPath is valid once exec() returned Accepted.
class DataFolderCreateDialog : public QDialog
{
    Q_OBJECT

public:
    DataFolderCreateDialog(int mode, const QString &initialLocation, const QString &initialName,
                           QWidget *parent = nullptr);
    ~DataFolderCreateDialog() override;

    QString createdPath() const { return m_createdPath; }
    // The folder that Create would make: location (trimmed, "/" separators) plus name, cleaned.
    QString targetPath() const;

private slots:
    void onBrowse();
    void onInputChanged();
    void onCreate();

private:
    void showWarning(const QString &message);
    QString location() const;

    int m_mode;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_location = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_create = nullptr;
    QString m_createdPath;
};
