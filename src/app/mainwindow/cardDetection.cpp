// Finding a data card: the mounted card volumes, the wait for a card, the confirmation and the
// manual choice, and the import of the chosen cards.

#include "app/mainwindow/cardDetection.h"

#include "app/mainwindow/importDialogScan.h"
#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/mainWindowForm.h"
#include "app/mainwindow/platform/mountedVolumes.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/machineInfo.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/profile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

const QString kLastCPAPPath = QStringLiteral("LastCPAPPath");

// FAT as Linux and the BSDs name it; exFAT cards are FAT to the user as well.
bool isCardFileSystem(const QByteArray &type)
{
    return type == "msdosfs" || type == "vfat" || type == "exfat";
}

// The first card volume that path lies on; empty when none.
QString cardVolumeOf(const QString &path)
{
    for (const QString &root : listCardVolumes()) {
        if (path.startsWith(root))
            return root;
    }
    return QString();
}

} // namespace

QStringList listCardVolumes()
{
    QStringList roots;
    for (const MountedVolume &volume : mountedVolumes().volumes()) {
        if (!volume.valid || !volume.ready)
            continue;
        if (isCardFileSystem(volume.fileSystemType)) {
            qDebug() << "Adding" << volume.name << "on" << volume.rootPath << "to drivelist";
            roots.append(volume.rootPath);
        } else if (volume.fileSystemType == "9p") {
            qDebug() << "Crostini filesystem 9p found";
        }
    }
    return roots;
}

QString describeDevice(const MachineInfo &info)
{
    const QString brand = info.brand.isEmpty() ? info.loadername : info.brand;
    const QString model = !info.model.isEmpty() ? info.model : !info.series.isEmpty() ? info.series : info.loadername;
    // Shown in the window and on the terminal: the card's words with their controls escaped.
    return terminalSafe(QStringLiteral("%1 %2 (%3)").arg(brand, model, info.serial));
}

QList<ImportSource> MainWindow::waitForDataCard()
{
    cardScanCancelled = false;
    QList<ImportSource> found;
    const QString lastPath = p_profile ? p_profile->value(kLastCPAPPath).toString() : QString();
    const QList<MachineLoader *> loaders = loadersOfType(MT_CPAP);

    if (!lastPath.isEmpty()) {
        for (MachineLoader *loader : loaders) {
            if (loader->Detect(lastPath)) {
                found.append(ImportSource{lastPath, loader});
                qDebug() << "Found existing" << loader->loaderName() << "datacard at" << lastPath;
                return found;
            }
        }
    }

    QElapsedTimer time;
    time.start();
    auto *dialog = new ImportDialogScan(this);
    dialog->setWindowFlags(Qt::SplashScreen);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(tr("Please insert your CPAP data card..."), dialog);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto *progress = new QProgressBar(dialog);
    auto *buttons = new QHBoxLayout;
    auto *chooseButton = new QPushButton(QIcon(QStringLiteral("://icons/sdcard.png")), tr("Choose a folder"), dialog);
    chooseButton->setObjectName(QStringLiteral("chooseFolderButton"));
    auto *cancelButton = new QPushButton(txtButtonCancel, dialog);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    chooseButton->setMinimumHeight(40);
    cancelButton->setMinimumHeight(40);
    buttons->addWidget(chooseButton);
    buttons->addWidget(cancelButton);
    layout->addWidget(label, 1);
    layout->addWidget(progress, 1);
    layout->addLayout(buttons, 1);
    connect(chooseButton, &QPushButton::clicked, dialog, &QDialog::hide);
    connect(cancelButton, &QPushButton::clicked, dialog, &ImportDialogScan::cancelbutton);
    progress->setValue(0);
    progress->setMaximum(m_cardWaitLimit);
    dialog->show();
    QCoreApplication::processEvents();

    while (found.isEmpty()) {
        QStringList volumes = listCardVolumes();
        qDebug() << "Drive list size:" << volumes.size();
        if (!lastPath.isEmpty() && !volumes.contains(lastPath) && QFileInfo::exists(lastPath))
            volumes.prepend(lastPath);
        for (const QString &volume : std::as_const(volumes)) {
            for (MachineLoader *loader : loaders) {
                if (loader->Detect(volume)) {
                    found.append(ImportSource{volume, loader});
                    qDebug() << "Found" << loader->loaderName() << "datacard at" << volume;
                }
                QCoreApplication::processEvents();
            }
        }
        const qint64 elapsed = time.elapsed();
        progress->setValue(int(qMin<qint64>(elapsed, m_cardWaitLimit)));
        if (elapsed <= m_cardWaitLimit && dialog->isVisible()) {
            for (int i = 0; i < 20; ++i) {
                QThread::msleep(50);
                QCoreApplication::processEvents();
            }
        } else {
            if (found.isEmpty())
                qDebug() << "Did not find a CPAP datacard in 20 seconds";
            break;
        }
    }
    dialog->hide();
    delete dialog;
    return found;
}

