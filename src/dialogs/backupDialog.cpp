#include "dialogs/backupDialog.h"

#include "DormLib/backup/profileBackup.h"
#include "DormLib/common/fileUtils.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/databaseManager.h"
#include "dialogs/elidingComboBox.h"
#include "dialogs/profileDialogFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString kCategory = QStringLiteral("BackupDialog");
const QString kLastOutputDir = QStringLiteral("lastOutputDir");
const char *const kEverything = QT_TRANSLATE_NOOP("BackupDialog", "Everything (including SD card backups)");
const char *const kCustom = QT_TRANSLATE_NOOP("BackupDialog", "Custom");

QString nowStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

} // namespace

BackupDialog::BackupDialog(QWidget *parent, const BackupDialogHooks &hooks)
    : QDialog(parent), m_hooks(hooks), m_timestamp(nowStamp())
{
    buildForm();
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    setupDateFormat();
    populateProfiles();
    m_fromDate->setDate(QDate::currentDate());
    m_toDate->setDate(QDate::currentDate());
    applyRangePreset(m_rangeCombo->currentText());

    connect(m_closeButton, &QPushButton::clicked, this, &BackupDialog::onCloseClicked);
    connect(m_outputDirEdit, &QLineEdit::textChanged, this, &BackupDialog::updateFileNamePreview);
    connect(m_privacyCheck, &QCheckBox::toggled, this, &BackupDialog::updateFileNamePreview);
    connect(m_simplifyCheck, &QCheckBox::toggled, this, &BackupDialog::updateFileNamePreview);
    connect(m_fromDate, &QDateEdit::dateChanged, this, &BackupDialog::updateFileNamePreview);
    connect(m_toDate, &QDateEdit::dateChanged, this, &BackupDialog::updateFileNamePreview);
    connect(m_filenameEdit, &QLineEdit::textChanged, this, &BackupDialog::updateBackupButton);
    loadLastOutputDir();
}

BackupDialog::~BackupDialog() = default;

