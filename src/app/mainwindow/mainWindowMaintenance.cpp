// The main window's purges of days and its whole-profile jobs: oximetry cleanup, recompress and
// reprocess.
#include "app/mainwindow/mainWindow.h"

#include "app/mainwindow/mainWindowForm.h"
#include "app/mainwindow/purgeRangeDaysDialog.h"

#include "DormLib/common/messageBox.h"
#include "DormLib/common/progressDialog.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/dailySummaryRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/import/cpapLoader.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "pages/daily.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {

// Purge kinds beside the machine types they share their numbers with.
constexpr int kPurgeAllExceptNotes = 0;
constexpr int kPurgeAllIncludingNotes = 4;

QString purgeKindName(int kind)
{
    switch (kind) {
    case kPurgeAllExceptNotes: return MainWindow::tr("All except Notes");
    case MT_CPAP: return MainWindow::tr("CPAP");
    case MT_OXIMETER: return MainWindow::tr("Oximetry");
    case MT_SLEEPSTAGE: return MainWindow::tr("Sleep Stage");
    case kPurgeAllIncludingNotes: return MainWindow::tr("All including Notes");
    case MT_POSITION: return MainWindow::tr("Position");
    default: return QString();
    }
}

bool purgedByKind(const Session *session, int kind)
{
    if (kind == kPurgeAllIncludingNotes)
        return true;
    if (kind == kPurgeAllExceptNotes)
        return session->type() != MT_JOURNAL;
    return session->type() == kind;
}

// The question before any purge of days; true only for Yes.
bool confirmPurge(QWidget *parent, int kind, QDate start, QDate end)
{
    const QLocale locale;
    const QString text =
        MainWindow::tr("<p>Purge <b>%1</b> data from <b>%2</b> to <b>%3</b> (%4 day(s)).</p><p>Are you <b>absolutely "
                       "sure</b> you want to proceed?</p>")
            .arg(purgeKindName(kind), locale.toString(start, QLocale::ShortFormat),
                 locale.toString(end, QLocale::ShortFormat), QString::number(start.daysTo(end) + 1));
    return messageBoxQuestion(parent, MainWindow::tr("Confirm Purge"), text, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No)
        == QMessageBox::Yes;
}

QString sessionLogText(const Session *session)
{
    const QString loader = session->machine() ? session->machine()->loaderName() : QString();
    return QStringLiteral("%1 ID: %2 [%3]")
        .arg(loader, QString::number(session->session()),
             QDateTime::fromSecsSinceEpoch(session->session()).toString(Qt::TextDate));
}

// Loads a session's events for a job that stores it again; false (logged) when they cannot be
// loaded: storing it then would replace its stored events with none.
bool openEventsForRewrite(Session *session, const char *job)
{
    if (session->OpenEvents(false))
        return true;
    qWarning().noquote() << QStringLiteral("MainWindow::%1: events of session %2 of %3 %4 could not be loaded from the "
                                           "database; the session is left as stored")
                                .arg(QLatin1String(job), QString::number(session->session()),
                                     session->machine() ? session->machine()->loaderName() : QString(),
                                     session->machine() ? session->machine()->serial() : QString());
    return false;
}

} // namespace

void MainWindow::refreshDailySummaries(const QList<QDate> &dates)
{
    if (!p_profile)
        return;
    const ProfileRecord row = ProfileRepository().findByUsername(p_profile->user->userName());
    if (row.id <= 0)
        return;
    DailySummaryRepository summaries;
    for (const QDate &date : dates) {
        Day *day = p_profile->GetDay(date, MT_UNKNOWN);
        // The day's hours are cached from before its sessions went.
        if (day)
            day->invalidate();
        if (!day || !summaries.calculateAndStoreFromDay(day, row.id))
            summaries.invalidateDate(row.id, date);
    }
}