QList<ImportSource> MainWindow::chooseDataCards(const QString &question, bool forceConfirm)
{
    QList<ImportSource> cards = waitForDataCard();
    if (cardScanCancelled)
        return {};
    if (!cards.isEmpty() && p_profile)
        cards = confirmDataCard(cards.first(), question, forceConfirm);
    else
        cards.clear();
    if (cards.size() == 1 && !cards.first().loader)
        return {};
    if (!cards.isEmpty())
        return cards;
    return chooseCardFolders();
}

QList<ImportSource> MainWindow::confirmDataCard(const ImportSource &card, const QString &question, bool forceConfirm)
{
    // An entry without a loader says "cancelled"; an empty list says "choose by hand".
    const QList<ImportSource> cancelled{ImportSource{QString(), nullptr}};
    MachineLoader *loader = card.loader;
    const MachineInfo info = loader->PeekInfo(card.path);
    const QString located = !info.model.isEmpty()
        ? tr("A %1 file structure for a %2 was located at:")
              .arg(terminalSafe(info.brand),
                   terminalSafe(info.model + QStringLiteral(" (") + info.serial + QStringLiteral(")")))
        : tr("A %1 file structure was located at:").arg(loader->loaderName());

    if (p_profile->cpap->warnOnDifferentSDCard() && !info.serial.isEmpty() && !cardVolumeOf(card.path).isEmpty()) {
        const QString lastSerial = p_profile->cpap->lastSDCardSerial();
        const QString lastLoader = p_profile->cpap->lastSDCardLoader();
        if (!lastSerial.isEmpty() && lastSerial != info.serial) {
            Machine *last = p_profile->lookupMachine(lastSerial, lastLoader);
            const QString lastText = last ? describeDevice(last->getInfo())
                                          : (lastLoader.isEmpty() ? QString() : lastLoader + QLatin1Char(' '))
                    + QStringLiteral("(") + terminalSafe(lastSerial) + QStringLiteral(")");
            const QString thisText = describeDevice(info);
            if (m_batchMode) {
                qWarning().noquote() << QStringLiteral("Different CPAP machine detected on SD card (%1 vs last "
                                                       "imported %2). Aborting import.")
                                            .arg(thisText, lastText);
                return cancelled;
            }
            const QString title = tr("Different CPAP Machine Detected");
            const QString text = tr("This SD card is from a different machine than the last one imported into this "
                                    "profile.\n\nLast imported: %1\nThis card: %2\n\nAre you sure you want to import "
                                    "from this card into this profile?")
                                     .arg(lastText, thisText);
            if (!Prompts::isInteractive()) {
                Prompts::logUnanswered(QtWarningMsg, title, text, QStringLiteral("Continue"));
            } else {
                QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, this);
                // The card names its device: its words are shown as they stand.
                box.setTextFormat(Qt::PlainText);
                QPushButton *go = box.addButton(tr("Continue"), QMessageBox::YesRole);
                box.addButton(txtButtonCancel, QMessageBox::RejectRole);
                box.setDefaultButton(go);
                box.exec();
                if (box.clickedButton() != go)
                    return cancelled;
            }
        }
    }

    if (!forceConfirm && p_profile->cpap->autoImport())
        return {card};

    const QString title = tr("CPAP Data Located");
    const QString text = located + QStringLiteral("\n\n") + terminalSafe(QDir::toNativeSeparators(card.path))
        + QStringLiteral("\n\n") + question;
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, title, text, QStringLiteral("Yes"));
        return {card};
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.setIconPixmap(
        loader->devicePixmap(info).scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    QPushButton *yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
    QPushButton *cancel = box.addButton(txtButtonCancel, QMessageBox::RejectRole);
    box.addButton(tr("Specify"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == cancel)
        return cancelled;
    if (box.clickedButton() == yes)
        return {card};
    return {};
}

void MainWindow::importCPAPDataCards(const QList<ImportSource> &cards)
{
    qDebug() << "MainWindow::importCPAPDataCards: entered";
    bool imported = false;
    for (int i = 0; i < cards.size(); ++i) {
        const ImportSource &card = cards.at(i);
        if (!card.loader)
            continue;
        if (card.path.isEmpty()) {
            qDebug() << "MainWindow::importCPAPDataCards: Dir is empty for machine" << i;
            continue;
        }
        const int result = importCPAP(card, tr("Importing Data"), false);
        qDebug() << "MainWindow::importCPAPDataCards: Finished importing data for machine" << i << "with" << result
                 << "sessions";
        if (result >= 0 && p_profile) {
            (*p_profile)[kLastCPAPPath] = QDir(card.path).absolutePath();
            if (!cardVolumeOf(card.path).isEmpty()) {
                if (appSettings && !appSettings->hasSDCardImport())
                    appSettings->setHasSDCardImport(true);
                const MachineInfo info = card.loader->PeekInfo(card.path);
                if (!info.serial.isEmpty()) {
                    p_profile->cpap->setLastSDCardSerial(info.serial);
                    p_profile->cpap->setLastSDCardLoader(info.loadername);
                }
            }
        }
        imported = imported || result > 0;
    }
    if (imported) {
        finishCPAPImport();
        populateMachineMenus();
    }
}
