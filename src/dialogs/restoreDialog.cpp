#include "dialogs/restoreDialog.h"

#include "DormLib/backup/backupManifest.h"
#include "DormLib/backup/profileRestore.h"
#include "DormLib/cloud/cloudDownloader.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/preferencesRepository.h"
#include "DormLib/profiles/preferences.h"
#include "dialogs/backupDialog.h"
#include "dialogs/openFileChoice.h"
#include "dialogs/profileDialogFields.h"
#include "dialogs/screenFit.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString kCategory = QStringLiteral("RestoreDialog");
const QString kLastPackageDir = QStringLiteral("lastPackageDir");
constexpr int kCurrentSchema = BackupManifest::PackageSchemaVersion;

// Transfer amounts: KB without decimals below one MiB, else MB with one.
QString amountText(qint64 bytes, bool megabytes)
{
    if (megabytes)
        return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(bytes / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

QHBoxLayout *indentedRow(const char *name)
{
    auto *row = new QHBoxLayout;
    row->setObjectName(QLatin1String(name));
    row->addSpacerItem(new QSpacerItem(20, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
    return row;
}

} // namespace

RestoreDialog::RestoreDialog(QWidget *parent, const RestoreDialogHooks &hooks) : QDialog(parent), m_hooks(hooks)
{
    qDebug() << "RestoreDialog::RestoreDialog() entered";
    buildForm();
    resize(screenfit::boundedToScreen(this, QSize(560, 640)));
    screenfit::keepOnScreen(this);
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_infoGroup->hide();
    m_conflictGroup->hide();
    m_replaceRadio->setEnabled(true);
    m_noReplaceLabel->hide();
    connect(m_closeButton, &QPushButton::clicked, this, &RestoreDialog::onCloseClicked);
    loadSettings();
    connect(m_renameRadio, &QRadioButton::toggled, this, &RestoreDialog::onRenameToggled);
    for (QRadioButton *radio : {m_replaceRadio, m_abortRadio}) {
        connect(radio, &QRadioButton::toggled, this, [this] {
            updateRestoreButton();
            updateStatusText();
        });
    }
    connect(m_urlEdit, &QLineEdit::textChanged, this, &RestoreDialog::onUrlTextChanged);
    on_sourceLocalRadio_toggled(true);
    growToFit();
}

RestoreDialog::~RestoreDialog()
{
    if (m_validationWatcher && m_validationWatcher->isRunning())
        m_validationWatcher->waitForFinished();
    delete m_validationWatcher;
    m_validationWatcher = nullptr;
    delete m_downloader;
    m_downloader = nullptr;
    dropRestore();
}

void RestoreDialog::buildForm()
{
    setObjectName(QStringLiteral("RestoreDialog"));
    setWindowTitle(tr("Restore Profile"));
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    // What a validation shows can outgrow a small screen: the form scrolls, the progress, the
    // status and the buttons below it stay in view.
    m_formScroll = new QScrollArea(this);
    named(m_formScroll, "formScroll");
    m_formScroll->setWidgetResizable(true);
    m_formScroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget(m_formScroll);
    named(form, "form");
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setContentsMargins(0, 0, 0, 0);

    m_introLabel = new QLabel(tr("Select a backup package to restore. You can browse for a local file or paste a "
                                 "cloud share link."),
                              this);
    named(m_introLabel, "introLabel");
    m_introLabel->setWordWrap(true);
    m_introLabel->setStyleSheet(QStringLiteral("border: 1px solid; border-radius: 6px; padding: 6px;"));
    formLayout->addWidget(m_introLabel);

    auto *sourceGroup = new QGroupBox(tr("Source"), this);
    named(sourceGroup, "sourceGroup");
    auto *sourceLayout = new QVBoxLayout(sourceGroup);
    sourceLayout->setObjectName(QStringLiteral("sourceLayout"));
    m_sourceLocalRadio = new QRadioButton(tr("Local file:"), sourceGroup);
    named(m_sourceLocalRadio, "sourceLocalRadio");
    m_sourceLocalRadio->setChecked(true);
    sourceLayout->addWidget(m_sourceLocalRadio);
    auto *localFileLayout = indentedRow("localFileLayout");
    m_packagePathEdit = new QLineEdit(sourceGroup);
    named(m_packagePathEdit, "packagePathEdit");
    m_packagePathEdit->setReadOnly(true);
    m_packagePathEdit->setPlaceholderText(tr("Select a .quilm backup file..."));
    m_browseButton = new QPushButton(tr("Browse..."), sourceGroup);
    named(m_browseButton, "browseButton");
    localFileLayout->addWidget(m_packagePathEdit);
    localFileLayout->addWidget(m_browseButton);
    sourceLayout->addLayout(localFileLayout);
    m_sourceUrlRadio = new QRadioButton(tr("Cloud share link:"), sourceGroup);
    named(m_sourceUrlRadio, "sourceUrlRadio");
    sourceLayout->addWidget(m_sourceUrlRadio);
    auto *urlLayout = indentedRow("urlLayout");
    m_urlEdit = new QLineEdit(sourceGroup);
    named(m_urlEdit, "urlEdit");
    m_urlEdit->setEnabled(false);
    m_urlEdit->setPlaceholderText(tr("Paste a share link (Dropbox, Google Drive, OneDrive, Box, ...)"));
    m_downloadButton = new QPushButton(tr("Download"), sourceGroup);
    named(m_downloadButton, "downloadButton");
    m_downloadButton->setEnabled(false);
    urlLayout->addWidget(m_urlEdit);
    urlLayout->addWidget(m_downloadButton);
    sourceLayout->addLayout(urlLayout);
    auto *providerHintLayout = indentedRow("providerHintLayout");
    m_providerHintLabel = new QLabel(sourceGroup);
    named(m_providerHintLabel, "providerHintLabel");
    m_providerHintLabel->setStyleSheet(tr("color: gray; font-size: small;"));
    providerHintLayout->addWidget(m_providerHintLabel);
    sourceLayout->addLayout(providerHintLayout);
    auto *validateLayout = new QHBoxLayout;
    validateLayout->setObjectName(QStringLiteral("validateLayout"));
    validateLayout->addStretch();
    m_validateButton = new QPushButton(tr("Validate"), sourceGroup);
    named(m_validateButton, "validateButton");
    m_validateButton->setEnabled(false);
    validateLayout->addWidget(m_validateButton);
    sourceLayout->addLayout(validateLayout);
    formLayout->addWidget(sourceGroup);

    m_infoGroup = new QGroupBox(tr("Package Information"), this);
    named(m_infoGroup, "infoGroup");
    auto *infoLayout = new QFormLayout(m_infoGroup);
    infoLayout->setObjectName(QStringLiteral("infoLayout"));
    auto infoRow = [&](const char *captionName, const QString &caption, const char *valueName) {
        auto *captionLabel = new QLabel(caption, m_infoGroup);
        named(captionLabel, captionName);
        auto *value = new QLabel(m_infoGroup);
        // The package's words: markup in them stays text.
        value->setTextFormat(Qt::PlainText);
        named(value, valueName);
        infoLayout->addRow(captionLabel, value);
        return value;
    };
    m_infoUsernameLabel = infoRow("infoUsernameCaption", tr("Username:"), "infoUsernameLabel");
    m_infoTypeLabel = infoRow("infoTypeCaption", tr("Export type:"), "infoTypeLabel");
    m_infoDateRangeLabel = infoRow("infoDateRangeCaption", tr("Date range:"), "infoDateRangeLabel");
    m_infoPrivacyLabel = infoRow("infoPrivacyCaption", tr("Privacy applied:"), "infoPrivacyLabel");
    m_infoSessionsLabel = infoRow("infoSessionsCaption", tr("Sessions:"), "infoSessionsLabel");
    m_infoSizeLabel = infoRow("infoSizeCaption", tr("Package size:"), "infoSizeLabel");
    formLayout->addWidget(m_infoGroup);

    m_nameGroup = new QGroupBox(tr("Restore Options"), this);
    named(m_nameGroup, "nameGroup");
    auto *nameLayout = new QFormLayout(m_nameGroup);
    nameLayout->setObjectName(QStringLiteral("nameLayout"));
    auto *profileNameCaption = new QLabel(tr("Restore profile as:"), m_nameGroup);
    named(profileNameCaption, "profileNameCaption");
    m_profileNameEdit = new QLineEdit(m_nameGroup);
    named(m_profileNameEdit, "profileNameEdit");
    m_profileNameEdit->setPlaceholderText(tr("Enter profile name..."));
    nameLayout->addRow(profileNameCaption, m_profileNameEdit);
    formLayout->addWidget(m_nameGroup);

    m_conflictGroup = new QGroupBox(tr("Profile Name Conflict"), this);
    named(m_conflictGroup, "conflictGroup");
    auto *conflictLayout = new QVBoxLayout(m_conflictGroup);
    conflictLayout->setObjectName(QStringLiteral("conflictLayout"));
    auto *conflictLabel =
        new QLabel(tr("A profile with this name already exists. Choose how to resolve:"), m_conflictGroup);
    named(conflictLabel, "conflictLabel");
    conflictLabel->setWordWrap(true);
    m_abortRadio = new QRadioButton(tr("Abort \u2014 do not import"), m_conflictGroup);
    named(m_abortRadio, "abortRadio");
    m_abortRadio->setChecked(true);
    m_renameRadio = new QRadioButton(tr("Rename \u2014 import as a copy"), m_conflictGroup);
    named(m_renameRadio, "renameRadio");
    m_replaceRadio = new QRadioButton(tr("Replace \u2014 overwrite the existing profile (DANGEROUS)"), m_conflictGroup);
    named(m_replaceRadio, "replaceRadio");
    m_noReplaceLabel = new QLabel(m_conflictGroup);
    m_noReplaceLabel->setTextFormat(Qt::PlainText);
    named(m_noReplaceLabel, "noReplaceLabel");
    m_noReplaceLabel->setWordWrap(true);
    for (QWidget *widget : std::initializer_list<QWidget *>{conflictLabel, m_abortRadio, m_renameRadio, m_replaceRadio,
                                                            m_noReplaceLabel})
        conflictLayout->addWidget(widget);
    formLayout->addWidget(m_conflictGroup);

    formLayout->addSpacerItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_formScroll->setWidget(form);
    mainLayout->addWidget(m_formScroll);
    m_progressBar = new QProgressBar(this);
    named(m_progressBar, "progressBar");
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    mainLayout->addWidget(m_progressBar);
    m_statusLabel = new QLabel(this);
    // It names what the package holds: markup there stays text.
    m_statusLabel->setTextFormat(Qt::PlainText);
    named(m_statusLabel, "statusLabel");
    m_statusLabel->setWordWrap(true);
    mainLayout->addWidget(m_statusLabel);
    m_replaceWarningLabel = new QLabel(tr("WARNING: SD card images in profile will be deleted and replaced by those in "
                                          "the backup file."),
                                       this);
    m_replaceWarningLabel->setTextFormat(Qt::PlainText);
    named(m_replaceWarningLabel, "replaceWarningLabel");
    m_replaceWarningLabel->setWordWrap(true);
    m_replaceWarningLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_replaceWarningLabel->hide();
    mainLayout->addWidget(m_replaceWarningLabel);

    auto *buttonLayout = new QHBoxLayout;
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_restoreButton = new QPushButton(tr("Restore"), this);
    named(m_restoreButton, "restoreButton");
    m_restoreButton->setEnabled(false);
    m_closeButton = new QPushButton(tr("Cancel"), this);
    named(m_closeButton, "closeButton");
    buttonLayout->addWidget(m_restoreButton);
    buttonLayout->addWidget(m_closeButton);
    mainLayout->addLayout(buttonLayout);
}

QString RestoreDialog::profileFolder(const QString &name) const
{
    if (!p_pref)
        return QString();
    return p_pref->Expand(QStringLiteral("{home}/Profiles")) + QLatin1Char('/') + name;
}

bool RestoreDialog::manifestIncludesSdData() const
{
    return m_restore
           && m_restore->manifest()
                  .value(QStringLiteral("export_options"))
                  .toObject()
                  .value(QStringLiteral("includes_sd_data"))
                  .toBool(false);
}

void RestoreDialog::loadSettings()
{
    for (const AppPreferenceRecord &record : AppPreferencesRepository().loadByCategory(kCategory)) {
        if (record.key == kLastPackageDir)
            m_lastPackageDir = record.value;
    }
}

void RestoreDialog::saveSettings()
{
    AppPreferencesRepository().save(kCategory, kLastPackageDir, m_lastPackageDir);
}

void RestoreDialog::setBusy(bool busy)
{
    if (busy) {
        for (QWidget *widget : std::initializer_list<QWidget *>{m_browseButton, m_downloadButton, m_validateButton,
                                                                m_urlEdit, m_restoreButton})
            widget->setEnabled(false);
    } else {
        const bool local = m_sourceLocalRadio->isChecked();
        m_browseButton->setEnabled(local);
        m_downloadButton->setEnabled(!local && !m_urlEdit->text().trimmed().isEmpty());
        m_validateButton->setEnabled(!m_packagePathEdit->text().isEmpty());
        m_urlEdit->setEnabled(!local);
        updateRestoreButton();
    }
    for (QWidget *widget : std::initializer_list<QWidget *>{m_closeButton, m_profileNameEdit, m_abortRadio,
                                                            m_renameRadio, m_replaceRadio, m_sourceLocalRadio,
                                                            m_sourceUrlRadio})
        widget->setEnabled(!busy);
}

void RestoreDialog::hideValidatedGroups()
{
    m_infoGroup->hide();
    m_nameGroup->hide();
    m_conflictGroup->hide();
    m_replaceRadio->setEnabled(true);
    m_noReplaceLabel->hide();
    m_replaceWarningLabel->hide();
    m_restoreButton->setEnabled(false);
}

// The validation task uses the restore object until it ends.
void RestoreDialog::dropRestore()
{
    if (m_validationWatcher && m_validationWatcher->isRunning())
        m_validationWatcher->waitForFinished();
    delete m_restore;
    m_restore = nullptr;
}

void RestoreDialog::resetValidation()
{
    dropRestore();
    m_isSharePackage = false;
    m_includesSdData = false;
    m_existingHasBackup = false;
    hideValidatedGroups();
    m_progressBar->setValue(0);
    m_statusLabel->clear();
}

void RestoreDialog::on_sourceLocalRadio_toggled(bool checked)
{
    m_packagePathEdit->setEnabled(checked);
    m_browseButton->setEnabled(checked);
    m_urlEdit->setEnabled(!checked);
    m_downloadButton->setEnabled(!checked && !m_urlEdit->text().trimmed().isEmpty());
    m_providerHintLabel->setVisible(!checked);
    m_validateButton->setEnabled(checked && !m_packagePathEdit->text().isEmpty());
    resetValidation();
}

void RestoreDialog::onUrlTextChanged(const QString &text)
{
    const QString t = text.trimmed();
    m_downloadButton->setEnabled(!t.isEmpty() && m_sourceUrlRadio->isChecked());
    if (t.isEmpty()) {
        m_providerHintLabel->clear();
        return;
    }
    const CloudProvider provider = CloudDownloader::detectProvider(QUrl(t));
    if (CloudDownloader::isProviderSupported(provider))
        m_providerHintLabel->setText(tr("Detected: %1").arg(CloudDownloader::providerName(provider)));
    else if (provider == CloudProvider::ProtonDrive)
        m_providerHintLabel->setText(tr("Proton Drive links require manual download"));
    else
        m_providerHintLabel->setText(tr("Unrecognized service \u2014 you may need to download the file manually"));
}

void RestoreDialog::on_browseButton_clicked()
{
    const QString start = m_lastPackageDir.isEmpty()
                              ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                              : m_lastPackageDir;
    const QString chosen = openFileChoice(this, tr("Open Backup Package"), start,
                                          tr("Quilm Backup Files (*.quilm);;All Files (*)"), m_hooks.fileDialogOptions);
    if (chosen.isEmpty())
        return;
    m_lastPackageDir = QFileInfo(chosen).absolutePath();
    saveSettings();
    resetValidation();
    m_packagePathEdit->setText(chosen);
    m_validateButton->setEnabled(true);
}

void RestoreDialog::on_downloadButton_clicked()
{
    const QString t = m_urlEdit->text().trimmed();
    if (t.isEmpty())
        return;
    const QUrl url(t);
    if (!url.isValid()) {
        messageBoxWarning(this, tr("Restore Profile"), tr("The URL you entered is not valid."), QMessageBox::Ok,
                          QMessageBox::Ok);
        return;
    }
    delete m_downloader;
    m_downloader = nullptr;
    resetValidation();
    m_packagePathEdit->clear();
    m_downloader = new CloudDownloader(this);
    m_downloader->setUrl(url);
    connect(m_downloader, &CloudDownloader::downloadProgress, this, &RestoreDialog::onDownloadProgress);
    connect(m_downloader, &CloudDownloader::downloadFinished, this, &RestoreDialog::onDownloadFinished);
    connect(m_downloader, &CloudDownloader::downloadFailed, this, &RestoreDialog::onDownloadFailed);
    setBusy(true);
    m_statusLabel->setText(
        tr("Downloading from %1...").arg(CloudDownloader::providerName(CloudDownloader::detectProvider(url))));
    m_progressBar->setValue(0);
    m_downloader->startDownload();
}

void RestoreDialog::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesTotal <= 0) {
        m_progressBar->setRange(0, 0);
        m_statusLabel->setText(
            tr("Downloading... (%1 received)").arg(amountText(bytesReceived, bytesReceived >= 1048576)));
        return;
    }
    m_progressBar->setValue(int(bytesReceived * 100 / bytesTotal));
    const bool megabytes = bytesTotal >= 1048576;
    m_statusLabel->setText(tr("Downloading... (%1 / %2)")
                               .arg(amountText(bytesReceived, megabytes), amountText(bytesTotal, megabytes)));
}

void RestoreDialog::onDownloadFinished(const QString &localPath)
{
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(100);
    m_statusLabel->setText(tr("Download complete. Validating..."));
    m_packagePathEdit->setText(localPath);
    m_validateButton->setEnabled(true);
    setBusy(false);
    on_validateButton_clicked();
}

void RestoreDialog::onDownloadFailed(const QString &error)
{
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_statusLabel->setText(tr("Download failed."));
    messageBoxWarning(this, tr("Download Failed"), error, QMessageBox::Ok, QMessageBox::Ok);
    setBusy(false);
}

void RestoreDialog::on_validateButton_clicked()
{
    qDebug() << "RestoreDialog::validateButton_clicked()";
    const QString path = m_packagePathEdit->text();
    if (path.isEmpty())
        return;
    dropRestore();
    hideValidatedGroups();
    m_statusLabel->setText(tr("Validating..."));
    setBusy(true);
    m_progressBar->setRange(0, 0);

    m_restore = new ProfileRestore(path, this);
    delete m_validationWatcher;
    m_validationWatcher = new QFutureWatcher<bool>(this);
    connect(m_validationWatcher, &QFutureWatcher<bool>::finished, this, &RestoreDialog::onValidationFinished);
    ProfileRestore *restore = m_restore;
    m_validationWatcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [restore] { return restore->validatePackage(); }));
}

