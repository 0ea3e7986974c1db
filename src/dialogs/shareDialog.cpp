#include "dialogs/shareDialog.h"

#include "DormLib/backup/profileBackup.h"
#include "DormLib/cloud/dropboxUploader.h"
#include "DormLib/cloud/googleDriveUploader.h"
#include "DormLib/cloud/oneDriveUploader.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "dialogs/backupDialog.h"
#include "dialogs/elidingComboBox.h"
#include "dialogs/profileDialogFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kCategory = QStringLiteral("ShareDialog");
const QString kLastOutputDir = QStringLiteral("lastOutputDir");
const QString kLastDestination = QStringLiteral("lastDestination");
const char *const kCustom = QT_TRANSLATE_NOOP("ShareDialog", "Custom");

// The service words of the cloud destinations, by code.
const char *const kServiceNames[] = {"", QT_TRANSLATE_NOOP("ShareDialog", "Dropbox"),
                                     QT_TRANSLATE_NOOP("ShareDialog", "Google Drive"),
                                     QT_TRANSLATE_NOOP("ShareDialog", "OneDrive")};

bool isCloud(int destination)
{
    return destination >= ShareDialog::Dropbox && destination <= ShareDialog::OneDrive;
}

} // namespace

// Runs f on the uploader of a cloud destination; the three uploaders share no base class.
#define WITH_UPLOADER(destination, f)                                                                                  \
    do {                                                                                                               \
        switch (destination) {                                                                                         \
        case Dropbox:                                                                                                  \
            f(m_dropbox);                                                                                              \
            break;                                                                                                     \
        case GoogleDrive:                                                                                              \
            f(m_googleDrive);                                                                                          \
            break;                                                                                                     \
        case OneDrive:                                                                                                 \
            f(m_oneDrive);                                                                                             \
            break;                                                                                                     \
        default:                                                                                                       \
            break;                                                                                                     \
        }                                                                                                              \
    } while (false)

ShareDialog::ShareDialog(QWidget *parent, const ShareDialogHooks &hooks) : QDialog(parent), m_hooks(hooks)
{
    buildForm();
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_dropbox = new DropboxUploader(this);
    m_googleDrive = new GoogleDriveUploader(this);
    m_oneDrive = new OneDriveUploader(this);

    setupDateFormat();
    populateProfiles();
    populateDestinations();
    m_fromDate->setDate(QDate::currentDate());
    m_toDate->setDate(QDate::currentDate());
    applyRangePreset(m_rangeCombo->currentText());

    connect(m_outputDirEdit, &QLineEdit::textChanged, this, &ShareDialog::updateFileNamePreview);
    connect(m_fromDate, &QDateEdit::dateChanged, this, &ShareDialog::updateFileNamePreview);
    connect(m_toDate, &QDateEdit::dateChanged, this, &ShareDialog::updateFileNamePreview);
    connect(m_filenameEdit, &QLineEdit::textChanged, this, &ShareDialog::updateShareButton);
    connect(m_closeButton, &QPushButton::clicked, this, &ShareDialog::onCloseClicked);
    connect(m_copyLinkButton, &QPushButton::clicked, this, &ShareDialog::onCopyLinkClicked);
    connect(m_openFolderButton, &QPushButton::clicked, this, &ShareDialog::onOpenFolderClicked);
    connect(m_authButtons[Dropbox], &QPushButton::clicked, this, &ShareDialog::onDropboxAuthButtonClicked);
    connect(m_authButtons[GoogleDrive], &QPushButton::clicked, this, &ShareDialog::onGoogleDriveAuthButtonClicked);
    connect(m_authButtons[OneDrive], &QPushButton::clicked, this, &ShareDialog::onOneDriveAuthButtonClicked);
    connect(m_dropbox, &DropboxUploader::authComplete, this, &ShareDialog::onDropboxAuthComplete);
    connect(m_googleDrive, &GoogleDriveUploader::authComplete, this, &ShareDialog::onGoogleDriveAuthComplete);
    connect(m_oneDrive, &OneDriveUploader::authComplete, this, &ShareDialog::onOneDriveAuthComplete);
    loadSettings();
}

