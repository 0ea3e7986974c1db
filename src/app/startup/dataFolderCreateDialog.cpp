#include "app/startup/dataFolderCreateDialog.h"

#include "app/startup/dataFolderKind.h"
#include "app/startup/languageSelection.h"
#include "app/startup/setupChoiceDialog.h"
#include "DormLib/common/messageBox.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// A path as shown in a word-wrapped text: a line may break after a "/", and a long folder name gets
// places to break as well, so that it wraps within the dialog instead of widening it past the
// screen.
QString wrappablePath(const QString &path)
{
    constexpr int kChunk = 32;
    QString result;
    int run = 0;
    for (const QChar c : path) {
        if (run == kChunk) {
            result += QChar(0x200B); // zero-width space
            run = 0;
        }
        result += c;
        run = (c == u'/' || c == u'\\' || c.isSpace()) ? 0 : run + 1;
    }
    return result;
}

} // namespace

DataFolderCreateDialog::DataFolderCreateDialog(int mode, const QString &initialLocation, const QString &initialName,
                                               QWidget *parent)
    : QDialog(parent), m_mode(mode)
{
    const bool initial = m_mode == InitialSetup;
    QVBoxLayout *layout = addDialogHeader(this, initial ? tr("Quilm 2 Initial Setup") : tr("New Database"));

    const QString cloudAdvice = tr("We recommend you choose a location that is not managed by a cloud service such as Google Drive, OneDrive, and similar products.");
    QString intro;
    if (initial) {
        intro = tr("Quilm requires a folder to store data and control information.") + QLatin1Char(' ')
            + tr("We recommend you accept the default name provided.") + QStringLiteral("\n\n")
            + tr("Quilm's data folder can be located anywhere on your computer, with the default being your Documents folder.")
            + QLatin1Char(' ') + cloudAdvice + QStringLiteral("\n\n")
            + tr("Quilm 1.x and 2.x cannot use the same data folder as the data structures are different.")
            + QLatin1Char(' ') + tr("If you have Quilm 1.x data, you will be able to migrate it to Quilm 2 in the next step.");
    } else {
        intro = tr("Quilm will create a new database folder with an empty database.") + QLatin1Char(' ') + cloudAdvice
            + QStringLiteral("\n\n") + tr("Quilm will restart using the new database.") + QLatin1Char(' ')
            + tr("You can return to your current database with File ▸ Database ▸ Open or the Recent list.")
            + QStringLiteral("\n\n") + tr("Name the data folder and select the folder location.");
    }
    auto *introLabel = new QLabel(intro, this);
    introLabel->setTextFormat(Qt::PlainText);
    introLabel->setWordWrap(true);
    layout->addWidget(introLabel);

    auto *form = new QFormLayout;
    m_name = new QLineEdit(initialName, this);
    form->addRow(tr("Data folder name:"), m_name);
    auto *locationRow = new QHBoxLayout;
    m_location = new QLineEdit(QDir::toNativeSeparators(initialLocation), this);
    locationRow->addWidget(m_location, 1);
    auto *browse = new QPushButton(tr("Browse..."), this);
    locationRow->addWidget(browse);
    form->addRow(tr("Folder location:"), locationRow);
    layout->addLayout(form);

    m_preview = new QLabel(this);
    m_preview->setWordWrap(true);
    layout->addWidget(m_preview);
    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_create = new QPushButton(initial ? tr("Create Quilm folder") : tr("Create new database"), this);
    m_create->setDefault(true);
    buttons->addWidget(m_create);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_name, &QLineEdit::textChanged, this, &DataFolderCreateDialog::onInputChanged);
    connect(m_location, &QLineEdit::textChanged, this, &DataFolderCreateDialog::onInputChanged);
    connect(browse, &QPushButton::clicked, this, &DataFolderCreateDialog::onBrowse);
    connect(m_create, &QPushButton::clicked, this, &DataFolderCreateDialog::onCreate);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    onInputChanged();
    if (initialName.isEmpty())
        m_name->setFocus();
}

DataFolderCreateDialog::~DataFolderCreateDialog() = default;

QString DataFolderCreateDialog::location() const
{
    return QDir::fromNativeSeparators(m_location->text().trimmed());
}

QString DataFolderCreateDialog::targetPath() const
{
    return QDir::cleanPath(location() + QLatin1Char('/') + m_name->text());
}

void DataFolderCreateDialog::showWarning(const QString &message)
{
    messageBoxWarning(this, windowTitle(), message, QMessageBox::Ok, QMessageBox::Ok);
}