void RestoreDialog::onValidationFinished()
{
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    setBusy(false);
    if (!m_restore)
        return;
    const bool ok = m_validationWatcher->result();
    if (ok && m_restore->checkCompatibility()) {
        const QJsonObject json = m_restore->manifest();
        const int schema = BackupManifest::heldSchemaVersion(json);
        if (schema <= kCurrentSchema - 1)
            messageBoxWarning(this, tr("Restore Profile"),
                              tr("This backup was created with an older database schema (v%1; current is v%2).\n\n"
                                 "Your sleep session data will be fully restored. Some settings or report "
                                 "configurations may not be restored and will be regenerated by Quilm on first use."
                                 "\n\nClick Validate to continue.")
                                  .arg(schema)
                                  .arg(kCurrentSchema),
                              QMessageBox::Ok, QMessageBox::Ok);
        const QString type = json.value(QStringLiteral("package_type")).toString();
        if (!type.isEmpty())
            m_isSharePackage = type == QLatin1String("share");
        else
            m_isSharePackage = QFileInfo(m_packagePathEdit->text())
                                   .fileName()
                                   .startsWith(QLatin1String("share_"), Qt::CaseInsensitive);
        BackupManifest manifest;
        manifest.fromJson(json);
        QString name;
        if (BackupManifest::isValidManifest(manifest.toJson())) {
            displayPackageInfo(manifest);
            m_infoGroup->show();
            name = manifest.profileUsername();
        }
        if (m_isSharePackage && !name.isEmpty())
            name += tr(" (Shared)");
        {
            const QSignalBlocker blocker(m_profileNameEdit);
            m_profileNameEdit->setText(name);
        }
        m_nameGroup->show();
        checkNameConflict(name);
        QTimer::singleShot(0, this, &RestoreDialog::moveOntoScreen);
        return;
    }
    const QString error = m_restore->lastError();
    if (ok) {
        m_statusLabel->setText(tr("Incompatible: %1").arg(terminalSafe(error)));
        messageBoxWithIcon(QMessageBox::Warning, this, tr("Restore Profile"),
                           tr("This backup cannot be restored.\n\n%1").arg(terminalSafe(error)), QMessageBox::Ok,
                           QMessageBox::Ok, Qt::PlainText);
    } else {
        m_statusLabel->setText(tr("Validation failed: %1").arg(terminalSafe(error)));
        messageBoxWithIcon(QMessageBox::Warning, this, tr("Restore Profile"),
                           tr("The selected file is not a valid backup package.\n\n%1").arg(terminalSafe(error)),
                           QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    }
    dropRestore();
    m_restoreButton->setEnabled(false);
}

void RestoreDialog::displayPackageInfo(const BackupManifest &manifest)
{
    qDebug() << "RestoreDialog::displayPackageInfo() entered";
    m_infoUsernameLabel->setText(terminalSafe(manifest.profileUsername()));
    m_infoTypeLabel->setText(manifest.isPartial() ? tr("Partial (date range)") : tr("Full export"));
    if (!manifest.isPartial()) {
        m_infoDateRangeLabel->setText(tr("All dates"));
    } else if (manifest.startDate().isValid() && manifest.endDate().isValid()) {
        m_infoDateRangeLabel->setText(QStringLiteral("%1 \u2013 %2").arg(manifest.startDate().toString(Qt::ISODate),
                                                                        manifest.endDate().toString(Qt::ISODate)));
    } else {
        m_infoDateRangeLabel->setText(tr("(not recorded)"));
    }
    m_infoPrivacyLabel->setText(manifest.privacyApplied() ? tr("Yes") : tr("No"));
    m_infoSessionsLabel->setText(QString::number(manifest.sessionsCount()));
    m_infoSizeLabel->setText(BackupDialog::sizeText(QFileInfo(m_packagePathEdit->text()).size()));
}

void RestoreDialog::on_profileNameEdit_textChanged(const QString &text)
{
    if (m_restore)
        checkNameConflict(text);
}

void RestoreDialog::checkNameConflict(const QString &name)
{
    if (!m_restore)
        return;
    if (name.trimmed().isEmpty()) {
        m_conflictGroup->hide();
        m_replaceRadio->setEnabled(true);
        m_noReplaceLabel->hide();
        m_statusLabel->setText(tr("Profile name cannot be empty."));
    } else if (m_restore->hasNameConflict(name)) {
        m_conflictGroup->show();
        m_includesSdData = manifestIncludesSdData();
        // The window still holds the open profile's rows and folder.
        const bool open = !m_hooks.openProfileName.isEmpty() && name.trimmed() == m_hooks.openProfileName;
        if (open)
            m_noReplaceLabel->setText(tr("Close the profile \"%1\" before replacing it. Use Rename to import under a "
                                         "different name.")
                                          .arg(terminalSafe(m_hooks.openProfileName)));
        else
            m_noReplaceLabel->setText(tr("Replace is not available: this backup does not include SD card data, so "
                                         "replacing would delete the existing SD card data permanently. Use Rename "
                                         "to import under a different name."));
        m_replaceRadio->setEnabled(m_includesSdData && !open);
        m_noReplaceLabel->setVisible(!m_includesSdData || open);
        m_existingHasBackup = false;
        const QString folder = profileFolder(name);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            const QStringList subfolders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
            for (const QString &sub : subfolders) {
                if (QFileInfo(folder + QLatin1Char('/') + sub + QStringLiteral("/Backup")).isDir()) {
                    m_existingHasBackup = true;
                    break;
                }
            }
        }
        m_renameRadio->setText(tr("Rename \u2014 import as \"%1\"").arg(terminalSafe(makeUniqueName(name))));
        m_abortRadio->setChecked(true);
        updateStatusText();
    } else {
        m_includesSdData = false;
        m_existingHasBackup = false;
        m_conflictGroup->hide();
        m_replaceRadio->setEnabled(true);
        m_noReplaceLabel->hide();
        updateStatusText();
    }
    updateRestoreButton();
    growToFit();
}

