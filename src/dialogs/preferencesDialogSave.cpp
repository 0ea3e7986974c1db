// Writing the preferences back on Ok: compare, ask, write, and hand the follow-ups to the window.

#include "dialogs/preferencesDialog.h"

#include "dialogs/preferencesDialogForm.h"
#include "dialogs/preferencesFollowUps.h"

#include "DormLib/common/graphicsEngine.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/dailySummaryRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/fonts.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/userInfo.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/viewSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>

namespace {

// What phase 1 found changed.
struct Changes
{
    bool recalc = false;
    bool layout = false;
    bool reload = false;
    bool restart = false;
    bool leakline = false;
    bool flagging = false;
    bool compress = false;
    bool oximetry = false;
    bool reprocess = false;
    bool recompress = false;
};

bool question(QWidget *parent, const QString &title, const QString &text)
{
    return messageBoxQuestion(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        == QMessageBox::Yes;
}

} // namespace

bool PreferencesDialog::Save()
{
    if (!m_profile) {
        qWarning() << "PreferencesDialog::Save: no profile, nothing written";
        return false;
    }
    ImportSettings &session = *m_profile->session;
    CPAPSettings &cpap = *m_profile->cpap;
    OximetrySettings &oxi = *m_profile->oxi;
    GeneralProfileSettings &general = *m_profile->general;

    // Phase 1: what changed.
    Changes c;
    c.recalc = ui->ahiGraphZeroReset->isChecked() != cpap.ahiReset();
    if (cpap.userEventFlagging()) {
        c.recalc = c.recalc || float(ui->apneaDuration->value()) != cpap.userEventDuration()
            || float(ui->apneaDuration2->value()) != cpap.userEventDuration2()
            || ui->userEventDuplicates->isChecked() != cpap.userEventDuplicates()
            || float(ui->apneaFlowRestriction2->value()) != cpap.userFlowRestriction2()
            || float(ui->apneaFlowRestriction->value()) != cpap.userFlowRestriction();
    }
    c.layout = ui->useSquareWavePlots->isChecked() != appSettings->squareWavePlots()
        || ui->timeEdit->time() != session.daySplitTime()
        || double(ui->combineSlider->value()) != session.combineCloserSessions()
        || double(ui->IgnoreSlider->value()) != session.ignoreShorterSessions();
    c.reload = ui->prefCalcMiddle->currentIndex() != general.prefCalcMiddle()
        || ui->prefCalcMax->currentIndex() != general.prefCalcMax()
        || double(ui->prefCalcPercentile->value()) != general.prefCalcPercentile()
        || ui->LockSummarySessionSplitting->isChecked() != session.lockSummarySessions()
        || ui->showUserFlagsInPie->isChecked() != appSettings->userEventPieChart()
        || ui->eventIndexCombo->currentIndex() != (general.calculateRDI() ? 1 : 0) || c.layout;
    const unsigned int engine = ui->gfxEngineCombo->currentData().toUInt();
    if (engine != getGraphicsEngine()) {
        setGraphicsEngine(engine);
        c.restart = true;
    }
    c.leakline = float(ui->leakRedlineSpinbox->value()) != cpap.leakRedline();
    c.flagging = ui->customEventGroupbox->isChecked() != cpap.userEventFlagging();
    c.compress = ui->compressSessionData->isChecked() != session.compressSessionData();

    const int method = ui->spo2BaselineMethod->currentData().toInt();
    const int baselineWindow = ui->spo2BaselineWindow->value();
    const int baselinePercentile = ui->spo2BaselinePercentile->value();
    const int manualBaseline = ui->baseSpO2Option->currentData().toInt();
    c.oximetry = ui->spo2Drop->value() != oxi.spo2DropPercentage()
        || ui->spo2DropDuration->value() != oxi.spo2DropDuration() || ui->pulseChange->value() != oxi.pulseChangeBPM()
        || ui->pulseChangeDuration->value() != oxi.pulseChangeDuration() || method != oxi.spo2BaselineMethod()
        || (method == 0 && baselineWindow != oxi.spo2BaselineWindow())
        || ((method == 1 || method == 2) && baselinePercentile != oxi.spo2BaselinePercentile())
        || (method == 3 && manualBaseline != oxi.spo2ManualBaseline());
    c.reprocess = c.recalc || c.flagging || c.oximetry;

    // Phase 2: ask before the expensive consequences.
    const QDate first = m_profile->firstDay(MT_UNKNOWN);
    const QDate last = m_profile->lastDay(MT_UNKNOWN);
    if (c.compress && m_profile->countEnabledDays(MT_CPAP, first, last) > 0) {
        if (!question(this, tr("Data Processing Required"),
                      tr("A data re/decompression procedure is required to apply these changes. This operation may "
                         "take a couple of minutes to complete.\n\nAre you sure you want to make these changes?")))
            return false;
        c.recompress = true;
    }
    if (c.reprocess) {
        int days = m_profile->countEnabledDays(MT_CPAP, first, last);
        if (c.oximetry)
            days += m_profile->countEnabledDays(MT_OXIMETER, first, last);
        if (days > 0) {
            if (!question(this, tr("Data Reindex Required"),
                          tr("A data reindexing procedure is required to apply these changes. This operation may "
                             "take a couple of minutes to complete.\n\nAre you sure you want to make these "
                             "changes?")))
                return false;
        } else {
            c.reprocess = false;
        }
    } else if (c.restart) {
        if (!question(this, tr("Restart Required"),
                      tr("One or more of the changes you have made will require this application to be restarted, "
                         "in order for these changes to come into effect.\n\nWould you like do this now?")))
            return false;
    }

    // Phase 3: write.
    const float oldCompliance = cpap.complianceHours();
    bool clinicalChanged = false;
    bool steadyChanged = false;
    writeControls(c.restart, c.reprocess, clinicalChanged, steadyChanged);
    oxi.setSpo2BaselineMethod(method);
    oxi.setSpo2BaselineWindow(baselineWindow);
    oxi.setSpo2BaselinePercentile(baselinePercentile);
    oxi.setSpo2ManualBaseline(manualBaseline);
    writeFonts();
    applyChannelTable();
    applyWaveformTable();
    if (p_pref)
        p_pref->Save(QString());
    m_profile->Save(QString());
    if (cpap.complianceHours() != oldCompliance)
        recomputeCompliance();

    // Phase 4: follow-ups.
    m_profile->applyOximetryThresholds();
    ui->steadyBreathing->setEnabled(!cpap.clinicalMode());
    PreferencesFollowUps *f = m_followUps;
    if (steadyChanged && !clinicalChanged && f)
        f->reloadProfile();
    if (clinicalChanged) {
        if (f)
            f->reloadProfile();
    } else if (c.recompress) {
        if (f)
            f->scheduleRecompressEvents();
    } else if (c.reprocess) {
        if (f)
            f->scheduleReprocessEvents(c.restart);
    } else if (c.leakline || c.flagging || c.reload) {
        if (f)
            f->queueReloadProfile();
    } else if (c.restart) {
        if (f)
            f->restartApplication();
        return false;
    } else if (f) {
        f->refreshDailyPage();
    }
    return true;
}

void PreferencesDialog::writeControls(bool &restart, bool &reprocess, bool &clinicalChanged, bool &steadyChanged)
{
    ImportSettings &session = *m_profile->session;
    CPAPSettings &cpap = *m_profile->cpap;
    OximetrySettings &oxi = *m_profile->oxi;
    GeneralProfileSettings &general = *m_profile->general;
    ApplicationSettings &app = *appSettings;
    PreferencesFollowUps *f = m_followUps;

    // 1
    app.setUserEventPieChart(ui->showUserFlagsInPie->isChecked());
    session.setLockSummarySessions(ui->LockSummarySessionSplitting->isChecked());
    session.setWarnOnUntestedMachine(ui->warnOnUntestedMachine->isChecked());
    session.setWarnOnUnexpectedData(ui->warnOnUnexpectedData->isChecked());
    session.setSplitNonCPAPSessions(ui->splitNonCPAPSessions->isChecked());
    app.setOpenTabAtStart(ui->openingTabCombo->currentIndex());
    app.setOpenTabAfterImport(ui->importTabCombo->currentIndex());
    app.setAllowYAxisScaling(ui->allowYAxisScaling->isChecked());
    const bool combineChanged = ui->combineSimilarMachines->isChecked() != app.combineSimilarMachines();
    app.setCombineSimilarMachines(ui->combineSimilarMachines->isChecked());
    app.setIncludeSerial(ui->includeSerial->isChecked());
    if (combineChanged) {
        // The device-settings changes report caches what it found under the old grouping.
        removeStatisticsCache(m_profile);
        if (f)
            f->generateStatistics();
    }

    // 2
    app.setPrintBW(ui->monochromePrinting->isChecked());
    m_profile->appearance->setEventFlagSessionBar(ui->eventFlagSessionBar->isChecked());
    app.setDisableDailyGraphTitles(ui->disableDailyGraphTitles->isChecked());
    if (ui->useFusionTheme->isChecked() != app.useFusionTheme()) {
        app.setUseFusionTheme(ui->useFusionTheme->isChecked());
        restart = true;
    }

    // 3
    const bool oldClinical = cpap.clinicalMode();
    const int oldSteady = cpap.steadyBreathing();
    cpap.setClinicalMode(ui->clinicalMode->isChecked());
    if (ui->steadyBreathing->isCheckable())
        cpap.setSteadyBreathing(ui->steadyBreathing->isChecked() ? 2 : 0);
    clinicalChanged = ui->clinicalMode->isChecked() != oldClinical;
    steadyChanged = (oldSteady == 2) != (cpap.steadyBreathing() == 2);

    // 4
    if (ui->alternatingColorsCombo->currentIndex() != app.alternatingColorsCombo()) {
        app.setAlternatingColorsCombo(ui->alternatingColorsCombo->currentIndex());
        if (f)
            f->generateStatistics();
    }

    // 5
    app.setGraphTooltips(ui->graphTooltips->isChecked());
    app.setUseAntiAliasing(ui->useAntiAliasing->isChecked());
    app.setUsePixmapCaching(ui->usePixmapCaching->isChecked());
    app.setSquareWavePlots(ui->useSquareWavePlots->isChecked());
    app.setLineThickness(float(ui->lineThicknessSlider->value()) * 0.5F);
    app.setGridLineOpacity(ui->gridLineOpacitySlider->value());
    general.setSkipEmptyDays(ui->skipEmptyDays->isChecked());
    app.setTooltipTimeout(ui->tooltipTimeoutSlider->value());
    app.setScrollDampening(ui->scrollDampeningSlider->value() * 10);
    general.setShowUnknownFlags(ui->showUnknownFlags->isChecked());
    app.setEnableMultithreading(ui->enableMultithreading->isChecked());
    app.setRemoveCardReminder(ui->removeCardNotificationCheckbox->isChecked());
    app.setNotifyMessagBoxOption(ui->notifyMessageBoxCheckbox->isChecked());
    app.setDontAskWhenSavingScreenshots(ui->dontAskWhenSavingScreenshotsCheckbox->isChecked());
    app.setShowDatabaseMenu(ui->showDatabaseMenuCheckbox->isChecked());
    app.setMemoryHog(ui->cacheSessionData->isChecked());
    session.setPreloadSummaries(ui->preloadSummaries->isChecked());
    app.setAnimationsAndTransitions(ui->animationsAndTransitionsCheckbox->isChecked());
    cpap.setShowLeakRedline(ui->showLeakRedline->isChecked());
    cpap.setLeakRedline(float(ui->leakRedlineSpinbox->value()));
    cpap.setComplianceHours(float(ui->complianceHours->value()));

    // 6
    if (ui->graphHeight->value() != app.graphHeight()) {
        app.setGraphHeight(ui->graphHeight->value());
        if (f)
            f->resetGraphLayouts();
    }

    // 7
    general.setPrefCalcMiddle(ui->prefCalcMiddle->currentIndex());
    general.setPrefCalcMax(ui->prefCalcMax->currentIndex());
    general.setPrefCalcPercentile(ui->prefCalcPercentile->value());
    general.setCalculateRDI(ui->eventIndexCombo->currentIndex() == 1);
    session.setBackupCardData(ui->createSDBackups->isChecked());
    session.setCompressBackupData(ui->compressSDBackups->isChecked());
    session.setCompressSessionData(ui->compressSessionData->isChecked());
    session.setCombineCloserSessions(ui->combineSlider->value());
    session.setIgnoreShorterSessions(ui->IgnoreSlider->value());
    session.setDaySplitTime(ui->timeEdit->time());
    session.setIgnoreOlderSessions(ui->ignoreOlderSessionsCheck->isChecked());
    session.setIgnoreOlderSessionsDate(ui->ignoreOlderSessionsDate->date());
    app.setOverlayType(ui->overlayFlagsCombo->currentIndex());
    app.setOverviewLinechartMode(ui->overviewLinecharts->currentIndex());

    // 8 (the baseline four follow in Save, as read before the questions)
    oxi.setSPO2DropPercentage(ui->spo2Drop->value());
    oxi.setSPO2DropDuration(ui->spo2DropDuration->value());
    oxi.setPulseChangeBPM(ui->pulseChange->value());
    oxi.setPulseChangeDuration(ui->pulseChangeDuration->value());
    oxi.setOxiDiscardThreshold(ui->oxiDiscardThreshold->value());
    oxi.setOxiDesaturationThreshold(ui->oxiDesaturationThreshold->value());
    oxi.setFlagPulseAbove(ui->flagPulseAbove->value());
    oxi.setFlagPulseBelow(ui->flagPulseBelow->value());
    cpap.setAHIWindow(float(ui->ahiGraphWindowSize->value()));
    cpap.setAHIReset(ui->ahiGraphZeroReset->isChecked());
    cpap.setAutoImport(ui->automaticImport->isChecked());
    cpap.setWarnOnDifferentSDCard(ui->warnOnDifferentSDCard->isChecked());
    app.setAutoOpenLastUsed(ui->autoLoadLastUsed->isChecked());
    cpap.setUserEventFlagging(ui->customEventGroupbox->isChecked());
    cpap.setResyncFromUserFlagging(ui->resyncMachineDetectedEvents->isChecked());
    cpap.setUserEventDuration(float(ui->apneaDuration->value()));
    cpap.setUserFlowRestriction(float(ui->apneaFlowRestriction->value()));
    cpap.setUserEventDuration2(float(ui->apneaDuration2->value()));
    cpap.setUserFlowRestriction2(float(ui->apneaFlowRestriction2->value()));
    cpap.setUserEventDuplicates(ui->userEventDuplicates->isChecked());

    // 9: leak changes reprocess without a question.
    const double leak4 = ui->maskLeaks4Slider->value() / 10.0;
    const double leak20 = ui->maskLeaks20Slider->value() / 10.0;
    if (ui->calculateUnintentionalLeaks->isChecked() != cpap.calculateUnintentionalLeaks()
        || qAbs(leak4 - cpap.custom4cmH2OLeaks()) > 0.1 || qAbs(leak20 - cpap.custom20cmH2OLeaks()) > 0.1)
        reprocess = true;
    cpap.setCalculateUnintentionalLeaks(ui->calculateUnintentionalLeaks->isChecked());
    cpap.setCustom4cmH2OLeaks(leak4);
    cpap.setCustom20cmH2OLeaks(leak20);
    cpap.setEventPostcontext(ui->eventPostcontext->value());
    cpap.setConsolidateEvents(ui->consolidateEvents->isChecked());
    app.setAutoLaunchImport(ui->autoLaunchImporter->isChecked());
    app.setUpdatesAutoCheck(ui->automaticallyCheckUpdates->isChecked());
    app.setUpdatesCheckFrequency(ui->updateCheckEvery->value());
    app.setAllowEarlyUpdates(ui->allowEarlyUpdates->isChecked());
}

void PreferencesDialog::writeFonts()
{
    if (!p_pref)
        return;
    struct Row
    {
        const char *role;
        QFontComboBox *font;
        QSpinBox *size;
        QCheckBox *bold;
        QCheckBox *italic;
    };
    const Row rows[] = {
        {"Application", ui->applicationFont, ui->applicationFontSize, ui->applicationFontBold, ui->applicationFontItalic},
        {"Graph", ui->graphFont, ui->graphFontSize, ui->graphFontBold, ui->graphFontItalic},
        {"Title", ui->titleFont, ui->titleFontSize, ui->titleFontBold, ui->titleFontItalic},
        {"Big", ui->bigFont, ui->bigFontSize, ui->bigFontBold, ui->bigFontItalic},
    };
    Preferences &pref = *p_pref;
    for (const Row &row : rows) {
        const QString prefix = QStringLiteral("Fonts_%1_").arg(QLatin1String(row.role));
        pref[prefix + QStringLiteral("Name")] = row.font->currentText();
        pref[prefix + QStringLiteral("Size")] = row.size->value();
        pref[prefix + QStringLiteral("Bold")] = row.bold->isChecked();
        pref[prefix + QStringLiteral("Italic")] = row.italic->isChecked();
    }
    validateAllFonts();
    if (m_followUps)
        m_followUps->applyGraphFonts();
}

void PreferencesDialog::recomputeCompliance()
{
    // The row id is only known once the machines were loaded; the saved profile has its row.
    qint64 row = m_profile->databaseId();
    if (row <= 0)
        row = ProfileRepository().findByUsername(m_profile->user->userName()).id;
    if (row <= 0)
        return;
    if (!DailySummaryRepository().updateCompliance(row, m_profile->cpap->complianceHours()))
        qWarning() << "PreferencesDialog::Save: the stored days keep their old compliance flags";
}