void DataFolderCreateDialog::onInputChanged()
{
    QString problem = validateDataFolderName(m_name->text());
    if (problem.isEmpty() && location().isEmpty())
        problem = tr("Choose a location for the data folder.");
    if (problem.isEmpty())
        problem = validateDataFolderPath(targetPath());
    if (!problem.isEmpty()) {
        m_preview->setText(problem);
        m_create->setEnabled(false);
        return;
    }
    m_preview->setText(tr("Quilm will create:") + QLatin1Char(' ')
                       + wrappablePath(QDir::toNativeSeparators(targetPath())));
    m_create->setEnabled(true);
}

void DataFolderCreateDialog::onBrowse()
{
    QString start = location();
    if (!QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Choose the location for the Quilm data folder"), start,
                                          fileDialogOptions() | QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        m_location->setText(QDir::toNativeSeparators(chosen));
}

void DataFolderCreateDialog::onCreate()
{
    const QString folder = location();
    const QFileInfo folderInfo(folder);
    // A fresh home may have no Documents folder yet; it is the location proposed by default, so it
    // is made together with the data folder instead of refused.
    const bool missingDocuments = !folderInfo.exists()
        && QDir::cleanPath(folder) == QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (folder.isEmpty() || folderInfo.isRelative() || (!folderInfo.isDir() && !missingDocuments)) {
        showWarning(tr("The folder location does not exist.") + QStringLiteral("\n\n") + QDir::toNativeSeparators(folder)
                    + QStringLiteral("\n\n") + tr("Use Browse to choose an existing folder for the location."));
        return;
    }

    const QString target = targetPath();
    const QString shown = wrappablePath(QDir::toNativeSeparators(target));
    const DataFolderKind kind = classifyDataFolder(target);
    switch (kind) {
    case DataFolderKind::Database:
        showWarning(tr("This folder already contains an Quilm 2 database.") + QStringLiteral("\n\n") + shown
                    + QStringLiteral("\n\n")
                    + (m_mode == InitialSetup ? tr("To use it, go back and choose \"Find my Quilm 2 data folder\".")
                                              : tr("To use it, choose File ▸ Database ▸ Open.")));
        return;
    case DataFolderKind::LegacyData:
        showWarning(tr("This folder contains Quilm 1.x data. Quilm 2 cannot use an Quilm 1.x data folder.")
                    + QStringLiteral("\n\n") + shown + QStringLiteral("\n\n")
                    + tr("Choose a different folder name or location."));
        return;
    case DataFolderKind::Unusable:
        showWarning(tr("Something with this name already exists in that location, and it is not an empty folder.")
                    + QStringLiteral("\n\n") + shown + QStringLiteral("\n\n")
                    + tr("Quilm needs a new or empty folder. Choose a different folder name or location."));
        return;
    case DataFolderKind::Missing:
    case DataFolderKind::Empty:
        break;
    }

    const QString service = cloudServiceForPath(target);
    if (!service.isEmpty()) {
        const int answer = messageBoxWarning(
            this, tr("Cloud-managed location"),
            tr("The location you chose appears to be managed by %1.").arg(service) + QStringLiteral("\n\n")
                + tr("Cloud services can change or lock Quilm's database while Quilm is using it, which can corrupt your data.")
                + QLatin1Char(' ') + tr("We recommend a folder that is not synchronized with a cloud service.")
                + QStringLiteral("\n\n") + tr("Use this location anyway?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }

    if (!QDir().mkpath(target)) {
        showWarning(tr("Quilm was unable to create the folder.") + QStringLiteral("\n\n") + shown + QStringLiteral("\n\n")
                    + tr("Check that you have permission to create folders in this location."));
        return;
    }

    QFile probe(target + QStringLiteral("/testfile.txt"));
    if (probe.open(QIODevice::ReadWrite)) {
        probe.close();
        probe.remove();
        m_createdPath = target;
        qDebug() << "DataFolderCreateDialog: created data folder" << target;
        accept();
        return;
    }
    const QString error = probe.errorString();
    // Only a folder this attempt made goes again; an existing empty folder stays the user's.
    if (kind == DataFolderKind::Missing)
        QDir().rmdir(target);
    showWarning(tr("Quilm is unable to write to the folder.") + QStringLiteral("\n\n") + shown + QStringLiteral("\n\n")
                + tr("Error") + QStringLiteral(": ") + error);
}