bool MainWindow::purgeDaySessions(QDate date, int purgeKind)
{
    if (!p_profile)
        return false;
    Day *day = p_profile->GetDay(date, MT_UNKNOWN);
    if (!day)
        return false;

    QList<Session *> doomed;
    Machine *cpap = nullptr;
    const QList<Session *> sessions = day->sessions();
    for (Session *session : sessions) {
        if (!purgedByKind(session, purgeKind)) {
            qDebug().noquote() << "Skipping session from" << sessionLogText(session);
            continue;
        }
        qDebug().noquote() << "Purging session from" << sessionLogText(session);
        doomed.append(session);
        if (session->type() == MT_CPAP)
            cpap = day->machine(MT_CPAP);
    }
    if (doomed.isEmpty())
        return false;

    if (cpap) {
        removeStatisticsCache(p_profile);
        const QString dataPath = cpap->getDataPath();
        if (!dataPath.isEmpty())
            QFile::remove(dataPath + QStringLiteral("Summaries.xml.gz"));
    }

    int removed = 0;
    for (Session *session : std::as_const(doomed)) {
        // A session whose rows could not be deleted stays where it is (Destroy has logged it).
        if (!session->Destroy())
            continue;
        ++removed;
        delete session;
    }

    if (cpap && removed > 0) {
        QDate &purged = cpap->m_info.purgedate;
        if (!purged.isValid() || purged > date)
            purged = date;
    }
    return removed > 0;
}

void MainWindow::purgeShownDay(int purgeKind)
{
    if (!m_daily)
        return;
    const QDate date = m_daily->shownDate();
    if (!confirmPurge(this, purgeKind, date, date))
        return;
    qDebug() << "Purging data from" << date;
    m_daily->Unload(date);
    if (!purgeDaySessions(date, purgeKind))
        return;
    refreshDailySummaries({date});
    if (purgeKind == kPurgeAllIncludingNotes)
        m_daily->clearJournalNotes();
    m_daily->clearLastDay();
    m_daily->LoadDate(date);
    refreshOverview();
    rebuildWelcomePage();
    GenerateStatistics();
}

void MainWindow::on_actionPurge_Current_Day_triggered()
{
    purgeShownDay(MT_CPAP);
}

void MainWindow::on_actionPurgeCurrentDayOximetry_triggered()
{
    purgeShownDay(MT_OXIMETER);
}

void MainWindow::on_actionPurgeCurrentDaySleepStage_triggered()
{
    purgeShownDay(MT_SLEEPSTAGE);
}

void MainWindow::on_actionPurgeCurrentDayPosition_triggered()
{
    purgeShownDay(MT_POSITION);
}

void MainWindow::on_actionPurgeCurrentDayAllExceptNotes_triggered()
{
    purgeShownDay(kPurgeAllExceptNotes);
}

void MainWindow::on_actionPurgeCurrentDayAll_triggered()
{
    purgeShownDay(kPurgeAllIncludingNotes);
}