QString RestoreDialog::makeUniqueName(const QString &name)
{
    static const QRegularExpression copySuffix(QStringLiteral(" \\(copy \\d+\\)$"));
    QString base = name;
    base.remove(copySuffix);
    for (int n = 2; n <= 999; ++n) {
        const QString candidate = base + tr(" (copy %1)").arg(n);
        if (!m_restore || !m_restore->hasNameConflict(candidate))
            return candidate;
    }
    return base + tr(" (copy %1)").arg(999);
}

void RestoreDialog::updateStatusText()
{
    const bool conflict = !m_conflictGroup->isHidden();
    QString text;
    if (conflict)
        text = tr("A profile named \"%1\" already exists. Select a resolution option.")
                   .arg(terminalSafe(m_profileNameEdit->text().trimmed()));
    else if (m_restore)
        text = tr("Package validated successfully.");
    m_statusLabel->setText(text);
    m_replaceWarningLabel->setVisible(m_includesSdData && m_existingHasBackup && conflict
                                      && m_replaceRadio->isChecked());
}

void RestoreDialog::updateRestoreButton()
{
    m_restoreButton->setEnabled(m_restore && !m_profileNameEdit->text().trimmed().isEmpty()
                                && (m_conflictGroup->isHidden() || !m_abortRadio->isChecked()));
}

