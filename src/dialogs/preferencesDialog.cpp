#include "dialogs/preferencesDialog.h"

#include "dialogs/preferencesDialogForm.h"
#include "dialogs/preferencesFollowUps.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/graphicsEngine.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/version.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/viewSettings.h"
#include "DormLib/schema/channel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeEdit>

QHash<int, QString> channelTypeNames;

namespace {

void showMinutes(QLCDNumber *lcd, int value)
{
    if (value <= 0)
        lcd->display(txtOff);
    else
        lcd->display(value);
}

QString leakText(int value)
{
    return QStringLiteral("%1 %2").arg(value / 10.0, 5, 'f', 1).arg(txtUnitLitresPerMinute);
}

QString fontKey(const char *role, const char *field)
{
    return QStringLiteral("Fonts_%1_%2").arg(QLatin1String(role), QLatin1String(field));
}

} // namespace

namespace {
// What a window manager's title bar and frame may take of the screen's height, and its borders
// of the width.
constexpr int kTitleBarRoom = 48;
constexpr int kBorderRoom = 16;
} // namespace

PreferencesDialog::PreferencesDialog(QWidget *parent, Profile *profile, PreferencesFollowUps *followUps)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , ui(new PreferencesDialogForm)
    , m_profile(profile)
    , m_followUps(followUps)
{
    ui->setupUi(this);
    // Sized again once the profile's controls are loaded; a dialog without a profile stops short.
    fitToScreen();

    channelTypeNames.clear();
    channelTypeNames[schema::FLAG] = tr("Flag");
    channelTypeNames[schema::MINOR_FLAG] = tr("Minor Flag");
    channelTypeNames[schema::SPAN] = tr("Span");
    channelTypeNames[schema::ALWAYS_MINOR] = tr("Always Minor");

    if (m_profile)
        m_settingsAtOpen = m_profile->p_preferences;

    const bool resmed = usesResMed();
    ui->ResMedWarning->setText(
        tr("<p><b>Please Note:</b> Quilm's advanced session splitting capabilities are not possible with "
           "<b>ResMed</b> devices due to a limitation in the way their settings and summary data is stored, and "
           "therefore they have been disabled for this profile.</p><p>On ResMed devices, days will <b>split at "
           "noon</b> like in ResMed's commercial software.</p>"));
    ui->ResMedWarning->setVisible(resmed);
    if (resmed) {
        if (m_profile)
            m_profile->applyDefaultSettings();
        ui->sessionSplitWidget->setVisible(false);
        for (QWidget *w : {static_cast<QWidget *>(ui->prefCalcMax), static_cast<QWidget *>(ui->prefCalcMiddle),
                           static_cast<QWidget *>(ui->prefCalcPercentile), static_cast<QWidget *>(ui->showUnknownFlags),
                           static_cast<QWidget *>(ui->calculateUnintentionalLeaks)})
            w->setEnabled(false);
        ui->createSDBackups->setChecked(true);
        ui->createSDBackups->setEnabled(false);
    }
    ui->resmedPrefCalcsNotice->setVisible(resmed);

    for (unsigned int engine = 0; engine <= 2; ++engine) {
        if (isGraphicsEngineAvailable(engine))
            ui->gfxEngineCombo->addItem(txtGfxEngineNames[engine], engine);
    }
    const int engineIndex = ui->gfxEngineCombo->findData(getGraphicsEngine());
    ui->gfxEngineCombo->setCurrentIndex(engineIndex < 0 ? 0 : engineIndex);

    ui->culminativeIndices->setEnabled(false);

    if (!m_profile) {
        qCritical() << "Preferences dialog created without legit profile object";
        return;
    }
    ui->tabWidget->setCurrentIndex(0);
    loadControls();
    loadFonts();
    setupChannelModels();
    fillSpo2Baseline();
    fitToScreen();
}

