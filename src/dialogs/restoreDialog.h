#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QString>

class BackupManifest;
class CloudDownloader;
class ProfileRestore;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
template <typename T> class QFutureWatcher;

// What the restore dialog takes from start-up.
struct RestoreDialogHooks
{
    // The program's file-dialog options, used for the package chooser.
    QFileDialog::Options fileDialogOptions;
    // The user name of the profile open in the window (empty when none): it cannot be replaced.
    QString openProfileName;
};

// Brings a profile back from a backup package, a local file or one downloaded from a share link:
// validates it in the background, shows what it holds, proposes a name, resolves a clash with an
// existing profile and runs the restore with progress and cancel.
class RestoreDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RestoreDialog(QWidget *parent = nullptr, const RestoreDialogHooks &hooks = RestoreDialogHooks());
    ~RestoreDialog() override;

    // While a restore runs, closing the dialog (Esc, the window's close button) cancels it instead.
    void reject() override;

private slots:
    void on_browseButton_clicked();
    void on_validateButton_clicked();
    void on_restoreButton_clicked();
    void on_profileNameEdit_textChanged(const QString &text);
    void on_sourceLocalRadio_toggled(bool checked);
    void on_downloadButton_clicked();
    void onUrlTextChanged(const QString &text);
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onDownloadFinished(const QString &localPath);
    void onDownloadFailed(const QString &error);
    void onValidationFinished();
    void onProgressChanged(int percent, const QString &message);
    void onRestoreCompleted(qint64 profileId, const QString &username);
    void onRestoreFailed(const QString &error);

private:
    void buildForm();
    void loadSettings();
    void saveSettings();
    void setBusy(bool busy);
    void resetValidation();
    void dropRestore();
    void hideValidatedGroups();
    void displayPackageInfo(const BackupManifest &manifest);
    void checkNameConflict(const QString &name);
    QString makeUniqueName(const QString &name);
    void updateStatusText();
    void updateRestoreButton();
    void onCloseClicked();
    void onRenameToggled(bool checked);
    void moveOntoScreen();
    void growToFit();
    QString profileFolder(const QString &name) const;
    bool manifestIncludesSdData() const;

    RestoreDialogHooks m_hooks;
    ProfileRestore *m_restore = nullptr;
    CloudDownloader *m_downloader = nullptr;
    QFutureWatcher<bool> *m_validationWatcher = nullptr;
    QString m_lastPackageDir;
    bool m_isSharePackage = false;
    bool m_includesSdData = false;
    bool m_existingHasBackup = false;
    bool m_inProgress = false;
    bool m_cancelled = false;

    QScrollArea *m_formScroll = nullptr;
    QLabel *m_introLabel = nullptr;
    QRadioButton *m_sourceLocalRadio = nullptr;
    QLineEdit *m_packagePathEdit = nullptr;
    QPushButton *m_browseButton = nullptr;
    QRadioButton *m_sourceUrlRadio = nullptr;
    QLineEdit *m_urlEdit = nullptr;
    QPushButton *m_downloadButton = nullptr;
    QLabel *m_providerHintLabel = nullptr;
    QPushButton *m_validateButton = nullptr;
    QGroupBox *m_infoGroup = nullptr;
    QLabel *m_infoUsernameLabel = nullptr;
    QLabel *m_infoTypeLabel = nullptr;
    QLabel *m_infoDateRangeLabel = nullptr;
    QLabel *m_infoPrivacyLabel = nullptr;
    QLabel *m_infoSessionsLabel = nullptr;
    QLabel *m_infoSizeLabel = nullptr;
    QGroupBox *m_nameGroup = nullptr;
    QLineEdit *m_profileNameEdit = nullptr;
    QGroupBox *m_conflictGroup = nullptr;
    QRadioButton *m_abortRadio = nullptr;
    QRadioButton *m_renameRadio = nullptr;
    QRadioButton *m_replaceRadio = nullptr;
    QLabel *m_noReplaceLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    // Under the status line while Replace would delete the profile's card images.
    QLabel *m_replaceWarningLabel = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};
