#include "app/mainwindow/databaseDeleteDialog.h"

#include "app/startup/dataFolderLock.h"
#include "app/startup/recentDatabases.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString kDatabaseFile = QStringLiteral("quilm.db");

// The entries Quilm makes in a data folder, besides its lock; nothing else is deleted.
const QStringList kOwnFiles = {
    kDatabaseFile,
    QStringLiteral("quilm.db-wal"),
    QStringLiteral("quilm.db-shm"),
    QStringLiteral("quilm.db.bak"),
    QStringLiteral("quilm_new.db"),
    QStringLiteral("quilm-import.sock"),
};
const QStringList kOwnFolders = {
    QStringLiteral("Profiles"),
    QStringLiteral("logs"),
    QStringLiteral("connections"),
};

bool removeEntry(const QFileInfo &entry)
{
    if (!entry.exists() && !entry.isSymLink())
        return true;
    if (entry.isDir() && !entry.isSymLink())
        return QDir(entry.filePath()).removeRecursively();
    return QFile::remove(entry.filePath());
}

} // namespace

bool containsFolder(const QString &folder, const QString &path)
{
    const QString cleaned = QDir::cleanPath(folder);
    return cleaned.compare(path, Qt::CaseInsensitive) == 0
        || path.startsWith(cleaned + QLatin1Char('/'), Qt::CaseInsensitive);
}

qint64 databaseFolderSize(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

int profileFolderCount(const QString &folder)
{
    const QDir profiles(folder + QStringLiteral("/Profiles"));
    if (!profiles.exists())
        return 0;
    return int(profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted).size());
}

