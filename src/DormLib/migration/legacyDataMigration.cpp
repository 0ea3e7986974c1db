#include "DormLib/migration/legacyDataMigration.h"

#include "DormLib/common/appInfo.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/migration/profileImporter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

#include <memory>

namespace {

bool isLegacyDataFolder(const QString &folder)
{
    return QFileInfo(folder + QStringLiteral("/Preferences.xml")).isFile()
        && QFileInfo(folder + QStringLiteral("/Profiles")).isDir()
        && !QFileInfo::exists(folder + QStringLiteral("/quilm.db"));
}

void refuseFolder(const QString &reason, const QString &folder)
{
    messageBoxWarning(nullptr, txtTitleError,
                      reason + QStringLiteral("\n\n") + QObject::tr("You cannot migrate from this folder:")
                          + QLatin1Char(' ') + folder,
                      QMessageBox::Ok, QMessageBox::Ok);
}

// The old data folder the user chose and that holds profiles; empty when the user cancelled.
QString chooseLegacyFolder(const LegacyFolderChooser &chooseFolder, QStringList &profiles)
{
    QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/');
    const QString previous = previousVersionDataFolder();
    if (!previous.isEmpty()) {
        qDebug() << "Suggesting Quilm 1.x data folder from its settings:" << previous;
        start = previous;
    }
    const QString caption = QObject::tr("Choose the Quilm 1.x data folder to migrate") + QLatin1Char(' ')
        + QObject::tr("or CANCEL to skip migration.");
    for (;;) {
        const QString folder = chooseFolder ? chooseFolder(caption, start) : QString();
        qDebug().noquote() << "Migration source folder selected: " + folder;
        if (folder.isEmpty()) {
            qDebug() << "No migration source directory selected";
            return QString();
        }
        if (!isLegacyDataFolder(folder)) {
            refuseFolder(QObject::tr("The folder you chose does not contain valid Quilm 1.x data."), folder);
            continue;
        }
        profiles = findLegacyProfiles(folder);
        if (profiles.isEmpty()) {
            refuseFolder(QObject::tr("The folder you chose does not contain any Quilm profiles."), folder);
            qDebug() << "No profiles found in" << folder;
            continue;
        }
        return folder;
    }
}

QString progressText(const QString &name, int i, int n, const QString &what)
{
    return QObject::tr("Migrating profile: %1\n(%2 of %3)\n\n%4").arg(name).arg(i).arg(n).arg(what);
}

// The closing box, also written to the log; the run's result.
bool showSummary(bool cancelled, const QStringList &migrated, const QStringList &failed, qint64 seconds)
{
    const QString nl = QStringLiteral("\n");
    if (cancelled) {
        const QString text = QObject::tr("Migration cancelled.") + nl + nl
            + (migrated.isEmpty()
                   ? QObject::tr("No profiles were imported.")
                   : QObject::tr("The following profile(s) were fully imported before cancellation:") + nl
                         + migrated.join(nl));
        qDebug().noquote() << text;
        messageBoxInformation(nullptr, QObject::tr("Migration Cancelled"), text, QMessageBox::Ok, QMessageBox::Ok);
        return !migrated.isEmpty();
    }
    if (!migrated.isEmpty() && failed.isEmpty()) {
        const QString text = QObject::tr("Successfully migrated %1 profile(s) in %2 seconds.")
                                 .arg(migrated.size())
                                 .arg(seconds)
            + nl + nl + QObject::tr("Imported profiles:") + nl + migrated.join(nl);
        qDebug().noquote() << text;
        messageBoxInformation(nullptr, QObject::tr("Migration Complete"), text, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    }
    if (!migrated.isEmpty()) {
        const QString text = QObject::tr("Migrated %1 profile(s) successfully, but %2 profile(s) failed in %3 seconds.")
                                 .arg(migrated.size())
                                 .arg(failed.size())
                                 .arg(seconds)
            + nl + nl + QObject::tr("Imported profiles:") + nl + migrated.join(nl) + nl + nl
            + QObject::tr("Failed profiles:") + nl + failed.join(nl);
        qWarning().noquote() << text;
        messageBoxWarning(nullptr, QObject::tr("Migration Partially Complete"), text, QMessageBox::Ok,
                          QMessageBox::Ok);
        return true;
    }
    const QString text = QObject::tr("Failed to migrate any profiles. All %1 profile(s) failed.").arg(failed.size());
    qCritical().noquote() << text;
    messageBoxCritical(nullptr, QObject::tr("Migration Failed"), text, QMessageBox::Ok, QMessageBox::Ok);
    return false;
}

} // namespace

QStringList findLegacyProfiles(const QString &folder)
{
    if (QFileInfo::exists(folder + QStringLiteral("/quilm.db")))
        return {};
    const QString profilesPath = folder + QStringLiteral("/Profiles");
    QStringList names;
    const QStringList folders =
        QDir(profilesPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : folders) {
        if (QFileInfo::exists(profilesPath + QLatin1Char('/') + name + QStringLiteral("/machines.xml")))
            names.append(name);
    }
    return names;
}

bool migrateLegacyData(const QString &dataFolder, QFileDialog::Options options)
{
    return migrateLegacyData(dataFolder, [options](const QString &caption, const QString &start) {
        if (!Prompts::isInteractive()) {
            Prompts::logUnanswered(QtWarningMsg, caption, start, QStringLiteral("Cancel"));
            return QString();
        }
        return QFileDialog::getExistingDirectory(nullptr, caption, start, options | QFileDialog::ShowDirsOnly);
    });
}

bool migrateLegacyData(const QString &dataFolder, const LegacyFolderChooser &chooseFolder)
{
    if (dataFolder.isEmpty()) {
        qDebug() << "Migration path is empty string";
        return false;
    }
    QStringList profiles;
    const QString folder = chooseLegacyFolder(chooseFolder, profiles);
    if (folder.isEmpty())
        return false;
    qDebug() << "Migration folder is" << folder;

    QProgressDialog window(QObject::tr("Migrating Profiles"), QObject::tr("Cancel"), 0, 100, nullptr,
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    window.setWindowModality(Qt::ApplicationModal);
    window.setMinimumWidth(400);
    window.setWindowTitle(QObject::tr("Migrating Quilm data"));
    window.setMinimumDuration(0);
    window.setAutoReset(false);
    window.setAutoClose(false);
    window.show();
    QCoreApplication::processEvents();

    bool cancelled = false;
    QStringList migrated;
    QStringList failed;
    QElapsedTimer clock;
    clock.start();

    const int n = int(profiles.size());
    for (int i = 1; i <= n; ++i) {
        if (cancelled) {
            qDebug() << "Migration cancelled by user";
            break;
        }
        const QString &name = profiles.at(i - 1);
        qDebug() << "Migrating profile" << name << "(" << i << "of" << n << ")";
        window.setValue(0);
        window.setLabelText(progressText(name, i, n, QObject::tr("Starting import...")));
        QCoreApplication::processEvents();

        auto importer = std::make_unique<ProfileImporter>();
        const QMetaObject::Connection onCancel =
            QObject::connect(&window, &QProgressDialog::canceled, &window, [&, i] {
                cancelled = true;
                window.setCancelButton(nullptr);
                window.setLabelText(
                    QObject::tr("Cancelling: %1\n(%2 of %3)\n\nCleaning up, please wait...").arg(name).arg(i).arg(n));
                // A progress window hides itself when cancelled; the cancelling text stays on screen.
                window.show();
                QCoreApplication::processEvents();
            }, Qt::DirectConnection);
        QObject::connect(&window, &QProgressDialog::canceled, importer.get(), &ProfileImporter::cancel);
        QObject::connect(importer.get(), &ProfileImporter::progressChanged, &window,
                         [&, i](int current, int, const QString &message) {
                             if (cancelled)
                                 return;
                             window.setValue(current);
                             window.setLabelText(progressText(name, i, n, message));
                             QCoreApplication::processEvents();
                         }, Qt::DirectConnection);

        const bool ok = importer->importProfile(folder + QStringLiteral("/Profiles/") + name, name, nullptr);
        QObject::disconnect(onCancel);
        if (ok) {
            migrated.append(name);
            qDebug() << "Successfully migrated profile:" << name;
        } else if (!cancelled) {
            failed.append(name);
            qWarning() << "Failed to migrate profile:" << name;
            qWarning() << "Error:" << importer->lastError();
        }
        if (!cancelled) {
            window.setValue(100);
            QCoreApplication::processEvents();
        }
    }

    const qint64 seconds = clock.elapsed() / 1000;
    window.close();
    return showSummary(cancelled, migrated, failed, seconds);
}
