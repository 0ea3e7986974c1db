// The import of one Quilm 1.x profile folder as a new profile while the program runs.

#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/mainWindowForm.h"

#include "app/startup/languageSelection.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/preferencesRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/migration/legacyLayoutImport.h"
#include "DormLib/migration/profileImporter.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"
#include "dialogs/importProfile.h"
#include "pages/profileSelector.h"

#include <QTabWidget>

void MainWindow::on_action_Import_Quilm_Data_triggered()
{
    // The chooser waits for a person; without one nothing is imported.
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, tr("Import Profile"), QString(), QStringLiteral("Cancel"));
        return;
    }
    QString source;
    QString name;
    {
        // Destroyed before the import: it remembers the chosen folder as it goes.
        ImportProfile dialog(this);
        dialog.setFileDialogOptions(fileDialogOptions());
        if (dialog.exec() != QDialog::Accepted)
            return;
        source = dialog.sourcePath();
        name = dialog.profileName();
    }
    importLegacyProfile(source, name);
}

bool MainWindow::importLegacyProfile(const QString &source, const QString &name)
{
    auto *progress = new ProgressDialog(this);
    progress->setWindowTitle(tr("Importing Profile ") + name);
    progress->addAbortButton();
    progress->show();

    ProfileImporter importer;
    connect(&importer, &ProfileImporter::progressChanged, progress,
            [progress](int current, int, const QString &) { progress->setProgressValue(current); });
    connect(progress, &ProgressDialog::abortClicked, &importer, &ProfileImporter::cancel);
    const bool imported = importer.importProfile(source, name, progress);
    // Closing the dialog now is no Abort.
    progress->closeAllowed = true;
    progress->close();
    delete progress;

    if (importer.wasCancelled()) {
        messageBoxInformation(this, tr("Import Cancelled"),
                              tr("Profile import was cancelled. Any partial data has been removed."), QMessageBox::Ok,
                              QMessageBox::Ok);
        return false;
    }
    if (!imported) {
        messageBoxWithIcon(QMessageBox::Critical, this, tr("Import Failed"),
                           tr("Failed to import profile:\n%1").arg(importer.lastError()), QMessageBox::Ok,
                           QMessageBox::Ok, Qt::PlainText);
        return false;
    }

    importLegacyNamedLayouts();
    importLegacyProfileLayouts();
    const ProfileRecord row = ProfileRepository().findByUsername(name);
    if (row.id > 0)
        PreferencesRepository().savePreference(row.id, QStringLiteral("profile"), QStringLiteral("Source"),
                                               QStringLiteral("Import"));
    // The name comes from the imported folder.
    messageBoxWithIcon(
        QMessageBox::Information, this, tr("Import Complete"),
        tr("Profile '%1' has been successfully imported.\n\nYou can now select it from the profile selector.")
            .arg(name),
        QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);

    Profiles::Scan();
    // The scan lists fresh objects; the open profile stays the one in use.
    if (p_profile)
        profileList[p_profile->user->userName()] = p_profile;
    if (m_profileSelector) {
        m_profileSelector->updateProfileList();
        ui->tabWidget->setCurrentWidget(m_profileSelector);
    }
    return true;
}