DataFolderDeletion deleteDataFolder(const QString &folder)
{
    DataFolderLock lock(folder);
    if (!lock.tryLock()) {
        qWarning().noquote() << "deleteDataFolder: another process holds" << terminalSafe(lock.fileName());
        return DataFolderDeletion::InUse;
    }
    bool ok = true;
    const QDir dir(folder);
    for (const QString &name : kOwnFiles + kOwnFolders) {
        const QFileInfo entry(dir.filePath(name));
        if (!removeEntry(entry)) {
            qWarning().noquote() << "deleteDataFolder: could not remove" << terminalSafe(entry.filePath());
            ok = false;
        }
    }
    lock.release();
    if (QFileInfo::exists(dir.filePath(kDatabaseFile)))
        return DataFolderDeletion::Failed;
    // The folder goes only when the user kept nothing else in it.
    if (dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QDir().rmdir(folder);
    return ok ? DataFolderDeletion::Deleted : DataFolderDeletion::Partial;
}

DatabaseDeleteDialog::DatabaseDeleteDialog(const QStringList &candidates, const QString &active, QWidget *parent)
    : QDialog(parent), paths(candidates), activePath(normalizeDatabasePath(active))
{
    setWindowTitle(tr("Delete Database"));
    setMinimumWidth(500);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Select a database to delete. This cannot be undone."), this));
    list = new QListWidget(this);
    for (const QString &path : std::as_const(paths)) {
        auto *item = new QListWidgetItem(QFileInfo(path).fileName(), list);
        item->setToolTip(path);
    }
    layout->addWidget(list);
    details = new QLabel(tr("Select a database above to see details."), this);
    details->setWordWrap(true);
    layout->addWidget(details);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    deleteButton = new QPushButton(tr("Delete..."), this);
    deleteButton->setEnabled(false);
    buttons->addWidget(deleteButton);
    auto *close = new QPushButton(tr("Close"), this);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(list, &QListWidget::itemSelectionChanged, this, &DatabaseDeleteDialog::onSelectionChanged);
    connect(deleteButton, &QPushButton::clicked, this, &DatabaseDeleteDialog::onDeleteClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

DatabaseDeleteDialog::~DatabaseDeleteDialog() = default;

void DatabaseDeleteDialog::onSelectionChanged()
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty()) {
        details->setText(tr("Select a database above to see details."));
        deleteButton->setEnabled(false);
        return;
    }
    const QString path = paths.value(list->row(selected.first()));
    const qint64 size = databaseFolderSize(path);
    const QString sizeText =
        size > 1048575 ? tr("%1 MB").arg(size / 1048576) : tr("%1 KB").arg(size / 1024);
    details->setText(tr("Path: %1\nSize: %2\nProfiles: %3\nNote: all session data and any SD card backup data in "
                        "this folder will be permanently deleted.")
                         .arg(path, sizeText, QString::number(profileFolderCount(path))));
    // The layout does not grow the window for a wrapped label: the list gives up the room instead.
    details->setMinimumHeight(details->heightForWidth(details->width()));
    deleteButton->setEnabled(true);
}

void DatabaseDeleteDialog::warnInUse(const QString &path)
{
    messageBoxWarning(this, tr("Cannot Delete"),
                      tr("The database at\n%1\ncannot be opened exclusively. Another instance of Quilm may have it "
                         "open.")
                          .arg(path),
                      QMessageBox::Ok, QMessageBox::Ok);
}

void DatabaseDeleteDialog::onDeleteClicked()
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = list->row(selected.first());
    const QString path = paths.value(row);
    const QString name = QFileInfo(path).fileName();
    qDebug().noquote() << "DatabaseDeleteDialog: delete requested for" << terminalSafe(path) << "active=" << activePath;

    if (containsFolder(path, activePath)) {
        qDebug() << "DatabaseDeleteDialog: blocked — path is active or parent of active";
        messageBoxWarning(this, tr("Cannot Delete"),
                          tr("The selected folder contains the currently open Quilm database and cannot be deleted."),
                          QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // A quick look before asking; the deletion itself takes the lock again and holds it throughout.
    {
        DataFolderLock lock(path);
        if (!lock.tryLock()) {
            qDebug() << "DatabaseDeleteDialog: cannot open quilm.db exclusively";
            warnInUse(path);
            return;
        }
    }

    const QString label = tr("Type \"%1\" to permanently delete this database.\n\nAll session data and SD card "
                             "backup data in the folder will be deleted. This cannot be undone.")
                              .arg(name);
    bool accepted = false;
    QString typed;
    if (Prompts::isInteractive())
        typed = QInputDialog::getText(this, tr("Confirm Deletion"), label, QLineEdit::Normal, QString(), &accepted);
    else
        Prompts::logUnanswered(QtDebugMsg, tr("Confirm Deletion"), label, QStringLiteral("Cancel"));
    if (!accepted || typed != name) {
        qDebug() << "DatabaseDeleteDialog: deletion cancelled";
        return;
    }

    // The row taken above must stay valid until the deletion has been handled.
    setEnabled(false);
    QFuture<DataFolderDeletion> task =
        QtConcurrent::run(QThreadPool::globalInstance(), [path]() { return deleteDataFolder(path); });

    auto *wait = new QDialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    wait->setWindowTitle(tr("Deleting Database"));
    wait->setWindowModality(Qt::WindowModal);
    auto *waitLayout = new QVBoxLayout(wait);
    auto *waitLabel = new QLabel(tr("Deleting \"%1\", please wait…").arg(name), wait);
    waitLabel->setAlignment(Qt::AlignCenter);
    waitLabel->setContentsMargins(20, 10, 20, 10);
    waitLayout->addWidget(waitLabel);
    QTimer showTimer;
    showTimer.setSingleShot(true);
    connect(&showTimer, &QTimer::timeout, wait, [wait]() {
        wait->adjustSize();
        wait->show();
        wait->raise();
    });
    showTimer.start(2000);

    QFutureWatcher<DataFolderDeletion> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<DataFolderDeletion>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(task);
    if (!task.isFinished())
        loop.exec();
    showTimer.stop();
    wait->hide();
    delete wait;
    setEnabled(true);
    const DataFolderDeletion result = task.result();
    qDebug() << "DatabaseDeleteDialog: removal returned" << int(result);

    if (result == DataFolderDeletion::InUse) {
        warnInUse(path);
        return;
    }
    if (result == DataFolderDeletion::Failed) {
        qDebug() << "DatabaseDeleteDialog: delete failed, quilm.db still present";
        messageBoxWarning(this, tr("Delete Failed"),
                          tr("Could not delete\n%1\nThe database file is still present. Check for open file locks "
                             "and try again.")
                              .arg(path),
                          QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (result == DataFolderDeletion::Partial) {
        qDebug() << "DatabaseDeleteDialog: partial delete, quilm.db gone";
        messageBoxWarning(this, tr("Partial Delete"),
                          tr("Deleted the database but could not remove all files from\n%1\nSome files may still be "
                             "present.")
                              .arg(path),
                          QMessageBox::Ok, QMessageBox::Ok);
    }

    removeRecentDatabase(path);
    disconnect(list, &QListWidget::itemSelectionChanged, this, &DatabaseDeleteDialog::onSelectionChanged);
    paths.removeAt(row);
    delete list->takeItem(row);
    connect(list, &QListWidget::itemSelectionChanged, this, &DatabaseDeleteDialog::onSelectionChanged);
    onSelectionChanged();
    qDebug() << "DatabaseDeleteDialog: deletion complete";
    messageBoxInformation(this, tr("Database Deleted"), tr("The database \"%1\" has been deleted.").arg(name),
                          QMessageBox::Ok, QMessageBox::Ok);
    accept();
}
