#include "app/startup/setupScreens.h"

#include "app/startup/setupChoiceDialog.h"
#include "DormLib/common/prompts.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Runs the screen, or logs it and takes its last button when nobody can answer.
int runScreen(const QString &title, const QString &message, const QStringList &buttons, int defaultIndex,
              Qt::TextFormat format)
{
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtWarningMsg, title, message, buttons.last());
        return int(buttons.size()) - 1;
    }
    SetupChoiceDialog dialog(title, message, buttons, defaultIndex, format);
    dialog.exec();
    return dialog.choice;
}

} // namespace

DataFolderChoice promptNoDataFolder(const QString &lastPath)
{
    QString message = QStringLiteral("<p style=\"margin:0\">") + tr("You are seeing this message because either").toHtmlEscaped()
        + QStringLiteral("</p><ul style=\"margin-top:10px;margin-bottom:0\"><li>")
        + (tr("This is the first time you have used Quilm 2.") + QLatin1Char(' ')
           + tr("Quilm will need to create a data folder for you."))
              .toHtmlEscaped()
        + QStringLiteral("</li></ul><p style=\"margin-top:6px;margin-bottom:6px;margin-left:0px\">")
        + tr("or").toHtmlEscaped() + QStringLiteral("</p><ul style=\"margin-top:0;margin-bottom:0\"><li>")
        + (tr("Quilm 2 could not find the Quilm 2 data folder you last used.") + QLatin1Char(' ')
           + tr("You will need to help Quilm find the Quilm 2 data folder."))
              .toHtmlEscaped()
        + QStringLiteral("</li></ul>");
    if (!lastPath.isEmpty()) {
        message += QStringLiteral("<p style=\"margin-top:14px;margin-bottom:0\">") + tr("Quilm was looking for:").toHtmlEscaped()
            + QLatin1Char(' ') + QDir::toNativeSeparators(lastPath).toHtmlEscaped() + QStringLiteral("</p>");
    }
    const QStringList buttons = {tr("Create Quilm 2 data folder"), tr("Find my Quilm 2 data folder"), tr("Cancel")};
    const int choice = runScreen(tr("Quilm 2 Startup"), message, buttons, lastPath.isEmpty() ? 0 : 1, Qt::RichText);
    switch (choice) {
    case 0:
        return DataFolderChoice::CreateFolder;
    case 1:
        return DataFolderChoice::FindFolder;
    default:
        return DataFolderChoice::ExitProgram;
    }
}

DataFolderChoice promptDatabaseMissing(const QString &dataFolder)
{
    const QString message =
        tr("Quilm's data folder is still there, but the database file it contains (quilm.db) is missing:")
        + QStringLiteral("\n\n") + QDir::toNativeSeparators(QDir(dataFolder).filePath(QStringLiteral("quilm.db")))
        + QStringLiteral("\n\n")
        + tr("The file may have been moved, renamed or deleted, or removed by a cloud synchronization or disk clean-up tool.")
        + QStringLiteral("\n\n")
        + tr("If you have a backup copy of quilm.db (for example in Time Machine, File History, or your cloud service's deleted files), choose Exit, put the copy back in this folder, and start Quilm again.")
        + QStringLiteral("\n\n") + tr("If your data folder is somewhere else, choose Find.") + QLatin1Char(' ')
        + tr("Choose Create only if you want to start again with an empty database; your CPAP data will then need to be imported again.");
    const QStringList buttons = {tr("Find my Quilm 2 data folder"), tr("Create new empty database"), tr("Exit")};
    const int choice = runScreen(tr("Quilm Database Not Found"), message, buttons, 0, Qt::PlainText);
    switch (choice) {
    case 0:
        return DataFolderChoice::FindFolder;
    case 1:
        return DataFolderChoice::CreateDatabase;
    default:
        return DataFolderChoice::ExitProgram;
    }
}

MigrationChoice promptLegacyMigration()
{
    const QString message =
        tr("Quilm 2 uses a different data folder than Quilm 1.x, so it cannot share the folder used by Quilm 1.x.")
        + QLatin1Char(' ') + tr("Quilm can migrate your Quilm 1.x data into the new Quilm 2 data folder.")
        + QStringLiteral("\n\n")
        + tr("Click Migrate to select the Quilm 1.x folder that you wish to migrate to your new Quilm 2 data folder.")
        + QStringLiteral("\n\n") + tr("Your old Quilm 1.x data folder will not be changed, so you can still run Quilm 1.x.")
        + QStringLiteral("\n\n") + tr("Cancel removes the new Quilm 2 data folder and exits Quilm.");
    const QStringList buttons = {tr("Migrate"), tr("Skip migration"), tr("Cancel")};
    const int choice = runScreen(tr("Quilm 1.x Data Migration"), message, buttons, 0, Qt::PlainText);
    switch (choice) {
    case 0:
        return MigrationChoice::MigrateData;
    case 1:
        return MigrationChoice::SkipMigration;
    default:
        return MigrationChoice::CancelSetup;
    }
}
