#pragma once

#include <QDate>
#include <QDialog>
#include <QFileDialog>
#include <QList>
#include <QString>

#include <functional>

class ProfileBackup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// What the backup dialog asks of the main window and start-up. Each may be left empty.
struct BackupDialogHooks
{
    // The profile the main window has selected; preselected when no profile is open.
    std::function<QString()> selectedProfileName;
    // The program's file-dialog options, added to the folder chooser's.
    QFileDialog::Options fileDialogOptions;
};

// Makes a backup package of one profile, whole or a date range, optionally without personal
// information, in a chosen folder; shows the progress and tells the result.
class BackupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BackupDialog(QWidget *parent = nullptr, const BackupDialogHooks &hooks = BackupDialogHooks());
    ~BackupDialog() override;

public slots:
    void on_profileCombo_currentIndexChanged(int index);
    void on_rangeCombo_currentTextChanged(const QString &text);
    void on_browseButton_clicked();
    void on_backupButton_clicked();
    void onProgressChanged(int percent, const QString &message);
    void onBackupCompleted(const QString &path);
    void onBackupFailed(const QString &error);

public:
    // "1024.0 KB" below one MiB, else "1.0 MB".
    static QString sizeText(qint64 bytes);

private:
    void buildForm();
    void setupDateFormat();
    void populateProfiles();
    void applyRangePreset(const QString &preset);
    QDate firstSessionDay();
    QDate lastSessionDay();
    QDate sessionDay(const char *aggregate);
    bool hasProfile() const;
    void refreshTimestamp();
    void updateFileNamePreview();
    void updateBackupButton();
    void loadLastOutputDir();
    void saveLastOutputDir();
    bool confirmSecurityWarning();
    void onCloseClicked();
    void setControlsEnabled(bool enabled);

    BackupDialogHooks m_hooks;
    QList<qint64> m_profileIds;
    QString m_timestamp;
    ProfileBackup *m_backup = nullptr;
    bool m_inProgress = false;
    bool m_cancelled = false;

    QComboBox *m_profileCombo = nullptr;
    QComboBox *m_rangeCombo = nullptr;
    QDateEdit *m_fromDate = nullptr;
    QDateEdit *m_toDate = nullptr;
    QCheckBox *m_privacyCheck = nullptr;
    QCheckBox *m_simplifyCheck = nullptr;
    QLineEdit *m_outputDirEdit = nullptr;
    QPushButton *m_browseButton = nullptr;
    QLineEdit *m_filenameEdit = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_backupButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};
