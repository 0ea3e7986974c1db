// The import commands of sleep-stage recorders (ZEO, Dreem), the Somnopose position sensor and
// Apple Health exports: each builds its loader for the one command.

#include "app/mainwindow/mainWindow.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/import/fileLoaders.h"
#include "DormLib/import/healthExportLoader.h"
#include "DormLib/profiles/profile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

const QString kLastOximetryPath = QStringLiteral("LastOximetryPath");
const QString kLastDreemPath = QStringLiteral("LastDreemPath");
const QString kLastAppleHealthPath = QStringLiteral("LastAppleHealthPath");

QStringList sortedIgnoringCase(QStringList names)
{
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

} // namespace

const QStringList &MainWindow::onDemandLoaderNames()
{
    static const QStringList names{QStringLiteral("Zeo"), QStringLiteral("Somnopose"), QStringLiteral("Dreem")};
    return names;
}

std::unique_ptr<MachineLoader> MainWindow::onDemandLoader(const QString &name)
{
    // Compared as typed, without trimming.
    for (const QString &known : onDemandLoaderNames()) {
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return buildFileLoader(known);
    }
    return nullptr;
}

void MainWindow::importWithFileLoader(const QString &name, const QString &folderKey)
{
    const std::unique_ptr<MachineLoader> loader = buildFileLoader(name);
    if (!loader) {
        qWarning().noquote()
            << QStringLiteral("MainWindow::importWithFileLoader: no loader '%1' in this build").arg(name);
        return;
    }
    importFilesWithLoader(loader.get(), folderKey);
}

void MainWindow::on_actionImport_ZEO_Data_triggered()
{
    importWithFileLoader(QStringLiteral("Zeo"), kLastOximetryPath);
}

void MainWindow::on_actionImport_Dreem_Data_triggered()
{
    importWithFileLoader(QStringLiteral("Dreem"), kLastDreemPath);
}

void MainWindow::on_actionImport_Somnopose_Data_triggered()
{
    importWithFileLoader(QStringLiteral("Somnopose"), kLastOximetryPath);
}

bool MainWindow::askAppleHealthHistory(bool &fullHistory)
{
    const QString title = tr("Apple Health Import");
    const QString text = tr("How much of your Apple Health history should be imported?");
    const QString overlapping = tr("Overlapping CPAP history (recommended)");
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtDebugMsg, title, text, overlapping);
        fullHistory = false;
        return true;
    }
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, this);
    QPushButton *overlap = box.addButton(overlapping, QMessageBox::AcceptRole);
    QPushButton *full = box.addButton(tr("Full history"), QMessageBox::AcceptRole);
    QAbstractButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(overlap);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == overlap) {
        fullHistory = false;
        return true;
    }
    if (box.clickedButton() == full) {
        fullHistory = true;
        return true;
    }
    return false;
}

QString MainWindow::chooseSleepSource(const HealthExportLoader &loader, const QHash<QString, int> &counts,
                                      const QHash<QString, int> &stageCounts)
{
    // The sources with sleep stages first: a source without any gives no night.
    QStringList staged;
    QStringList unstaged;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        (stageCounts.value(it.key()) > 0 ? staged : unstaged).append(it.key());
    const QStringList names = sortedIgnoringCase(staged) + sortedIgnoringCase(unstaged);
    QStringList entries;
    for (const QString &name : names)
        entries.append(tr("%1 (%2 records)").arg(name).arg(counts.value(name)));
    const QString preferred = loader.preferredSleepSource(counts, stageCounts);
    const int preselected = std::max<int>(0, int(names.indexOf(preferred)));
    const QString title = tr("Apple Health Sleep Source");
    const QString label = tr("Choose the source for sleep stages:");
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtDebugMsg, title, label, entries.value(preselected));
        return names.value(preselected);
    }
    for (;;) {
        bool accepted = false;
        const QString chosen = QInputDialog::getItem(this, title, label, entries, preselected, false, &accepted);
        if (!accepted)
            return QString();
        const qsizetype index = entries.indexOf(chosen);
        if (index < 0)
            return QString();
        const QString &name = names.at(index);
        if (staged.isEmpty() || staged.contains(name))
            return name;
        // Offered again, a source that has them first. Its records (times in bed) are counted in
        // its entry, so what it lacks is the stages.
        messageBoxInformation(this, title,
                              HealthExportLoader::noSleepStagesText(name) + QStringLiteral("\n\n")
                                  + tr("Choose a source that has sleep stages."),
                              QMessageBox::Ok, QMessageBox::Ok);
    }
}

QString MainWindow::appleHealthSummaryText(const AppleHealthImportSummary &summary)
{
    const QString source = summary.sleepSourceText.isEmpty() ? tr("No matching Apple Watch source")
                                                             : summary.sleepSourceText;
    QStringList parts{tr("Imported %1 sleep session(s) and %2 vitals session(s).\nSkipped %3 already-imported "
                         "night(s).\nSleep source: %4")
                          .arg(summary.sleepSessions)
                          .arg(summary.vitalsSessions)
                          .arg(summary.skippedNights)
                          .arg(source)};
    const QStringList vitals = sortedIgnoringCase(summary.vitalsSources);
    parts.append(tr("Vitals sources: %1").arg(vitals.isEmpty() ? tr("none") : vitals.join(QStringLiteral(", "))));
    if (!summary.ignoredVitalsSourceCounts.isEmpty()) {
        QStringList ignored;
        for (const QString &name : sortedIgnoringCase(summary.ignoredVitalsSourceCounts.keys()))
            ignored.append(tr("%1 (%2 records)").arg(name).arg(summary.ignoredVitalsSourceCounts.value(name)));
        parts.append(tr("Ignored vitals from: %1").arg(ignored.join(QStringLiteral(", "))));
    }
    if (summary.weightDays > 0)
        parts.append(tr("Imported weight for %1 day(s).").arg(summary.weightDays));
    return parts.join(u'\n');
}

void MainWindow::on_actionImport_AppleHealth_Data_triggered()
{
    const std::unique_ptr<MachineLoader> built = buildFileLoader(QStringLiteral("AppleHealth"));
    auto *health = dynamic_cast<HealthExportLoader *>(built.get());
    if (!health) {
        qWarning() << "MainWindow::on_actionImport_AppleHealth_Data_triggered: no Apple Health loader in this build";
        return;
    }
    HealthExportLoader &loader = *health;
    if (p_profile && p_profile->firstDay(MT_CPAP).isValid() && !askAppleHealthHistory(loader.fullHistory))
        return;
    loader.sleepSourceChooser = [this, &loader](const QHash<QString, int> &counts,
                                                const QHash<QString, int> &stageCounts) {
        return chooseSleepSource(loader, counts, stageCounts);
    };

    ProgressDialog progress(this);
    progress.setMessage(tr("Reading Apple Health export..."));
    progress.setProgressMax(100);
    progress.setProgressValue(0);
    bool following = false;
    connect(&loader, &MachineLoader::setProgressValue, &progress, [&progress, &following](int value) {
        if (value == 0) {
            following = true;
            if (!progress.isVisible())
                progress.open();
        }
        if (!following)
            return;
        progress.setProgressValue(value);
        QCoreApplication::processEvents();
        if (value >= 100)
            following = false;
    });

    const bool imported = importFilesWithLoader(&loader, kLastAppleHealthPath);
    progress.closeAllowed = true;
    progress.close();
    QCoreApplication::processEvents();
    if (imported && loader.importSummary.ready)
        showNotification(appleHealthSummaryText(loader.importSummary), tr("Apple Health Import Summary"), 5000);
}