void PreferencesDialog::fitToScreen()
{
    // The pages' own size shows the widest and tallest of them whole; where the screen has less
    // room the pages scroll, while the buttons below them stay in reach.
    const QMargins margins = ui->mainlayout->contentsMargins();
    const int frame = 2 * ui->scrollArea->frameWidth();
    // The scrolled widgets give no useful size before they are shown: the tabs' own is taken.
    const QMargins inner = ui->gridLayout_17->contentsMargins();
    const QSize pages = ui->tabWidget->sizeHint() + QSize(inner.left() + inner.right(), inner.top() + inner.bottom());
    QSize wanted(pages.width() + frame + margins.left() + margins.right(),
                 pages.height() + frame + margins.top() + margins.bottom() + ui->mainlayout->spacing()
                     + ui->buttonLayout->sizeHint().height());
    const QScreen *shown = screen();
    if (!shown) {
        resize(wanted);
        return;
    }
    const QSize room = shown->availableGeometry().size() - QSize(kBorderRoom, kTitleBarRoom);
    // A page cut in one direction gets a scroll bar across the other.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->scrollArea);
    if (wanted.height() > room.height())
        wanted.rwidth() += bar;
    if (wanted.width() > room.width())
        wanted.rheight() += bar;
    resize(wanted.boundedTo(room));
}

PreferencesDialog::~PreferencesDialog()
{
    delete ui;
}

bool PreferencesDialog::hasResMedMachine() const
{
    const QList<Machine *> machines = m_profile ? m_profile->GetMachines(MT_CPAP) : QList<Machine *>();
    return std::any_of(machines.cbegin(), machines.cend(),
                       [](const Machine *m) { return loaderTrait(m, &MachineLoader::locksSessionPreferences); });
}

