#include "dialogs/importProfile.h"

#include "dialogs/importProfileForm.h"

#include "DormLib/common/appInfo.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/profileRepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

namespace {

const char *const kCategory = "ImportProfile";
const char *const kLastPathKey = "LastPath";
constexpr double kLargeProfileGB = 2.0;

qint64 sizeBelow(const QString &path, QSet<QString> &visited)
{
    // A folder reached twice (a link back up the tree, or two links to one place) counts once.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return 0;
    visited.insert(canonical);

    qint64 bytes = 0;
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            bytes += sizeBelow(entry.filePath(), visited);
        else
            bytes += entry.size();
    }
    return bytes;
}

} // namespace

ImportProfile::ImportProfile(QWidget *parent) : QDialog(parent), ui(new ImportProfileForm)
{
    ui->setupUi(this);
    QMetaObject::connectSlotsByName(this);
    ui->importButton->setEnabled(false);
    loadSettings();
}

ImportProfile::~ImportProfile()
{
    saveSettings();
    delete ui;
}

qint64 ImportProfile::folderSize(const QString &path)
{
    QSet<QString> visited;
    return sizeBelow(path, visited);
}

void ImportProfile::loadSettings()
{
    const QList<AppPreferenceRecord> rows = AppPreferencesRepository().loadByCategory(QLatin1String(kCategory));
    for (const AppPreferenceRecord &row : rows) {
        if (row.key == QLatin1String(kLastPathKey))
            m_lastPath = row.value;
    }
}

void ImportProfile::saveSettings()
{
    if (m_sourcePath.isEmpty())
        return;
    const QString parent = QFileInfo(QDir::cleanPath(m_sourcePath)).absolutePath();
    AppPreferencesRepository().save(QLatin1String(kCategory), QLatin1String(kLastPathKey), parent);
}

QString ImportProfile::defaultSourceDirectory() const
{
    if (!m_lastPath.isEmpty() && QFileInfo(m_lastPath).isDir())
        return m_lastPath;

    const QString previous = previousVersionDataFolder();
    if (!previous.isEmpty() && QFileInfo(previous + QStringLiteral("/Profiles")).isDir())
        return previous + QStringLiteral("/Profiles");

    QDir dataParent(GetAppData());
    if (dataParent.cdUp()) {
        const QString beside = dataParent.path() + QStringLiteral("/Quilm_Data/Profiles");
        if (QFileInfo(beside).isDir())
            return beside;
    }
    return QDir::homePath();
}

void ImportProfile::on_sourcePathButton_clicked()
{
    const QString title = tr("Select Profile Folder from Quilm 1.x");
    const QString start = defaultSourceDirectory();
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtDebugMsg, title, start, QStringLiteral("Cancel"));
        return;
    }
    const QString chosen = QFileDialog::getExistingDirectory(
        this, title, start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks | m_fileDialogOptions);
    if (chosen.isEmpty())
        return;

    const QString folderName = QFileInfo(QDir::cleanPath(chosen)).fileName();
    // The size walk blocks the window; the box is drawn once before it and says why.
    auto *examining = new QMessageBox(QMessageBox::Information, tr("Examining Profile"),
                                      tr("Examining %1...\n\nPlease wait...").arg(folderName), QMessageBox::NoButton,
                                      this);
    examining->setStandardButtons(QMessageBox::NoButton);
    examining->setWindowModality(Qt::ApplicationModal);
    examining->show();
    QCoreApplication::processEvents();

    if (!QFileInfo(QDir(chosen).filePath(QStringLiteral("machines.xml"))).isFile()) {
        examining->close();
        delete examining;
        messageBoxWarning(this, tr("Invalid Profile"),
                          tr("The selected folder does not appear to be a valid Quilm profile.\n"
                             "Please select a folder that contains machines.xml"),
                          QMessageBox::Ok, QMessageBox::Ok);
        return;
    }

    const qint64 bytes = folderSize(chosen);
    examining->close();
    delete examining;
    const double sizeGB = double(bytes) / (1024.0 * 1024.0 * 1024.0);
    if (sizeGB > kLargeProfileGB) {
        const int answer = messageBoxWarning(
            this, tr("Large Profile"),
            tr("This profile is %1 GB in size.\nImport may take a significant amount of time.\n\n"
               "Do you want to continue?")
                .arg(sizeGB, 0, 'f', 1),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }

    m_sourcePath = chosen;
    // Runs the name's validation when it changes the text.
    ui->profileName->setText(folderName);
    ui->sourcePathLabel->setText(tr("Source: %1").arg(chosen));
    setStatus(tr("Ready to import. Enter a name for the new profile."));
}

void ImportProfile::on_importButton_clicked()
{
    accept();
}

void ImportProfile::on_cancelButton_clicked()
{
    reject();
}

void ImportProfile::on_profileName_textChanged(const QString &text)
{
    m_profileName = text.trimmed();
    ui->importButton->setEnabled(validateInputs());
}

bool ImportProfile::validateInputs()
{
    if (m_sourcePath.isEmpty()) {
        setStatus(tr("Please select a source profile folder."));
        return false;
    }
    if (m_profileName.isEmpty()) {
        setStatus(tr("Please enter a profile name."));
        return false;
    }
    // The name becomes the new profile's folder name.
    if (!ProfileRepository::isValidProfileName(m_profileName)) {
        setStatus(tr("A profile name cannot be \".\" or \"..\", nor contain / \\ { } or control characters."));
        return false;
    }
    if (profileNameTaken(m_profileName)) {
        const QString base = m_profileName;
        for (int copy = 2; profileNameTaken(m_profileName); ++copy)
            m_profileName = base + tr(" (copy %1)").arg(copy);
        const QString freeName = m_profileName;
        ui->profileName->setText(freeName);
        setStatus(tr("Profile name exists. Using: %1").arg(freeName));
        return true;
    }
    setStatus(tr("Ready to import."));
    return true;
}

bool ImportProfile::profileNameTaken(const QString &name)
{
    if (QFileInfo(GetAppData() + QStringLiteral("/Profiles/") + name).isDir())
        return true;
    return ProfileRepository().findByUsername(name).id > 0;
}

void ImportProfile::setStatus(const QString &status)
{
    ui->statusLabel->setText(status);
}