void RestoreDialog::onRenameToggled(bool checked)
{
    const QString trimmed = m_profileNameEdit->text().trimmed();
    if (checked && !trimmed.isEmpty()) {
        m_profileNameEdit->setText(makeUniqueName(trimmed));
        return;
    }
    updateRestoreButton();
    updateStatusText();
}

void RestoreDialog::on_restoreButton_clicked()
{
    if (!m_restore)
        return;
    const QString name = m_profileNameEdit->text().trimmed();
    if (name.isEmpty()) {
        m_statusLabel->setText(tr("Profile name cannot be empty."));
        return;
    }
    // Refused as the new-profile wizard refuses it, before anything is written.
    if (!profileNameUsable(this, name))
        return;
    m_restore->setNewUserName(name);
    ProfileRestore::ConflictStrategy strategy = ProfileRestore::Abort;
    if (!m_conflictGroup->isHidden()) {
        if (m_abortRadio->isChecked())
            return;
        if (m_renameRadio->isChecked()) {
            strategy = ProfileRestore::Rename;
        } else if (m_replaceRadio->isChecked()) {
            const bool deletesBackup =
                manifestIncludesSdData() && QFileInfo(profileFolder(name) + QStringLiteral("/Backup")).isDir();
            const QString title = deletesBackup ? tr("Confirm Replace \u2014 Backup Data Will Be Deleted")
                                                : tr("Confirm Replace");
            const QString text = deletesBackup
                ? tr("WARNING: The existing profile \"%1\" contains a Backup directory that holds CPAP backup "
                     "data.\n\nBecause this restore package includes SD card data, the entire profile directory "
                     "\u2014 including all CPAP backup data \u2014 will be permanently deleted and replaced.\n\n"
                     "This cannot be undone. Are you sure you want to continue?")
                      .arg(terminalSafe(name))
                : tr(
                    "This will permanently delete the existing profile and all its data.\n\nAre you sure you "
                    "want to replace it?");
            if (messageBoxWithIcon(QMessageBox::Warning, this, title, text, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No, Qt::PlainText)
                != QMessageBox::Yes)
                return;
            strategy = ProfileRestore::Replace;
        }
    }
    m_restore->setConflictStrategy(strategy);
    connect(m_restore, &ProfileRestore::progressChanged, this, &RestoreDialog::onProgressChanged, Qt::UniqueConnection);
    connect(m_restore, &ProfileRestore::restoreCompleted, this, &RestoreDialog::onRestoreCompleted,
            Qt::UniqueConnection);
    connect(m_restore, &ProfileRestore::restoreFailed, this, &RestoreDialog::onRestoreFailed, Qt::UniqueConnection);
    m_inProgress = true;
    m_cancelled = false;
    setBusy(true);
    m_closeButton->setText(tr("Cancel"));
    m_closeButton->setEnabled(true);
    m_progressBar->setValue(0);
    m_statusLabel->setText(tr("Starting restore..."));
    m_replaceWarningLabel->hide();
    m_restore->restoreProfile();
}