bool PreferencesDialog::usesResMed()
{
    if (m_profile && !m_profile->GetMachines(MT_CPAP).isEmpty())
        return hasResMedMachine();
    return messageBoxQuestion(this, tr("No CPAP devices detected"), tr("Will you be using a ResMed brand device?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        == QMessageBox::Yes;
}

void PreferencesDialog::loadControls()
{
    ImportSettings &session = *m_profile->session;
    CPAPSettings &cpap = *m_profile->cpap;
    GeneralProfileSettings &general = *m_profile->general;
    ApplicationSettings &app = *appSettings;

    // Import
    ui->combineSlider->setValue(int(session.combineCloserSessions()));
    on_combineSlider_valueChanged(ui->combineSlider->value());
    ui->IgnoreSlider->setValue(int(session.ignoreShorterSessions()));
    on_IgnoreSlider_valueChanged(ui->IgnoreSlider->value());
    ui->timeEdit->setTime(session.daySplitTime());
    ui->LockSummarySessionSplitting->setChecked(session.lockSummarySessions());
    ui->splitNonCPAPSessions->setChecked(session.splitNonCPAPSessions());
    ui->createSDBackups->setChecked(session.backupCardData());
    ui->compressSDBackups->setEnabled(session.backupCardData());
    ui->compressSDBackups->setChecked(session.compressBackupData());
    ui->compressSessionData->setChecked(session.compressSessionData());
    ui->ignoreOlderSessionsCheck->setChecked(session.ignoreOlderSessions());
    ui->ignoreOlderSessionsDate->setDate(session.ignoreOlderSessionsDate().date());
    ui->autoLaunchImporter->setChecked(app.autoLaunchImport());
    ui->cacheSessionData->setChecked(app.memoryHog());
    ui->preloadSummaries->setChecked(session.preloadSummaries());
    ui->autoLoadLastUsed->setChecked(app.autoOpenLastUsed());
    ui->automaticImport->setChecked(cpap.autoImport());
    ui->warnOnUntestedMachine->setChecked(session.warnOnUntestedMachine());
    ui->warnOnUnexpectedData->setChecked(session.warnOnUnexpectedData());
    ui->warnOnDifferentSDCard->setChecked(cpap.warnOnDifferentSDCard());

    // CPAP
    ui->calculateUnintentionalLeaks->setChecked(cpap.calculateUnintentionalLeaks());
    ui->maskLeaks4Slider->setValue(int(cpap.custom4cmH2OLeaks() * 10.0));
    on_maskLeaks4Slider_valueChanged(ui->maskLeaks4Slider->value());
    ui->maskLeaks20Slider->setValue(int(cpap.custom20cmH2OLeaks() * 10.0));
    on_maskLeaks20Slider_valueChanged(ui->maskLeaks20Slider->value());
    ui->customEventGroupbox->setChecked(cpap.userEventFlagging());
    ui->apneaDuration->setValue(cpap.userEventDuration());
    ui->apneaFlowRestriction->setValue(cpap.userFlowRestriction());
    ui->apneaDuration2->setValue(cpap.userEventDuration2());
    ui->apneaFlowRestriction2->setValue(cpap.userFlowRestriction2());
    ui->userEventDuplicates->setChecked(cpap.userEventDuplicates());
    ui->userEventDuplicates->setVisible(false);
    ui->resyncMachineDetectedEvents->setChecked(cpap.resyncFromUserFlagging());
    ui->showUserFlagsInPie->setChecked(app.userEventPieChart());
    ui->showUnknownFlags->setChecked(general.showUnknownFlags());
    ui->ahiGraphWindowSize->setValue(int(cpap.ahiWindow()));
    ui->ahiGraphWindowSize->setEnabled(false);
    ui->ahiGraphZeroReset->setChecked(cpap.ahiReset());
    ui->showLeakRedline->setChecked(cpap.showLeakRedline());
    ui->leakRedlineSpinbox->setValue(cpap.leakRedline());
    ui->eventIndexCombo->setCurrentIndex(general.calculateRDI() ? 1 : 0);
    ui->prefCalcMiddle->setCurrentIndex(general.prefCalcMiddle());
    ui->prefCalcMax->setCurrentIndex(general.prefCalcMax());
    ui->prefCalcPercentile->setValue(int(general.prefCalcPercentile()));
    ui->steadyBreathing->setChecked(cpap.steadyBreathing() != 0);
    if (cpap.clinicalMode()) {
        ui->steadyBreathing->setCheckable(false);
        ui->steadyBreathing->setTitle(tr("Must enable Permissive Mode (see Clinical Tab)"));
        ui->steadyBreathing->setEnabled(false);
    }
    ui->eventPostcontext->setValue(cpap.eventPostcontext());
    ui->consolidateEvents->setChecked(cpap.consolidateEvents());

    // Clinical
    ui->clinicalMode->setChecked(cpap.clinicalMode());
    ui->permissiveMode->setChecked(!cpap.clinicalMode());
    ui->complianceHours->setValue(cpap.complianceHours());
    ui->clinicalTextEdit->setPlainText(clinicalModeHelpText());

    loadOximetryControls();

    // General
    ui->enableMultithreading->setVisible(false);
    ui->removeCardNotificationCheckbox->setChecked(app.removeCardReminder());
    ui->notifyMessageBoxCheckbox->setChecked(app.notifyMessagBoxOption());
    ui->dontAskWhenSavingScreenshotsCheckbox->setChecked(app.dontAskWhenSavingScreenshots());
    ui->showDatabaseMenuCheckbox->setChecked(app.showDatabaseMenu());
    ui->automaticallyCheckUpdates->setChecked(app.updatesAutoCheck());
    ui->test_invite->setVisible(false);
    if (!getVersion().mPrerelease.isEmpty()) {
        ui->automaticallyCheckUpdates->setVisible(false);
        ui->allowEarlyUpdates->setVisible(false);
        ui->updateCheckEvery->setMaximum(7);
    } else {
        ui->updateCheckEvery->setMaximum(90);
        ui->always_look_for_updates->setVisible(false);
        if (!app.allowEarlyUpdates()) {
            ui->test_invite->setVisible(true);
            ui->allowEarlyUpdates->setVisible(false);
        }
    }
    ui->updateCheckEvery->setValue(app.updatesCheckFrequency());
    ui->allowEarlyUpdates->setChecked(app.allowEarlyUpdates());
    if (app.updatesLastChecked().isValid())
        updateLastCheckedLabel();
    else
        ui->updateLastChecked->setText(tr("Never"));

    // Appearance
    ui->openingTabCombo->setCurrentIndex(app.openTabAtStart());
    ui->importTabCombo->setCurrentIndex(app.openTabAfterImport());
    ui->overlayFlagsCombo->setCurrentIndex(app.overlayType());
    ui->overviewLinecharts->setCurrentIndex(app.overviewLinechartMode());
    ui->lineThicknessSlider->setValue(int(app.lineThickness() * 2.0F));
    ui->tooltipTimeoutSlider->setValue(app.tooltipTimeout());
    on_tooltipTimeoutSlider_valueChanged(ui->tooltipTimeoutSlider->value());
    ui->graphHeight->setValue(app.graphHeight());
    ui->scrollDampeningSlider->setValue(app.scrollDampening() / 10);
    on_scrollDampeningSlider_valueChanged(ui->scrollDampeningSlider->value());
    ui->gridLineOpacitySlider->setValue(app.gridLineOpacity());
    on_gridLineOpacitySlider_valueChanged(ui->gridLineOpacitySlider->value());
    ui->alternatingColorsCombo->setCurrentIndex(app.alternatingColorsCombo());
    ui->useAntiAliasing->setChecked(app.useAntiAliasing());
    ui->useSquareWavePlots->setChecked(app.squareWavePlots());
    ui->usePixmapCaching->setChecked(false);
    ui->animationsAndTransitionsCheckbox->setChecked(app.animationsAndTransitions());
    ui->skipEmptyDays->setChecked(general.skipEmptyDays());
    ui->allowYAxisScaling->setChecked(app.allowYAxisScaling());
    ui->combineSimilarMachines->setChecked(app.combineSimilarMachines());
    ui->includeSerial->setEnabled(!app.combineSimilarMachines());
    ui->includeSerial->setChecked(app.includeSerial());
    ui->monochromePrinting->setChecked(app.printBW());
    ui->eventFlagSessionBar->setChecked(m_profile->appearance->eventFlagSessionBar());
    ui->disableDailyGraphTitles->setChecked(app.disableDailyGraphTitles());
    ui->useFusionTheme->setChecked(app.useFusionTheme());
    ui->graphTooltips->setChecked(app.graphTooltips());
}

void PreferencesDialog::loadFonts()
{
    struct Row
    {
        QFontComboBox *font;
        QSpinBox *size;
        QCheckBox *bold;
        QCheckBox *italic;
    };
    auto load = [](const Row &row, const QFont &font) {
        row.font->setCurrentFont(font);
        row.size->setValue(font.pointSize());
        row.bold->setChecked(font.weight() == QFont::Bold);
        row.italic->setChecked(font.style() != QFont::StyleNormal);
    };
    load({ui->applicationFont, ui->applicationFontSize, ui->applicationFontBold, ui->applicationFontItalic},
         QApplication::font());
    // The graph fonts are built from these keys at start-up and after every Ok.
    const std::pair<const char *, Row> graphRows[] = {
        {"Graph", {ui->graphFont, ui->graphFontSize, ui->graphFontBold, ui->graphFontItalic}},
        {"Title", {ui->titleFont, ui->titleFontSize, ui->titleFontBold, ui->titleFontItalic}},
        {"Big", {ui->bigFont, ui->bigFontSize, ui->bigFontBold, ui->bigFontItalic}},
    };
    for (const auto &[role, row] : graphRows) {
        if (!p_pref || !p_pref->contains(fontKey(role, "Name")))
            continue;
        QFont font(p_pref->value(fontKey(role, "Name")).toString(), p_pref->value(fontKey(role, "Size")).toInt(),
                   p_pref->value(fontKey(role, "Bold")).toBool() ? QFont::Bold : QFont::Normal,
                   p_pref->value(fontKey(role, "Italic")).toBool());
        load(row, font);
    }
}

void PreferencesDialog::loadOximetryControls()
{
    const OximetrySettings &oxi = *m_profile->oxi;
    ui->spo2Drop->setValue(oxi.spo2DropPercentage());
    ui->spo2DropDuration->setValue(oxi.spo2DropDuration());
    ui->pulseChange->setValue(oxi.pulseChangeBPM());
    ui->pulseChangeDuration->setValue(oxi.pulseChangeDuration());
    ui->oxiDiscardThreshold->setValue(int(oxi.oxiDiscardThreshold()));
    ui->oxiDesaturationThreshold->setValue(int(oxi.oxiDesaturationThreshold()));
    ui->flagPulseAbove->setValue(int(oxi.flagPulseAbove()));
    ui->flagPulseBelow->setValue(int(oxi.flagPulseBelow()));
}

void PreferencesDialog::fillSpo2Baseline()
{
    const char *const methods[] = {QT_TR_NOOP("Rolling (recommended)"), QT_TR_NOOP("Whole night"),
                                   QT_TR_NOOP("First hour"), QT_TR_NOOP("Manual")};
    int data = 0;
    for (const char *method : methods)
        ui->spo2BaselineMethod->addItem(tr(method), data++);
    for (int value = 99; value >= 85; --value)
        ui->baseSpO2Option->addItem(QStringLiteral("%1%").arg(value), value);
    connect(ui->spo2BaselineMethod, &QComboBox::currentIndexChanged, this,
            &PreferencesDialog::updateSpo2BaselineControls);
    const OximetrySettings &oxi = *m_profile->oxi;
    loadSpo2BaselineSettings(oxi.spo2BaselineMethod(), oxi.spo2BaselineWindow(), oxi.spo2BaselinePercentile(),
                             oxi.spo2ManualBaseline());
}

QString PreferencesDialog::clinicalModeHelpText() const
{
    const QStringList lines{
        tr("Clinical Mode:"),
        tr("Reports what is on the data card, all of it including any and all data deselected in the Permissive "
           "mode."),
        tr("Basically replicates the reports and data stored on the devices data card."),
        tr("This includes pap devices, oximeters, etc. Compliance reports fall under this mode."),
        tr("Compliance reports always include all data within the chosen Compliance period, even if otherwise "
           "deselected."),
        QString(),
        tr("Permissive Mode:"),
        tr("Allows user to select which data sets/ sessions to be used for calculations and display."),
        tr("Additional charts and calculations may be available that are not available from the vendor data."),
        tr("Enables Custom UserFlags displayed in the statistics Therapy Efficacy section"),
        tr("Enables Steady Breathing Event Flags and Waveform (see CPAP tab)"),
        QString(),
    };
    return lines.join(QLatin1Char('\n'));
}

void PreferencesDialog::updateLastCheckedLabel()
{
    const QDateTime checked = appSettings->updatesLastChecked();
    ui->updateLastChecked->setText(QLocale().toString(checked, QLocale::LongFormat));
}

void PreferencesDialog::loadSpo2BaselineSettings(int method, int window, int percentile, int manual)
{
    const int methodIndex = ui->spo2BaselineMethod->findData(method);
    ui->spo2BaselineMethod->setCurrentIndex(methodIndex < 0 ? 0 : methodIndex);
    ui->spo2BaselineWindow->setValue(window);
    ui->spo2BaselinePercentile->setValue(percentile);
    ui->baseSpO2Option->setCurrentIndex(ui->baseSpO2Option->findData(manual));
    updateSpo2BaselineControls();
}

void PreferencesDialog::updateSpo2BaselineControls()
{
    const int method = ui->spo2BaselineMethod->currentData().toInt();
    ui->spo2BaselineWindow->setEnabled(method == 0);
    ui->label_spo2BaselineWindow->setEnabled(method == 0);
    ui->spo2BaselinePercentile->setEnabled(method == 1 || method == 2);
    ui->label_spo2BaselinePercentile->setEnabled(method == 1 || method == 2);
    ui->baseSpO2Option->setEnabled(method == 3);
    ui->label_baseSpO2Option->setEnabled(method == 3);
}

void PreferencesDialog::reject()
{
    // Opening a ResMed profile applied its defaults in memory; Cancel keeps what was stored.
    if (m_profile && m_profile->p_preferences != m_settingsAtOpen) {
        m_profile->p_preferences = m_settingsAtOpen;
        m_profile->session->refreshCache();
        m_profile->general->refreshCache();
    }
    QDialog::reject();
}

void PreferencesDialog::on_okButton_clicked()
{
    if (Save())
        accept();
}

void PreferencesDialog::on_combineSlider_valueChanged(int value)
{
    showMinutes(ui->combineLCD, value);
}

void PreferencesDialog::on_IgnoreSlider_valueChanged(int value)
{
    showMinutes(ui->IgnoreLCD, value);
}

void PreferencesDialog::on_gridLineOpacitySlider_valueChanged(int value)
{
    ui->gridLineOpacityDisplay->setText(QString::number(value));
}

void PreferencesDialog::on_tooltipTimeoutSlider_valueChanged(int value)
{
    ui->tooltipTimeoutDisplay->setText(
        QStringLiteral("%1%2").arg(double(value) / 1000.0, 0, 'f', 1).arg(txtUnitSecondsShort));
}

void PreferencesDialog::on_scrollDampeningSlider_valueChanged(int value)
{
    if (value <= 0)
        ui->scrollDampDisplay->setText(txtOff);
    else
        ui->scrollDampDisplay->setText(QStringLiteral("%1%2").arg(value * 10).arg(txtUnitMillisecondsShort));
}

void PreferencesDialog::on_maskLeaks4Slider_valueChanged(int value)
{
    ui->maskLeaks4Label->setText(leakText(value));
}

void PreferencesDialog::on_maskLeaks20Slider_valueChanged(int value)
{
    ui->maskLeaks20Label->setText(leakText(value));
}

void PreferencesDialog::on_calculateUnintentionalLeaks_toggled(bool) {}

void PreferencesDialog::on_combineSimilarMachines_toggled(bool checked)
{
    ui->includeSerial->setEnabled(!checked);
}

void PreferencesDialog::on_createSDBackups_toggled(bool checked)
{
    if (!checked && m_profile && m_profile->session->backupCardData() && hasResMedMachine()) {
        const QString text =
            tr("ResMed S9 devices routinely delete certain data from your SD card older than 7 and 30 days "
               "(depending on resolution).")
            + tr(" If you ever need to reimport this data again (whether in Quilm or ResScan) this data won't come "
                 "back.")
            + tr(" If you need to conserve disk space, please remember to carry out manual backups.")
            + tr(" Are you sure you want to disable these backups?");
        if (messageBoxQuestion(this, tr("This may not be a good idea"), text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::NoButton)
            == QMessageBox::No) {
            ui->createSDBackups->setChecked(true);
            return;
        }
    }
    if (!checked)
        ui->compressSDBackups->setChecked(false);
    ui->compressSDBackups->setEnabled(checked);
}

void PreferencesDialog::on_createSDBackups_clicked(bool checked)
{
    if (checked || !m_profile || !m_profile->session->backupCardData())
        return;
    const QString text = tr("Switching off backups is not a good idea, because Quilm needs these to rebuild the "
                            "database if errors are found.\n\n")
        + tr("Are you really sure you want to do this?");
    if (messageBoxQuestion(this, txtTitleWarning, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        ui->createSDBackups->setChecked(true);
}

void PreferencesDialog::on_resetOxiMetryDefaults_clicked()
{
    const bool reset = messageBoxQuestion(this, txtTitleWarning,
                                          QObject::tr("Are you sure you want to reset all your oximetry settings to "
                                                      "defaults?"),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
    if (!m_profile)
        return;
    if (reset) {
        ui->spo2Drop->setValue(3.0);
        ui->spo2DropDuration->setValue(8.0);
        ui->pulseChange->setValue(5.0);
        ui->pulseChangeDuration->setValue(8.0);
        ui->oxiDiscardThreshold->setValue(0);
        ui->oxiDesaturationThreshold->setValue(88);
        ui->flagPulseAbove->setValue(99);
        ui->flagPulseBelow->setValue(40);
        loadSpo2BaselineSettings(0, 120, 50, 95);
        if (Save())
            accept();
        return;
    }
    const OximetrySettings &oxi = *m_profile->oxi;
    loadOximetryControls();
    loadSpo2BaselineSettings(oxi.spo2BaselineMethod(), oxi.spo2BaselineWindow(), oxi.spo2BaselinePercentile(),
                             oxi.spo2ManualBaseline());
}