void BackupDialog::buildForm()
{
    setObjectName(QStringLiteral("BackupDialog"));
    setWindowTitle(tr("Backup Profile"));
    resize(660, 450);
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));

    auto *intro = new QLabel(tr("Make a backup of a profile or a portion of a profile. SD card images are included "
                                "only if <i>Everything (including SD card backups)</i> is chosen as the date range."),
                             this);
    intro->setObjectName(QStringLiteral("introLabel"));
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("border: 1px solid; border-radius: 6px; padding: 6px;"));
    mainLayout->addWidget(intro);

    auto *profileLayout = new QHBoxLayout;
    profileLayout->setObjectName(QStringLiteral("profileLayout"));
    auto *profileLabel = new QLabel(tr("Profile:"), this);
    profileLabel->setObjectName(QStringLiteral("profileLabel"));
    m_profileCombo = new ElidingComboBox(this);
    m_profileCombo->setObjectName(QStringLiteral("profileCombo"));
    QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Fixed);
    expanding.setHorizontalStretch(1);
    m_profileCombo->setSizePolicy(expanding);
    profileLayout->addWidget(profileLabel);
    profileLayout->addWidget(m_profileCombo);
    mainLayout->addLayout(profileLayout);

    const QStringList presets{tr(kEverything), tr("Most Recent Day"), tr("Last Week"), tr("Last Fortnight"),
                              tr("Last Month"), tr("Last 6 Months"), tr("Last Year"), tr(kCustom)};
    QGroupBox *rangeGroup = makeDateRangeGroup(this, "BackupDialog", presets, m_rangeCombo, m_fromDate, m_toDate);
    mainLayout->addWidget(rangeGroup);

    auto *optionsLayout = new QHBoxLayout;
    optionsLayout->setObjectName(QStringLiteral("optionsLayout"));
    m_privacyCheck = new QCheckBox(tr("Replace personal information with blanks"), this);
    m_privacyCheck->setObjectName(QStringLiteral("privacyCheck"));
    m_simplifyCheck = new QCheckBox(tr("Simplify file name"), this);
    m_simplifyCheck->setObjectName(QStringLiteral("simplifyCheck"));
    optionsLayout->addWidget(m_privacyCheck);
    optionsLayout->addWidget(m_simplifyCheck);
    mainLayout->addLayout(optionsLayout);

    auto *outputGroup = new QGroupBox(tr("Output"), this);
    outputGroup->setObjectName(QStringLiteral("outputGroup"));
    auto *outputLayout = new QGridLayout(outputGroup);
    outputLayout->setObjectName(QStringLiteral("outputLayout"));
    auto *dirLabel = new QLabel(tr("Directory:"), outputGroup);
    dirLabel->setObjectName(QStringLiteral("dirLabel"));
    m_outputDirEdit = new QLineEdit(outputGroup);
    m_outputDirEdit->setObjectName(QStringLiteral("outputDirEdit"));
    m_browseButton = new QPushButton(tr("Browse..."), outputGroup);
    m_browseButton->setObjectName(QStringLiteral("browseButton"));
    auto *fileLabel = new QLabel(tr("File:"), outputGroup);
    fileLabel->setObjectName(QStringLiteral("fileLabel"));
    m_filenameEdit = new QLineEdit(outputGroup);
    m_filenameEdit->setObjectName(QStringLiteral("filenameEdit"));
    m_filenameEdit->setEnabled(false);
    m_filenameEdit->setPlaceholderText(tr("(select a directory first)"));
    outputLayout->addWidget(dirLabel, 0, 0);
    outputLayout->addWidget(m_outputDirEdit, 0, 1);
    outputLayout->addWidget(m_browseButton, 0, 2);
    outputLayout->addWidget(fileLabel, 1, 0);
    outputLayout->addWidget(m_filenameEdit, 1, 1, 1, 2);
    mainLayout->addWidget(outputGroup);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setValue(0);
    mainLayout->addWidget(m_progressBar);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    mainLayout->addWidget(m_statusLabel);

    auto *buttonLayout = new QHBoxLayout;
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_backupButton = new QPushButton(tr("Backup"), this);
    m_backupButton->setObjectName(QStringLiteral("backupButton"));
    m_backupButton->setEnabled(false);
    m_closeButton = new QPushButton(tr("Cancel"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    buttonLayout->addWidget(m_backupButton);
    buttonLayout->addWidget(m_closeButton);
    mainLayout->addLayout(buttonLayout);
}

void BackupDialog::setupDateFormat()
{
    setupRangeDateEdit(m_fromDate);
    setupRangeDateEdit(m_toDate);
}

void BackupDialog::populateProfiles()
{
    fillProfileCombo(m_profileCombo, m_profileIds, m_hooks.selectedProfileName);
}

void BackupDialog::applyRangePreset(const QString &preset)
{
    refreshTimestamp();
    const bool custom = preset == tr(kCustom);
    m_fromDate->setEnabled(custom);
    m_toDate->setEnabled(custom);
    if (!custom) {
        QDate from;
        QDate to;
        if (preset == tr(kEverything)) {
            from = firstSessionDay();
            to = lastSessionDay();
        } else {
            to = lastSessionDay();
            from = rangePresetFirstDay("BackupDialog", preset, to);
        }
        if (from.isValid() && to.isValid()) {
            m_fromDate->setDate(from);
            m_toDate->setDate(to);
        }
    }
    updateFileNamePreview();
}

bool BackupDialog::hasProfile() const
{
    const int index = m_profileCombo->currentIndex();
    return index >= 0 && index < m_profileIds.size();
}

QDate BackupDialog::firstSessionDay()
{
    return sessionDay("MIN");
}

QDate BackupDialog::lastSessionDay()
{
    return sessionDay("MAX");
}

// Days split at noon whatever the profile's own setting: a session before noon counts for the day before.
QDate BackupDialog::sessionDay(const char *aggregate)
{
    if (!hasProfile())
        return QDate::currentDate();
    return profileSessionDay(m_profileIds.at(m_profileCombo->currentIndex()), aggregate);
}

void BackupDialog::refreshTimestamp()
{
    m_timestamp = nowStamp();
}

void BackupDialog::updateFileNamePreview()
{
    m_backupButton->setEnabled(false);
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

    const int index = m_profileCombo->currentIndex();
    const QString label = m_privacyCheck->isChecked() ? QStringLiteral("p%1").arg(m_profileIds.at(index))
                                                      : sanitisedFileName(m_profileCombo->itemText(index));
    const QDate from = m_fromDate->date();
    const QDate to = m_toDate->date();
    const QString fromText = from.toString(QStringLiteral("yyyyMMdd"));
    const QString rest = m_simplifyCheck->isChecked()
                             ? QStringLiteral("_%1_%2.quilm").arg(fromText).arg(from.daysTo(to) + 1)
                             : QStringLiteral("_%1_%2_%3.quilm")
                                   .arg(fromText, to.toString(QStringLiteral("yyyyMMdd")), m_timestamp);
    const QString name = fittedFileName(QStringLiteral("profile_"), label, rest);
    m_filenameEdit->setText(name);
    m_filenameEdit->setEnabled(true);
    m_backupButton->setEnabled(true);
}

void BackupDialog::updateBackupButton()
{
    m_backupButton->setEnabled(!m_filenameEdit->text().trimmed().isEmpty() && m_filenameEdit->isEnabled());
}

void BackupDialog::on_profileCombo_currentIndexChanged(int)
{
    applyRangePreset(m_rangeCombo->currentText());
}

void BackupDialog::on_rangeCombo_currentTextChanged(const QString &text)
{
    applyRangePreset(text);
}

void BackupDialog::on_browseButton_clicked()
{
    const QString chosen =
        chooseOutputFolder(this, tr("Select Output Directory"), m_outputDirEdit->text(), m_hooks.fileDialogOptions);
    if (chosen.isEmpty())
        return;
    m_outputDirEdit->setText(chosen);
    saveLastOutputDir();
    refreshTimestamp();
    updateFileNamePreview();
}

void BackupDialog::loadLastOutputDir()
{
    for (const AppPreferenceRecord &record : AppPreferencesRepository().loadByCategory(kCategory)) {
        if (record.key == kLastOutputDir && !record.value.isEmpty() && QFileInfo(record.value).isDir()) {
            m_outputDirEdit->setText(record.value);
            updateFileNamePreview();
        }
    }
}

void BackupDialog::saveLastOutputDir()
{
    AppPreferencesRepository().save(kCategory, kLastOutputDir, m_outputDirEdit->text());
}

bool BackupDialog::confirmSecurityWarning()
{
    const QString title = tr("Security Warning");
    const QString heading = tr("<b>Important: Backup Security</b>");
    const QString text = QStringList({tr("Your .quilm backup contains sensitive medical data:"),
                                      tr("\u2022 Sleep therapy session data and event waveforms"),
                                      tr("\u2022 Personal information (name, date of birth, etc.)"),
                                      tr("  (unless privacy mode is enabled)"), QString(),
                                      tr("Storage recommendations:"), tr("\u2022 Store backups on encrypted storage"),
                                      tr("\u2022 Keep backups in a secure, access-controlled location"),
                                      tr("\u2022 Do not share backup files with unauthorized parties")})
                             .join(QLatin1Char('\n'));
    return confirmUnderstood(this, title, heading, text, tr("I understand and will store my backup securely"));
}

void BackupDialog::setControlsEnabled(bool enabled)
{
    for (QWidget *widget : std::initializer_list<QWidget *>{m_backupButton, m_profileCombo, m_rangeCombo,
                                                            m_browseButton, m_privacyCheck, m_simplifyCheck,
                                                            m_filenameEdit})
        widget->setEnabled(enabled);
}

void BackupDialog::on_backupButton_clicked()
{
    if (!hasProfile()) {
        messageBoxWarning(this, tr("Backup Profile"), tr("No profile selected."), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (m_outputDirEdit->text().isEmpty()) {
        messageBoxWarning(this, tr("Backup Profile"), tr("Please select an output directory."), QMessageBox::Ok,
                          QMessageBox::Ok);
        return;
    }
    if (!confirmSecurityWarning())
        return;

    m_inProgress = true;
    m_cancelled = false;
    setControlsEnabled(false);
    m_closeButton->setText(tr("Cancel"));
    m_progressBar->setValue(0);
    m_statusLabel->setText(tr("Starting backup..."));

    m_backup = new ProfileBackup(m_profileIds.at(m_profileCombo->currentIndex()), this);
    m_backup->setOutputPath(m_outputDirEdit->text());
    m_backup->setPackageType(QStringLiteral("backup"));
    m_backup->setPrivacyMode(m_privacyCheck->isChecked());
    // Only the name counts: the package always lands in the chosen folder.
    const QString typed = QDir::fromNativeSeparators(m_filenameEdit->text().trimmed());
    const QString fileName = typed.mid(typed.lastIndexOf(QLatin1Char('/')) + 1);
    if (!fileName.isEmpty())
        m_backup->setOutputFileName(fileName);
    if (m_rangeCombo->currentText() == tr(kEverything))
        m_backup->setIncludeSdData(true);
    else
        m_backup->setDateRange(m_fromDate->date(), m_toDate->date());
    connect(m_backup, &ProfileBackup::progressChanged, this, &BackupDialog::onProgressChanged);
    connect(m_backup, &ProfileBackup::backupCompleted, this, &BackupDialog::onBackupCompleted);
    connect(m_backup, &ProfileBackup::backupFailed, this, &BackupDialog::onBackupFailed);
    m_backup->createBackup();
}

void BackupDialog::onProgressChanged(int percent, const QString &message)
{
    m_progressBar->setValue(percent);
    m_statusLabel->setText(message);
}

QString BackupDialog::sizeText(qint64 bytes)
{
    if (bytes < 1048576)
        return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

void BackupDialog::onBackupCompleted(const QString &path)
{
    m_inProgress = false;
    m_backup = nullptr;
    m_progressBar->setValue(100);
    m_statusLabel->setText(tr("Backup complete."));
    const QString size = sizeText(QFileInfo(path).size());
    raise();
    activateWindow();
    messageBoxInformation(this, tr("Backup Complete"),
                          tr("Backup created successfully.\n\nFile: %1\nSize: %2").arg(path, size), QMessageBox::Ok,
                          QMessageBox::Ok);
    accept();
}

void BackupDialog::onBackupFailed(const QString &error)
{
    m_inProgress = false;
    m_backup = nullptr;
    m_progressBar->setValue(0);
    m_closeButton->setText(tr("Cancel"));
    m_closeButton->setEnabled(true);
    if (m_cancelled) {
        m_cancelled = false;
        m_statusLabel->setText(tr("Backup cancelled."));
    } else {
        m_statusLabel->setText(tr("Backup failed."));
        messageBoxCritical(this, tr("Backup Failed"), tr("The backup could not be completed.\n\n%1").arg(error),
                           QMessageBox::Ok, QMessageBox::Ok);
    }
    setControlsEnabled(true);
}

void BackupDialog::onCloseClicked()
{
    if (!m_inProgress) {
        reject();
        return;
    }
    m_cancelled = true;
    if (m_backup)
        m_backup->cancel();
    m_closeButton->setEnabled(false);
    m_closeButton->setText(tr("Cancelling..."));
}