void MainWindow::on_actionPurgeRangeOfDays_triggered()
{
    if (!m_daily || !p_profile)
        return;
    PurgeRangeDaysDialog dialog(m_daily->shownDate(), this);
    if (m_batchMode || !Prompts::isInteractive()) {
        Prompts::logUnanswered(QtInfoMsg, dialog.windowTitle(), QString(), QStringLiteral("Cancel"));
        return;
    }
    if (dialog.exec() != QDialog::Accepted)
        return;

    const QDate start = dialog.rangeStart();
    const QDate end = dialog.rangeEnd();
    const int kind = dialog.chosenKind();
    const int days = int(start.daysTo(end));
    if (!confirmPurge(this, kind, start, end))
        return;

    const QDate shown = m_daily->shownDate();
    m_daily->Unload(shown);

    const QLocale locale;
    QProgressDialog progress(tr("Purging data..."), tr("Cancel"), 0, days + 1, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    QList<QDate> purged;
    int i = 0;
    for (QDate date = start; date <= end && !progress.wasCanceled(); date = date.addDays(1), ++i) {
        progress.setValue(i);
        progress.setLabelText(tr("Purging %1...").arg(locale.toString(date, QLocale::ShortFormat)));
        QCoreApplication::processEvents();
        // The dialog may have been cancelled while events were processed.
        if (progress.wasCanceled())
            break;
        if (purgeDaySessions(date, kind))
            purged.append(date);
    }
    progress.setValue(days + 1);

    if (purged.isEmpty()) {
        messageBoxInformation(this, tr("Purge Range of Days"), tr("No data was found in the selected date range."),
                              QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    refreshDailySummaries(purged);
    if (kind == kPurgeAllIncludingNotes)
        m_daily->clearJournalNotes();
    m_daily->UpdateCalendarDays(purged);
    m_daily->clearLastDay();
    m_daily->LoadDate(shown);
    refreshOverview();
    rebuildWelcomePage();
    GenerateStatistics();
}

void MainWindow::on_actionPurgeCurrentDaysOximetry_triggered()
{
    if (!m_daily || !p_profile)
        return;
    const QDate date = m_daily->shownDate();
    Day *day = p_profile->GetDay(date, MT_OXIMETER);
    if (!day) {
        messageBoxInformation(this, tr("Information"), tr("Select the day with valid oximetry data in daily view first."),
                              QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    const QString text = tr("Are you sure you want to delete oximetry data for %1")
                             .arg(QLocale().toString(date, QLocale::LongFormat))
        + QStringLiteral("<br/><br/>") + tr("<b>Please be aware you can not undo this operation!</b>");
    if (messageBoxQuestion(this, tr("Warning"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    for (Session *session : day->getSessions(MT_OXIMETER)) {
        if (session->Destroy())
            delete session;
    }
    refreshDailySummaries({date});
    m_daily->Unload(date);
    reloadPagesAfterPurge();
}

void MainWindow::reloadPagesAfterPurge()
{
    if (m_daily) {
        m_daily->clearLastDay();
        m_daily->ReloadGraphs();
    }
    refreshOverview();
    rebuildWelcomePage();
}

void MainWindow::on_action_Rebuild_Oximetry_Index_triggered()
{
    if (!p_profile)
        return;
    const QList<Machine *> oximeters = p_profile->GetMachines(MT_OXIMETER);
    const qint64 threshold = qint64(p_profile->oxi->oxiDiscardThreshold()) * 1000;

    const QString text =
        tr("Oximetry recordings shorter than %1 second(s) will be deleted from every oximeter and the oximetry "
           "events computed again.")
            .arg(threshold / 1000)
        + QStringLiteral("<br/><br/>") + tr("<b>Please be aware you can not undo this operation!</b>");
    if (messageBoxQuestion(this, tr("Automatic Oximetry Cleanup"), text, QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No)
        != QMessageBox::Yes)
        return;

    for (Machine *oximeter : oximeters) {
        QList<ChannelID> kept = oximeter->availableChannels(0xffff);
        kept.removeAll(ch::PulseChange);
        kept.removeAll(ch::SPO2Drop);
        for (Session *session : oximeter->sessionList()) {
            if (!openEventsForRewrite(session, "on_action_Rebuild_Oximetry_Index_triggered"))
                continue;
            qint64 first = 0;
            qint64 last = 0;
            QList<ChannelID> dropped;
            for (auto it = session->s_eventlist.begin(); it != session->s_eventlist.end(); ++it) {
                if (!kept.contains(it.key())) {
                    qDeleteAll(it.value());
                    it.value().clear();
                    dropped.append(it.key());
                    continue;
                }
                QList<EventList *> lists;
                for (EventList *list : std::as_const(it.value())) {
                    if (list->count() > 0 && list->last() - list->first() >= threshold) {
                        lists.append(list);
                        if (list->first() != 0 && (first == 0 || list->first() < first))
                            first = list->first();
                        last = qMax(last, list->last());
                    } else {
                        delete list;
                    }
                }
                it.value() = lists;
            }
            for (ChannelID code : std::as_const(dropped))
                session->s_eventlist.remove(code);
            if (first != 0)
                session->set_first(first);
            if (last != 0)
                session->s_last = last;
            session->s_count.clear();
            session->s_sum.clear();
            session->s_avg.clear();
            session->s_wavg.clear();
            session->s_min.clear();
            session->s_max.clear();
            session->s_cph.clear();
            session->s_sph.clear();
            session->s_firstTime.clear();
            session->s_lastTime.clear();
            session->s_valueSummary.clear();
            session->s_timeSummary.clear();
            session->setChanged(true);
            session->setEventsLoaded(true);
        }
    }
    p_profile->recalculateOximetryEvents(nullptr, MT_OXIMETER);
    for (Machine *oximeter : oximeters) {
        if (!oximeter->Save())
            qWarning().noquote() << "MainWindow::on_action_Rebuild_Oximetry_Index_triggered: oximeter"
                                 << oximeter->serial() << "could not be stored";
    }
    if (m_daily)
        m_daily->LoadDate(m_daily->shownDate());
    refreshOverview();
}

void MainWindow::scheduleRecompressEvents()
{
    QTimer::singleShot(0, this, &MainWindow::doRecompressEvents);
}

void MainWindow::scheduleReprocessEvents(bool)
{
    QTimer::singleShot(0, this, &MainWindow::doReprocessEvents);
}

ProgressDialog *MainWindow::openJobProgress(const QString &message, int max)
{
    auto *progress = new ProgressDialog(this);
    if (progress->imageLabel)
        progress->imageLabel->setPixmap(
            QPixmap(QStringLiteral(":/icons/logo-md.png")).scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    progress->setMessage(message);
    progress->setProgressMax(max);
    progress->setProgressValue(0);
    progress->open();
    return progress;
}

void MainWindow::rewriteAllSessions(ProgressDialog *progress, bool recalculate)
{
    const char *job = recalculate ? "doReprocessEvents" : "doRecompressEvents";
    int done = 0;
    for (Day *day : p_profile->dayMap()) {
        for (Session *session : day->sessions()) {
            const bool wasLoaded = session->eventsLoaded();
            session->LoadSummary();
            if (!openEventsForRewrite(session, job)) {
                if (!wasLoaded)
                    session->FreeEvents();
                continue;
            }
            if (recalculate) {
                for (ChannelID code : {ch::UserFlag1, ch::UserFlag2, ch::UserFlag3, ch::AHI, ch::RDI})
                    session->removeChannel(code);
                const CPAPLoader *loader = cpapLoaderForMachine(session->machine());
                session->removeChannel(loader && loader->recalculatesLeak() ? ch::Leak : ch::LeakSpan);
            }
            session->setChanged(true);
            session->setEventsLoaded(true);
            if (recalculate)
                session->UpdateSummaries();
            if (session->machine() && !session->machine()->SaveSession(session))
                qWarning().noquote() << QStringLiteral("MainWindow::%1: session %2 could not be stored")
                                            .arg(QLatin1String(job), QString::number(session->session()));
            if (!wasLoaded)
                session->FreeEvents();
        }
        progress->setProgressValue(++done);
        QCoreApplication::processEvents();
    }
}

void MainWindow::doRecompressEvents()
{
    if (!p_profile)
        return;
    std::unique_ptr<ProgressDialog> progress(
        openJobProgress(QObject::tr("Recompressing Session Files"), int(p_profile->dayMap().size())));
    rewriteAllSessions(progress.get(), false);
    progress->closeAllowed = true;
    progress->close();
}

void MainWindow::doReprocessEvents()
{
    if (!p_profile)
        return;
    std::unique_ptr<ProgressDialog> progress(
        openJobProgress(tr("Recalculating summaries"), int(p_profile->dayMap().size())));
    if (m_daily) {
        m_daily->Unload(QDate());
        m_daily->clearLastDay();
    }
    deletePages();

    rewriteAllSessions(progress.get(), true);
    p_profile->recalculateOximetryEvents(progress.get(), MT_UNKNOWN);
    progress->closeAllowed = true;
    progress->close();

    createWelcomePage();
    createDailyPage();
    createOverviewPage();
    if (appSettings)
        ui->tabWidget->setCurrentIndex(appSettings->openTabAtStart());
    GenerateStatistics();
    populateMachineMenus();
}
