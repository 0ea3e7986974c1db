#pragma once

#include <QDate>
#include <QDialog>
#include <QFileDialog>
#include <QList>
#include <QString>

#include <functional>

class DropboxUploader;
class GoogleDriveUploader;
class OneDriveUploader;
class ProfileBackup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// What the share dialog asks of the main window and start-up. Each may be left empty.
struct ShareDialogHooks
{
    // The profile the main window has selected; preselected when no profile is open.
    std::function<QString()> selectedProfileName;
    // The program's file-dialog options, added to the folder chooser's.
    QFileDialog::Options fileDialogOptions;
    // Opens the folder of a created package; the desktop's file manager when empty.
    std::function<bool(const QUrl &)> openUrl;
};

// Prepares a de-identified copy of a date range of one profile for somebody else to review, and
// saves it in a folder or uploads it to Dropbox or Google Drive and shows the share link.
class ShareDialog : public QDialog
{
    Q_OBJECT

public:
    // Item data of destinationCombo and page index of destinationStack. OneDrive is never offered.
    enum ShareDestination { File = 0, Dropbox = 1, GoogleDrive = 2, OneDrive = 3 };

    explicit ShareDialog(QWidget *parent = nullptr, const ShareDialogHooks &hooks = ShareDialogHooks());
    ~ShareDialog() override;

public slots:
    void on_profileCombo_currentIndexChanged(int index);
    void on_rangeCombo_currentTextChanged(const QString &text);
    void on_browseButton_clicked();
    void on_shareButton_clicked();
    void on_destinationCombo_currentIndexChanged(int index);
    void onDropboxAuthButtonClicked();
    void onDropboxAuthComplete(bool success);
    void onGoogleDriveAuthButtonClicked();
    void onGoogleDriveAuthComplete(bool success);
    void onOneDriveAuthButtonClicked();
    void onOneDriveAuthComplete(bool success);
    void onCopyLinkClicked();
    void onOpenFolderClicked();
    void onProgressChanged(int percent, const QString &message);
    void onBackupCompleted(const QString &path);
    void onBackupFailed(const QString &error);
    void onUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void onUploadFinished(const QString &shareUrl);
    void onUploadFailed(const QString &error);

private:
    void buildForm();
    QWidget *buildCloudPage(const QString &name, const QString &status, QLabel *&label, QPushButton *&button);
    void setupDateFormat();
    void populateProfiles();
    void populateDestinations();
    void applyRangePreset(const QString &preset);
    QDate lastSessionDay();
    bool hasProfile() const;
    QString generateFileName();
    void updateFileNamePreview();
    void updateShareButton();
    void updateAuthState();
    int currentDestination() const;
    bool isSignedIn(int destination) const;
    void loadSettings();
    void saveSettings();
    bool confirmMedicalDataSharing();
    void setBusy(bool busy);
    void startCloudUpload(const QString &path);
    void removeTempFile();
    void onCloseClicked();
    // The sign-in button of a cloud page: sign out when signed in, else start the browser sign-in.
    void authButtonClicked(int destination);
    void authComplete(int destination, bool success);

    ShareDialogHooks m_hooks;
    QList<qint64> m_profileIds;
    DropboxUploader *m_dropbox = nullptr;
    GoogleDriveUploader *m_googleDrive = nullptr;
    OneDriveUploader *m_oneDrive = nullptr;
    ProfileBackup *m_backup = nullptr;
    QString m_tempFilePath;
    QString m_createdFilePath;
    bool m_confirmed = false;
    bool m_uploading = false;
    bool m_inProgress = false;
    bool m_cancelled = false;

    QComboBox *m_profileCombo = nullptr;
    QComboBox *m_rangeCombo = nullptr;
    QDateEdit *m_fromDate = nullptr;
    QDateEdit *m_toDate = nullptr;
    QComboBox *m_destinationCombo = nullptr;
    QStackedWidget *m_destinationStack = nullptr;
    QLineEdit *m_outputDirEdit = nullptr;
    QPushButton *m_browseButton = nullptr;
    QLineEdit *m_filenameEdit = nullptr;
    QLabel *m_statusLabels[4] = {};
    QPushButton *m_authButtons[4] = {};
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLineEdit *m_urlEdit = nullptr;
    QPushButton *m_copyLinkButton = nullptr;
    QPushButton *m_openFolderButton = nullptr;
    QPushButton *m_shareButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};