ShareDialog::~ShareDialog()
{
    // The cancelled upload reports its end at once; nobody is there to be told.
    for (QObject *uploader : std::initializer_list<QObject *>{m_dropbox, m_googleDrive, m_oneDrive})
        disconnect(uploader, nullptr, this, nullptr);
    if (m_uploading) {
        m_dropbox->cancel();
        m_googleDrive->cancel();
        m_oneDrive->cancel();
    }
    removeTempFile();
}

void ShareDialog::buildForm()
{
    setObjectName(QStringLiteral("ShareDialog"));
    setWindowTitle(tr("Share Profile Data"));
    resize(660, 560);
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));

    auto *intro = new QLabel(tr("Prepare a copy of your Quilm data to share with another user for review. Personal "
                                "information will be removed. The recipient can import the file using File → "
                                "Profiles → Restore Profile."),
                             this);
    intro->setObjectName(QStringLiteral("introLabel"));
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("border: 1px solid; border-radius: 6px; padding: 6px;"));
    mainLayout->addWidget(intro);

    QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Fixed);
    expanding.setHorizontalStretch(1);
    auto *profileLayout = new QHBoxLayout;
    profileLayout->setObjectName(QStringLiteral("profileLayout"));
    auto *profileLabel = new QLabel(tr("Profile:"), this);
    profileLabel->setObjectName(QStringLiteral("profileLabel"));
    m_profileCombo = new ElidingComboBox(this);
    m_profileCombo->setObjectName(QStringLiteral("profileCombo"));
    m_profileCombo->setSizePolicy(expanding);
    profileLayout->addWidget(profileLabel);
    profileLayout->addWidget(m_profileCombo);
    mainLayout->addLayout(profileLayout);

    const QStringList presets{tr("Most Recent Day"), tr("Last Week"), tr("Last Fortnight"), tr("Last Month"),
                              tr("Last 6 Months"), tr("Last Year"), tr(kCustom)};
    QGroupBox *rangeGroup = makeDateRangeGroup(this, "ShareDialog", presets, m_rangeCombo, m_fromDate, m_toDate);
    mainLayout->addWidget(rangeGroup);

    // Shown for what the share always does; nothing reads them.
    auto *optionsLayout = new QHBoxLayout;
    optionsLayout->setObjectName(QStringLiteral("optionsLayout"));
    auto *privacy = new QCheckBox(tr("Replace personal information with blanks"), this);
    privacy->setObjectName(QStringLiteral("privacyCheck"));
    auto *simplify = new QCheckBox(tr("Simplify file name"), this);
    simplify->setObjectName(QStringLiteral("simplifyCheck"));
    for (QCheckBox *check : {privacy, simplify}) {
        check->setChecked(true);
        check->setEnabled(false);
        optionsLayout->addWidget(check);
    }
    mainLayout->addLayout(optionsLayout);

    auto *destinationGroup = new QGroupBox(tr("Destination"), this);
    destinationGroup->setObjectName(QStringLiteral("destinationGroup"));
    auto *destinationLayout = new QVBoxLayout(destinationGroup);
    destinationLayout->setObjectName(QStringLiteral("destinationGroupLayout"));
    auto *selectorLayout = new QHBoxLayout;
    selectorLayout->setObjectName(QStringLiteral("destSelectorLayout"));
    auto *destLabel = new QLabel(tr("Share via:"), destinationGroup);
    destLabel->setObjectName(QStringLiteral("destLabel"));
    m_destinationCombo = new QComboBox(destinationGroup);
    m_destinationCombo->setObjectName(QStringLiteral("destinationCombo"));
    m_destinationCombo->setSizePolicy(expanding);
    selectorLayout->addWidget(destLabel);
    selectorLayout->addWidget(m_destinationCombo);
    destinationLayout->addLayout(selectorLayout);
    m_destinationStack = new QStackedWidget(destinationGroup);
    m_destinationStack->setObjectName(QStringLiteral("destinationStack"));
    // The pages are a row or two: spare height goes below the form, not between their rows.
    m_destinationStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    destinationLayout->addWidget(m_destinationStack);

    auto *filePage = new QWidget(m_destinationStack);
    filePage->setObjectName(QStringLiteral("filePage"));
    auto *fileLayout = new QGridLayout(filePage);
    fileLayout->setObjectName(QStringLiteral("filePageLayout"));
    fileLayout->setContentsMargins(0, 0, 0, 0);
    auto *dirLabel = new QLabel(tr("Directory:"), filePage);
    dirLabel->setObjectName(QStringLiteral("dirLabel"));
    m_outputDirEdit = new QLineEdit(filePage);
    m_outputDirEdit->setObjectName(QStringLiteral("outputDirEdit"));
    m_browseButton = new QPushButton(tr("Browse..."), filePage);
    m_browseButton->setObjectName(QStringLiteral("browseButton"));
    auto *fileLabel = new QLabel(tr("File:"), filePage);
    fileLabel->setObjectName(QStringLiteral("fileLabel"));
    m_filenameEdit = new QLineEdit(filePage);
    m_filenameEdit->setObjectName(QStringLiteral("filenameEdit"));
    m_filenameEdit->setEnabled(false);
    m_filenameEdit->setPlaceholderText(tr("(select a directory first)"));
    fileLayout->addWidget(dirLabel, 0, 0);
    fileLayout->addWidget(m_outputDirEdit, 0, 1);
    fileLayout->addWidget(m_browseButton, 0, 2);
    fileLayout->addWidget(fileLabel, 1, 0);
    fileLayout->addWidget(m_filenameEdit, 1, 1, 1, 2);
    m_destinationStack->addWidget(filePage);
    m_destinationStack->addWidget(buildCloudPage(QStringLiteral("dropbox"), tr("Not signed in to Dropbox."),
                                                 m_statusLabels[Dropbox], m_authButtons[Dropbox]));
    m_destinationStack->addWidget(buildCloudPage(QStringLiteral("googleDrive"), tr("Not signed in to Google Drive."),
                                                 m_statusLabels[GoogleDrive], m_authButtons[GoogleDrive]));
    m_destinationStack->addWidget(buildCloudPage(QStringLiteral("oneDrive"), tr("Not signed in to OneDrive."),
                                                 m_statusLabels[OneDrive], m_authButtons[OneDrive]));
    mainLayout->addWidget(destinationGroup);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setValue(0);
    m_progressBar->hide();
    mainLayout->addWidget(m_progressBar);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    mainLayout->addWidget(m_statusLabel);

    auto *urlLayout = new QHBoxLayout;
    urlLayout->setObjectName(QStringLiteral("urlLayout"));
    m_urlEdit = new QLineEdit(this);
    m_urlEdit->setObjectName(QStringLiteral("urlEdit"));
    m_urlEdit->setReadOnly(true);
    m_urlEdit->setPlaceholderText(tr("Share link will appear here after upload"));
    m_urlEdit->hide();
    m_copyLinkButton = new QPushButton(tr("Copy Link"), this);
    m_copyLinkButton->setObjectName(QStringLiteral("copyLinkButton"));
    m_copyLinkButton->hide();
    urlLayout->addWidget(m_urlEdit);
    urlLayout->addWidget(m_copyLinkButton);
    mainLayout->addLayout(urlLayout);
    mainLayout->addStretch(1);

    auto *buttonLayout = new QHBoxLayout;
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    m_openFolderButton = new QPushButton(tr("Open Containing Folder"), this);
    m_openFolderButton->setObjectName(QStringLiteral("openFolderButton"));
    m_openFolderButton->hide();
    m_shareButton = new QPushButton(tr("Share"), this);
    m_shareButton->setObjectName(QStringLiteral("shareButton"));
    m_shareButton->setEnabled(false);
    m_closeButton = new QPushButton(tr("Cancel"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    buttonLayout->addWidget(m_openFolderButton);
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonLayout->addWidget(m_shareButton);
    buttonLayout->addWidget(m_closeButton);
    mainLayout->addLayout(buttonLayout);
}

QWidget *ShareDialog::buildCloudPage(const QString &name, const QString &status, QLabel *&label, QPushButton *&button)
{
    auto *page = new QWidget(m_destinationStack);
    page->setObjectName(name + QStringLiteral("Page"));
    auto *layout = new QHBoxLayout(page);
    layout->setObjectName(name + QStringLiteral("PageLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(status, page);
    label->setObjectName(name + QStringLiteral("StatusLabel"));
    label->setWordWrap(true);
    button = new QPushButton(tr("Sign In..."), page);
    button->setObjectName(name + QStringLiteral("AuthButton"));
    button->setFixedWidth(100);
    layout->addWidget(label, 1);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(button);
    return page;
}

void ShareDialog::setupDateFormat()
{
    setupRangeDateEdit(m_fromDate);
    setupRangeDateEdit(m_toDate);
}

void ShareDialog::populateProfiles()
{
    fillProfileCombo(m_profileCombo, m_profileIds, m_hooks.selectedProfileName);
}

void ShareDialog::populateDestinations()
{
    {
        const QSignalBlocker blocker(m_destinationCombo);
        m_destinationCombo->addItem(tr("File (save to disk)"), int(File));
        m_destinationCombo->addItem(tr("Dropbox"), int(Dropbox));
        m_destinationCombo->addItem(tr("Google Drive"), int(GoogleDrive));
    }
    updateAuthState();
}

void ShareDialog::applyRangePreset(const QString &preset)
{
    const bool custom = preset == tr(kCustom);
    m_fromDate->setEnabled(custom);
    m_toDate->setEnabled(custom);
    if (!custom) {
        const QDate last = lastSessionDay();
        const QDate from = rangePresetFirstDay("ShareDialog", preset, last);
        if (from.isValid()) {
            m_fromDate->setDate(from);
            m_toDate->setDate(last);
        }
    }
    updateFileNamePreview();
}

bool ShareDialog::hasProfile() const
{
    const int index = m_profileCombo->currentIndex();
    return index >= 0 && index < m_profileIds.size();
}

QDate ShareDialog::lastSessionDay()
{
    if (!hasProfile())
        return QDate::currentDate();
    return profileSessionDay(m_profileIds.at(m_profileCombo->currentIndex()), "MAX");
}

QString ShareDialog::generateFileName()
{
    if (!hasProfile())
        return QString();
    const QDate from = m_fromDate->date();
    return QStringLiteral("share_%1_%2_%3.quilm")
        .arg(QStringLiteral("p%1").arg(m_profileIds.at(m_profileCombo->currentIndex())),
             from.toString(QStringLiteral("yyyyMMdd")))
        .arg(from.daysTo(m_toDate->date()) + 1);
}

void ShareDialog::updateFileNamePreview()
{
    if (currentDestination() != File) {
        updateShareButton();
        return;
    }
    m_shareButton->setEnabled(false);
    const QString folder = m_outputDirEdit->text().trimmed();
    QString placeholder;
    if (folder.isEmpty())
        placeholder = tr("(select a directory first)");
    else if (!QFileInfo(folder).isDir())
        placeholder = tr("(directory does not exist)");
    else if (!hasProfile())
        placeholder = tr("(no profile selected)");
    if (!placeholder.isEmpty()) {
        m_filenameEdit->clear();
        m_filenameEdit->setPlaceholderText(placeholder);
        m_filenameEdit->setEnabled(false);
        return;
    }
    m_filenameEdit->setText(generateFileName());
    m_filenameEdit->setEnabled(true);
    updateShareButton();
}

bool ShareDialog::isSignedIn(int destination) const
{
    bool signedIn = false;
    const auto ask = [&signedIn](auto *uploader) { signedIn = uploader->isAuthenticated(); };
    WITH_UPLOADER(destination, ask);
    return signedIn;
}

void ShareDialog::updateShareButton()
{
    const int destination = currentDestination();
    if (destination == File) {
        m_shareButton->setText(tr("Create File"));
        m_shareButton->setEnabled(!m_outputDirEdit->text().isEmpty() && !m_filenameEdit->text().trimmed().isEmpty());
    } else if (isCloud(destination)) {
        m_shareButton->setText(tr("Share"));
        m_shareButton->setEnabled(isSignedIn(destination));
    }
}

void ShareDialog::updateAuthState()
{
    const int destination = currentDestination();
    m_destinationStack->setCurrentIndex(destination);
    if (isCloud(destination)) {
        const QString service = tr(kServiceNames[destination]);
        if (isSignedIn(destination)) {
            m_authButtons[destination]->setText(tr("Sign Out"));
            m_statusLabels[destination]->setText(tr("Signed in to %1.").arg(service));
        } else {
            m_authButtons[destination]->setText(tr("Sign In..."));
            m_statusLabels[destination]->setText(tr("Sign in to %1 to upload and create a share link.").arg(service));
        }
    }
    updateShareButton();
}

int ShareDialog::currentDestination() const
{
    return m_destinationCombo->currentData().toInt();
}

void ShareDialog::authButtonClicked(int destination)
{
    if (isSignedIn(destination)) {
        WITH_UPLOADER(destination, [](auto *uploader) { uploader->signOut(); });
        updateAuthState();
        return;
    }
    m_statusLabels[destination]->setText(tr("Opening browser for sign in..."));
    m_authButtons[destination]->setEnabled(false);
    WITH_UPLOADER(destination, [](auto *uploader) { uploader->authenticate(); });
}

void ShareDialog::authComplete(int destination, bool success)
{
    m_authButtons[destination]->setEnabled(true);
    updateAuthState();
    const QString service = tr(kServiceNames[destination]);
    m_statusLabels[destination]->setText(success ? tr("Signed in to %1.").arg(service)
                                                 : tr("%1 sign in failed.").arg(service));
}

void ShareDialog::onDropboxAuthButtonClicked()
{
    authButtonClicked(Dropbox);
}

void ShareDialog::onDropboxAuthComplete(bool success)
{
    authComplete(Dropbox, success);
}

void ShareDialog::onGoogleDriveAuthButtonClicked()
{
    authButtonClicked(GoogleDrive);
}

void ShareDialog::onGoogleDriveAuthComplete(bool success)
{
    authComplete(GoogleDrive, success);
}

void ShareDialog::onOneDriveAuthButtonClicked()
{
    authButtonClicked(OneDrive);
}

void ShareDialog::onOneDriveAuthComplete(bool success)
{
    authComplete(OneDrive, success);
}

void ShareDialog::on_destinationCombo_currentIndexChanged(int)
{
    m_urlEdit->hide();
    m_copyLinkButton->hide();
    m_openFolderButton->hide();
    m_shareButton->show();
    m_statusLabel->clear();
    saveSettings();
    updateAuthState();
    updateFileNamePreview();
}

void ShareDialog::on_profileCombo_currentIndexChanged(int)
{
    applyRangePreset(m_rangeCombo->currentText());
}

void ShareDialog::on_rangeCombo_currentTextChanged(const QString &text)
{
    applyRangePreset(text);
}

void ShareDialog::on_browseButton_clicked()
{
    const QString chosen = chooseOutputFolder(this, tr("Select Output Directory"), m_outputDirEdit->text(),
                                              m_hooks.fileDialogOptions);
    if (chosen.isEmpty())
        return;
    m_outputDirEdit->setText(chosen);
    saveSettings();
    updateFileNamePreview();
}

void ShareDialog::loadSettings()
{
    QString folder;
    int code = 0;
    for (const AppPreferenceRecord &record : AppPreferencesRepository().loadByCategory(kCategory)) {
        if (record.key == kLastOutputDir)
            folder = record.value;
        else if (record.key == kLastDestination)
            code = record.value.toInt();
    }
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        m_outputDirEdit->setText(folder);
    const int index = m_destinationCombo->findData(code);
    if (index >= 0) {
        const QSignalBlocker blocker(m_destinationCombo);
        m_destinationCombo->setCurrentIndex(index);
    }
    updateAuthState();
    updateFileNamePreview();
}

void ShareDialog::saveSettings()
{
    AppPreferencesRepository repository;
    repository.save(kCategory, kLastOutputDir, m_outputDirEdit->text());
    repository.save(kCategory, kLastDestination, currentDestination());
}

bool ShareDialog::confirmMedicalDataSharing()
{
    if (m_confirmed)
        return true;
    const QString title = tr("Sharing Medical Data");
    const QString text = tr(
        "You are about to share a file containing your sleep therapy data.\n\n"
        "\u2022 The file contains session data, events, and machine settings\n"
        "  for the selected date range\n"
        "\u2022 Personal information (name, DOB, contact details) will be removed\n\n"
        "Make sure you trust the recipient before sharing this data.");
    if (!confirmUnderstood(this, title, tr("<b>Important: You are sharing medical data</b>"), text,
                           tr("I understand this data will be shared with another person")))
        return false;
    m_confirmed = true;
    return true;
}

void ShareDialog::on_shareButton_clicked()
{
    if (!hasProfile()) {
        messageBoxWarning(this, tr("Share Profile"), tr("No profile selected."), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (!confirmMedicalDataSharing())
        return;

    m_cancelled = false;
    setBusy(true);
    m_progressBar->show();
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_statusLabel->setText(tr("Creating file..."));

    m_backup = new ProfileBackup(m_profileIds.at(m_profileCombo->currentIndex()), this);
    if (isCloud(currentDestination())) {
        const QString name = generateFileName();
        m_tempFilePath = QDir::tempPath() + QLatin1Char('/') + name;
        QFile::remove(m_tempFilePath);
        m_backup->setOutputPath(QDir::tempPath());
        m_backup->setOutputFileName(name);
    } else {
        if (m_outputDirEdit->text().isEmpty()) {
            messageBoxWarning(this, tr("Share Profile"), tr("Please select an output directory."), QMessageBox::Ok,
                              QMessageBox::Ok);
            m_backup = nullptr;
            setBusy(false);
            m_progressBar->hide();
            return;
        }
        m_backup->setOutputPath(m_outputDirEdit->text());
        // Only the name counts: the package always lands in the chosen folder.
        const QString typed = QDir::fromNativeSeparators(m_filenameEdit->text().trimmed());
        const QString fileName = typed.mid(typed.lastIndexOf(QLatin1Char('/')) + 1);
        if (!fileName.isEmpty())
            m_backup->setOutputFileName(fileName);
    }
    m_backup->setPackageType(QStringLiteral("share"));
    m_backup->setPrivacyMode(true);
    m_backup->setIncludeSdData(false);
    m_backup->setDateRange(m_fromDate->date(), m_toDate->date());
    connect(m_backup, &ProfileBackup::progressChanged, this, &ShareDialog::onProgressChanged);
    connect(m_backup, &ProfileBackup::backupCompleted, this, &ShareDialog::onBackupCompleted);
    connect(m_backup, &ProfileBackup::backupFailed, this, &ShareDialog::onBackupFailed);
    m_backup->createBackup();
}

void ShareDialog::onProgressChanged(int percent, const QString &message)
{
    m_progressBar->setValue(percent);
    m_statusLabel->setText(message);
}

void ShareDialog::onBackupCompleted(const QString &path)
{
    m_backup = nullptr;
    m_progressBar->setValue(100);
    m_createdFilePath = path;
    if (isCloud(currentDestination())) {
        m_progressBar->setRange(0, 0);
        m_statusLabel->setText(tr("Uploading..."));
        startCloudUpload(path);
        return;
    }
    m_statusLabel->setText(
        tr("File created: %1  (%2)").arg(QFileInfo(path).fileName(), BackupDialog::sizeText(QFileInfo(path).size())));
    m_openFolderButton->show();
    m_shareButton->hide();
    m_inProgress = false;
    m_closeButton->setText(tr("Close"));
    m_closeButton->setEnabled(true);
}

void ShareDialog::onBackupFailed(const QString &error)
{
    m_backup = nullptr;
    removeTempFile();
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    if (m_cancelled) {
        m_cancelled = false;
        m_statusLabel->setText(tr("Share cancelled."));
    } else {
        m_statusLabel->setText(tr("Failed to create file."));
        messageBoxCritical(this, tr("Share Failed"), tr("Could not create the sharing file.\n\n%1").arg(error),
                           QMessageBox::Ok, QMessageBox::Ok);
    }
    setBusy(false);
    m_progressBar->hide();
}

void ShareDialog::startCloudUpload(const QString &path)
{
    m_uploading = true;
    const auto start = [this, &path](auto *uploader) {
        using Uploader = std::remove_pointer_t<decltype(uploader)>;
        uploader->setFilePath(path);
        connect(uploader, &Uploader::uploadProgress, this, &ShareDialog::onUploadProgress, Qt::UniqueConnection);
        connect(uploader, &Uploader::uploadFinished, this, &ShareDialog::onUploadFinished, Qt::UniqueConnection);
        connect(uploader, &Uploader::uploadFailed, this, &ShareDialog::onUploadFailed, Qt::UniqueConnection);
        uploader->upload();
    };
    WITH_UPLOADER(currentDestination(), start);
}

void ShareDialog::onUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    if (bytesTotal <= 0)
        return;
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(int(bytesSent * 100 / bytesTotal));
    const auto amount = [bytesTotal](qint64 bytes) {
        return bytesTotal < 1048576 ? QString::number(bytes / 1024) + QStringLiteral(" KB")
                                    : QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    };
    m_statusLabel->setText(tr("Uploading... (%1 / %2)").arg(amount(bytesSent), amount(bytesTotal)));
}

void ShareDialog::onUploadFinished(const QString &shareUrl)
{
    m_uploading = false;
    removeTempFile();
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(100);
    QApplication::clipboard()->setText(shareUrl);
    m_statusLabel->setText(tr("Upload complete. Link copied to clipboard."));
    m_urlEdit->setText(shareUrl);
    m_urlEdit->show();
    m_urlEdit->selectAll();
    m_copyLinkButton->show();
    m_shareButton->hide();
    m_inProgress = false;
    m_closeButton->setText(tr("Close"));
    m_closeButton->setEnabled(true);
}

void ShareDialog::onUploadFailed(const QString &error)
{
    // An uploader also reports a failed sign-in from its button this way; no share is running then.
    if (!m_uploading)
        return;
    m_uploading = false;
    removeTempFile();
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    if (m_cancelled) {
        m_cancelled = false;
        m_statusLabel->setText(tr("Share cancelled."));
    } else {
        m_statusLabel->setText(tr("Upload failed."));
        messageBoxWarning(this, tr("Upload Failed"), error, QMessageBox::Ok, QMessageBox::Ok);
    }
    setBusy(false);
    updateShareButton();
}

void ShareDialog::setBusy(bool busy)
{
    m_inProgress = busy;
    for (QWidget *widget : std::initializer_list<QWidget *>{m_profileCombo, m_rangeCombo, m_destinationCombo,
                                                            m_shareButton, m_browseButton, m_authButtons[Dropbox],
                                                            m_authButtons[GoogleDrive], m_authButtons[OneDrive]})
        widget->setEnabled(!busy);
    m_closeButton->setText(tr("Cancel"));
    m_closeButton->setEnabled(true);
    m_filenameEdit->setEnabled(!busy && currentDestination() == File && !m_outputDirEdit->text().isEmpty());
}

void ShareDialog::onCloseClicked()
{
    if (!m_inProgress) {
        reject();
        return;
    }
    m_cancelled = true;
    // An aborted request may end the upload inside cancel(), so the button changes first.
    m_closeButton->setEnabled(false);
    m_closeButton->setText(tr("Cancelling..."));
    if (m_backup)
        m_backup->cancel();
    if (m_uploading) {
        m_dropbox->cancel();
        m_googleDrive->cancel();
        m_oneDrive->cancel();
    }
}

void ShareDialog::onCopyLinkClicked()
{
    QApplication::clipboard()->setText(m_urlEdit->text());
    m_statusLabel->setText(tr("Link copied to clipboard."));
}

void ShareDialog::onOpenFolderClicked()
{
    if (m_createdFilePath.isEmpty())
        return;
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(m_createdFilePath).absolutePath());
    if (m_hooks.openUrl)
        m_hooks.openUrl(folder);
    else
        QDesktopServices::openUrl(folder);
}

void ShareDialog::removeTempFile()
{
    if (m_tempFilePath.isEmpty())
        return;
    QFile::remove(m_tempFilePath);
    m_tempFilePath.clear();
}