void RestoreDialog::onProgressChanged(int percent, const QString &message)
{
    m_progressBar->setValue(percent);
    m_statusLabel->setText(message);
    qDebug() << "RestoreDialog::onProgressChanged:" << percent << message;
}

void RestoreDialog::onRestoreCompleted(qint64 profileId, const QString &username)
{
    m_inProgress = false;
    m_progressBar->setValue(100);
    m_statusLabel->setText(tr("Restore complete."));
    if (profileId > 0)
        PreferencesRepository().savePreference(profileId, QStringLiteral("profile"), QStringLiteral("Source"),
                                               m_isSharePackage ? QStringLiteral("Share") : QStringLiteral("Backup"));
    // The name comes from the package.
    messageBoxWithIcon(QMessageBox::Information, this, tr("Restore Complete"),
                       tr("Profile \"%1\" restored successfully.").arg(terminalSafe(username)), QMessageBox::Ok,
                       QMessageBox::Ok, Qt::PlainText);
    accept();
}

void RestoreDialog::onRestoreFailed(const QString &error)
{
    m_inProgress = false;
    m_progressBar->setValue(0);
    setBusy(false);
    m_closeButton->setText(tr("Cancel"));
    m_closeButton->setEnabled(true);
    if (m_cancelled) {
        m_cancelled = false;
        m_statusLabel->setText(tr("Restore cancelled."));
        return;
    }
    m_statusLabel->setText(tr("Restore failed."));
    messageBoxWithIcon(
        QMessageBox::Critical, this, tr("Restore Failed"),
        tr("The restore could not be completed. The database was not modified.\n\n%1").arg(terminalSafe(error)),
        QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
}

void RestoreDialog::reject()
{
    if (m_inProgress) {
        if (!m_cancelled)
            onCloseClicked();
        return;
    }
    QDialog::reject();
}

void RestoreDialog::onCloseClicked()
{
    if (!m_inProgress) {
        reject();
        return;
    }
    m_cancelled = true;
    if (m_restore)
        m_restore->cancel();
    m_closeButton->setEnabled(false);
    m_closeButton->setText(tr("Cancelling..."));
}

// Wrapped texts shown after a validation need more height than the form started with; the
// screen bounds it, and the form scrolls beyond.
void RestoreDialog::growToFit()
{
    // As wide as the form needs beside a scroll bar, as far as the screen allows.
    layout()->activate();
    const QWidget *form = m_formScroll->widget();
    const int sides = width() - m_formScroll->width();
    const int formWidth = form->minimumSizeHint().width() + m_formScroll->verticalScrollBar()->sizeHint().width();
    m_formScroll->setMinimumWidth(screenfit::boundedToScreen(this, QSize(formWidth + sides, 0)).width() - sides);
    layout()->activate();
    // The scroll area's own geometry: its viewport follows only once the dialog is shown.
    const int formHeight = form->hasHeightForWidth() ? form->heightForWidth(m_formScroll->width())
                                                     : form->sizeHint().height();
    const int needed = height() - m_formScroll->height() + formHeight;
    const int target = screenfit::boundedToScreen(this, QSize(width(), needed)).height();
    if (target > height())
        resize(width(), target);
}

// Shown or grown, the dialog and its buttons stay on the screen.
void RestoreDialog::moveOntoScreen()
{
    screenfit::fitOntoScreen(this);
}

