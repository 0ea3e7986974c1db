#include <QScreen>
#include <QtTest>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeView>

#include "dialogs/comboBoxDelegate.h"
#include "dialogs/preferencesDialog.h"
#include "dialogs/preferencesFollowUps.h"
#include "dialogs/treeCheckDelegate.h"

#include "DormLib/common/graphicsEngine.h"
#include "DormLib/common/machineInfo.h"
#include "DormLib/common/prompts.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/model/cpap.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/viewSettings.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"

#include "support/dayFixture.h"
#include "support/modalAnswers.h"
#include "support/profileFolder.h"
#include "support/testFiles.h"
#include "support/testMain.h"

namespace {

// Records what the dialog asks of the window, in order.
class RecordingFollowUps : public PreferencesFollowUps
{
public:
    void reloadProfile() override { calls << QStringLiteral("reloadProfile"); }
    void queueReloadProfile() override { calls << QStringLiteral("queueReloadProfile"); }
    void scheduleRecompressEvents() override { calls << QStringLiteral("scheduleRecompressEvents"); }
    void scheduleReprocessEvents(bool restart) override
    {
        calls << QStringLiteral("scheduleReprocessEvents(%1)").arg(restart ? "restart" : "no restart");
    }
    void restartApplication() override { calls << QStringLiteral("restartApplication"); }
    void generateStatistics() override { calls << QStringLiteral("generateStatistics"); }
    void resetGraphLayouts() override { calls << QStringLiteral("resetGraphLayouts"); }
    void refreshDailyPage() override { calls << QStringLiteral("refreshDailyPage"); }
    void applyGraphFonts() override { calls << QStringLiteral("applyGraphFonts"); }

    QStringList calls;
};

template <class W>
W *child(QWidget *dialog, const char *name)
{
    auto *w = dialog->findChild<W *>(QLatin1String(name));
    if (!w)
        qWarning("no %s", name);
    return w;
}

// A bool setting, its check box, and how a test reads and sets the stored value.
struct BoolSetting
{
    const char *control;
    std::function<bool(Profile *)> get;
    std::function<void(Profile *, bool)> set;
};

QList<BoolSetting> boolSettings()
{
    auto app = [](bool (ApplicationSettings::*get)() const, void (ApplicationSettings::*set)(bool)) {
        return std::pair<std::function<bool(Profile *)>, std::function<void(Profile *, bool)>>(
            [get](Profile *) { return (appSettings->*get)(); }, [set](Profile *, bool v) { (appSettings->*set)(v); });
    };
#define APP(name, getter, setter)                                                                                    \
    BoolSetting{name, app(&ApplicationSettings::getter, &ApplicationSettings::setter).first,                         \
                app(&ApplicationSettings::getter, &ApplicationSettings::setter).second}
#define PROF(name, group, getter, setter)                                                                            \
    BoolSetting{name, [](Profile *p) { return p->group->getter(); }, [](Profile *p, bool v) { p->group->setter(v); }}
    return {
        PROF("LockSummarySessionSplitting", session, lockSummarySessions, setLockSummarySessions),
        PROF("splitNonCPAPSessions", session, splitNonCPAPSessions, setSplitNonCPAPSessions),
        PROF("compressSDBackups", session, compressBackupData, setCompressBackupData),
        PROF("compressSessionData", session, compressSessionData, setCompressSessionData),
        PROF("ignoreOlderSessionsCheck", session, ignoreOlderSessions, setIgnoreOlderSessions),
        APP("autoLaunchImporter", autoLaunchImport, setAutoLaunchImport),
        APP("cacheSessionData", memoryHog, setMemoryHog),
        PROF("preloadSummaries", session, preloadSummaries, setPreloadSummaries),
        APP("autoLoadLastUsed", autoOpenLastUsed, setAutoOpenLastUsed),
        PROF("automaticImport", cpap, autoImport, setAutoImport),
        PROF("warnOnUntestedMachine", session, warnOnUntestedMachine, setWarnOnUntestedMachine),
        PROF("warnOnUnexpectedData", session, warnOnUnexpectedData, setWarnOnUnexpectedData),
        PROF("warnOnDifferentSDCard", cpap, warnOnDifferentSDCard, setWarnOnDifferentSDCard),
        PROF("calculateUnintentionalLeaks", cpap, calculateUnintentionalLeaks, setCalculateUnintentionalLeaks),
        PROF("customEventGroupbox", cpap, userEventFlagging, setUserEventFlagging),
        PROF("userEventDuplicates", cpap, userEventDuplicates, setUserEventDuplicates),
        PROF("resyncMachineDetectedEvents", cpap, resyncFromUserFlagging, setResyncFromUserFlagging),
        APP("showUserFlagsInPie", userEventPieChart, setUserEventPieChart),
        PROF("showUnknownFlags", general, showUnknownFlags, setShowUnknownFlags),
        PROF("ahiGraphZeroReset", cpap, ahiReset, setAHIReset),
        PROF("showLeakRedline", cpap, showLeakRedline, setShowLeakRedline),
        PROF("consolidateEvents", cpap, consolidateEvents, setConsolidateEvents),
        APP("removeCardNotificationCheckbox", removeCardReminder, setRemoveCardReminder),
        APP("notifyMessageBoxCheckbox", notifyMessagBoxOption, setNotifyMessagBoxOption),
        APP("dontAskWhenSavingScreenshotsCheckbox", dontAskWhenSavingScreenshots, setDontAskWhenSavingScreenshots),
        APP("showDatabaseMenuCheckbox", showDatabaseMenu, setShowDatabaseMenu),
        APP("automaticallyCheckUpdates", updatesAutoCheck, setUpdatesAutoCheck),
        APP("allowEarlyUpdates", allowEarlyUpdates, setAllowEarlyUpdates),
        APP("useAntiAliasing", useAntiAliasing, setUseAntiAliasing),
        APP("useSquareWavePlots", squareWavePlots, setSquareWavePlots),
        APP("animationsAndTransitionsCheckbox", animationsAndTransitions, setAnimationsAndTransitions),
        PROF("skipEmptyDays", general, skipEmptyDays, setSkipEmptyDays),
        APP("allowYAxisScaling", allowYAxisScaling, setAllowYAxisScaling),
        APP("combineSimilarMachines", combineSimilarMachines, setCombineSimilarMachines),
        APP("includeSerial", includeSerial, setIncludeSerial),
        APP("monochromePrinting", printBW, setPrintBW),
        PROF("eventFlagSessionBar", appearance, eventFlagSessionBar, setEventFlagSessionBar),
        APP("disableDailyGraphTitles", disableDailyGraphTitles, setDisableDailyGraphTitles),
        APP("graphTooltips", graphTooltips, setGraphTooltips),
    };
#undef APP
#undef PROF
}

// The checked state of a check box or checkable group box.
bool isOn(QWidget *w)
{
    if (auto *box = qobject_cast<QCheckBox *>(w))
        return box->isChecked();
    return qobject_cast<QGroupBox *>(w)->isChecked();
}

void setOn(QWidget *w, bool on)
{
    if (auto *box = qobject_cast<QCheckBox *>(w))
        box->setChecked(on);
    else
        qobject_cast<QGroupBox *>(w)->setChecked(on);
}

} // namespace

class tst_preferencesDialog : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    ProfileFolder m_folder;
    Profile *m_profile = nullptr;
    RecordingFollowUps m_followUps;

    // A CPAP machine of the profile whose loader is named loader; a ResMed loader is registered,
    // saying its days are built from daily summaries.
    void addCpap(const QString &loader)
    {
        if (loader == QLatin1String("ResMed") && !findLoader(loader)) {
            auto *resmed = new TestCPAPLoader(loader);
            resmed->locksPreferences = true;
            registerLoader(resmed);
        }
        auto *cpap = new CPAP(m_profile, 0);
        cpap->m_info.type = MT_CPAP;
        cpap->m_info.loadername = loader;
        cpap->m_info.serial = loader + QStringLiteral("-1");
        m_profile->AddMachine(cpap);
    }

    std::unique_ptr<PreferencesDialog> open()
    {
        return std::make_unique<PreferencesDialog>(nullptr, m_profile, &m_followUps);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.install(QStringLiteral("tst_preferencesDialog")));
    }

    void init()
    {
        QVERIFY(m_folder.open());
        m_profile = Profiles::Create(QStringLiteral("alice"));
        QVERIFY(m_profile);
        p_profile = m_profile;
        addCpap(QStringLiteral("PRS1"));
        m_followUps.calls.clear();
        setGraphicsEngine(0);
        Prompts::resetInteractive();
    }

    void cleanup()
    {
        Prompts::resetInteractive();
        m_profile = nullptr;
        m_folder.close();
    }

    // The form as built, before anything is loaded into it.
    void formBeforeLoading()
    {
        QTest::ignoreMessage(QtCriticalMsg, "Preferences dialog created without legit profile object");
        PreferencesDialog dialog(nullptr, nullptr);
        auto *tabs = child<QTabWidget>(&dialog, "tabWidget");
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(tabs->currentIndex(), 3);
        // Taller than many screens as designed: it opens within the screen, its pages scroll.
        const QRect room = dialog.screen()->availableGeometry();
        QVERIFY(dialog.height() < room.height() && dialog.width() <= room.width());
        QVERIFY(child<QPushButton>(&dialog, "okButton"));
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        QCOMPARE(texts, QStringList({"Import", "CPAP", "Clinical", "Oximetry", "Events", "Waveforms", "General",
                                     "Appearance"}));
        QCOMPARE(child<QDoubleSpinBox>(&dialog, "complianceHours")->value(), 4.0);
        QCOMPARE(child<QSlider>(&dialog, "maskLeaks4Slider")->value(), 201);
        QCOMPARE(child<QSlider>(&dialog, "maskLeaks20Slider")->value(), 470);
        QCOMPARE(child<QLabel>(&dialog, "maskLeaks4Label")->text(), QStringLiteral("20 l/m"));
        QCOMPARE(child<QLabel>(&dialog, "maskLeaks20Label")->text(), QStringLiteral("48 l/m"));
        QVERIFY(!child<QPushButton>(&dialog, "resetClinicalDefaults")->isEnabled());
        QCOMPARE(child<QComboBox>(&dialog, "openingTabCombo")->currentText(), QStringLiteral("Profile"));
        QCOMPARE(child<QSlider>(&dialog, "tooltipTimeoutSlider")->value(), 5000);
        QCOMPARE(child<QSpinBox>(&dialog, "graphHeight")->value(), 180);
        QVERIFY(child<QCheckBox>(&dialog, "usePixmapCaching")->isHidden());
        QCOMPARE(child<QCheckBox>(&dialog, "animationsAndTransitionsCheckbox")->text(),
                 QStringLiteral("Animations && Fancy Stuff"));
        QVERIFY(child<QCheckBox>(&dialog, "bigFontBold")->text().isEmpty());
        auto *clinical = child<QRadioButton>(&dialog, "clinicalMode");
        auto *permissive = child<QRadioButton>(&dialog, "permissiveMode");
        QVERIFY(!clinical->isChecked() && !permissive->isChecked());
        clinical->setChecked(true);
        permissive->setChecked(true);
        QVERIFY(!clinical->isChecked());

        // Unchecking a checkable group disables what is inside it.
        auto *leaks = child<QGroupBox>(&dialog, "calculateUnintentionalLeaks");
        leaks->setChecked(false);
        QVERIFY(!child<QSlider>(&dialog, "maskLeaks4Slider")->isEnabled());

        // Cancel rejects.
        dialog.show();
        child<QPushButton>(&dialog, "cancelButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("step");
        QTest::newRow("spo2BaselineWindow") << "spo2BaselineWindow" << 30.0 << 600.0 << 30.0;
        QTest::newRow("spo2BaselinePercentile") << "spo2BaselinePercentile" << 50.0 << 95.0 << 5.0;
        QTest::newRow("eventPostcontext") << "eventPostcontext" << 0.0 << 14400.0 << 30.0;
        QTest::newRow("spo2Drop") << "spo2Drop" << 1.0 << 100.0 << 1.0;
        QTest::newRow("spo2DropDuration") << "spo2DropDuration" << 0.0 << 100.0 << 1.0;
        QTest::newRow("pulseChange") << "pulseChange" << 1.0 << 100.0 << 1.0;
        QTest::newRow("apneaDuration") << "apneaDuration" << 1.0 << 99.99 << 1.0;
        QTest::newRow("flagPulseAbove") << "flagPulseAbove" << 0.0 << 150.0 << 1.0;
        QTest::newRow("oxiDiscardThreshold") << "oxiDiscardThreshold" << 0.0 << 300.0 << 1.0;
        QTest::newRow("graphHeight") << "graphHeight" << 50.0 << 600.0 << 10.0;
        QTest::newRow("bigFontSize") << "bigFontSize" << 6.0 << 72.0 << 1.0;
    }

    void ranges()
    {
        QFETCH(QString, name);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, step);
        QTest::ignoreMessage(QtCriticalMsg, "Preferences dialog created without legit profile object");
        PreferencesDialog dialog(nullptr, nullptr);
        auto *box = dialog.findChild<QAbstractSpinBox *>(name);
        QVERIFY(box);
        if (auto *d = qobject_cast<QDoubleSpinBox *>(box)) {
            QCOMPARE(d->minimum(), minimum);
            QCOMPARE(d->maximum(), maximum);
            QCOMPARE(d->singleStep(), step);
        } else {
            auto *s = qobject_cast<QSpinBox *>(box);
            QCOMPARE(double(s->minimum()), minimum);
            QCOMPARE(double(s->maximum()), maximum);
            QCOMPARE(double(s->singleStep()), step);
        }
    }

    // The value labels beside the sliders.
    void sliderLabels_data()
    {
        QTest::addColumn<QString>("sliderName");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("labelName");
        QTest::addColumn<QString>("text");
        QTest::newRow("scroll off") << "scrollDampeningSlider" << 0 << "scrollDampDisplay" << "Off";
        QTest::newRow("scroll 5") << "scrollDampeningSlider" << 5 << "scrollDampDisplay" << "50ms";
        QTest::newRow("tooltip") << "tooltipTimeoutSlider" << 2500 << "tooltipTimeoutDisplay" << "2.5s";
        QTest::newRow("grid") << "gridLineOpacitySlider" << 64 << "gridLineOpacityDisplay" << "64";
        QTest::newRow("leak 4") << "maskLeaks4Slider" << 201 << "maskLeaks4Label" << " 20.1 l/min";
        QTest::newRow("leak 20") << "maskLeaks20Slider" << 480 << "maskLeaks20Label" << " 48.0 l/min";
    }

    void sliderLabels()
    {
        QFETCH(QString, sliderName);
        QFETCH(int, value);
        QFETCH(QString, labelName);
        QFETCH(QString, text);
        auto dialog = open();
        auto *slider = dialog->findChild<QSlider *>(sliderName);
        slider->setValue(slider->value() == slider->minimum() ? slider->maximum() : slider->minimum());
        slider->setValue(value);
        QCOMPARE(dialog->findChild<QLabel *>(labelName)->text(), text);
    }

    // Every check box shows its setting and writes it back, none mixed up with another.
    void checkBoxesLoadAndSave()
    {
        const QList<BoolSetting> settings = boolSettings();
        for (int i = 0; i < settings.size(); ++i)
            settings[i].set(m_profile, i % 2 == 0);
        m_profile->session->setBackupCardData(true);
        auto dialog = open();
        for (int i = 0; i < settings.size(); ++i) {
            QWidget *w = child<QWidget>(dialog.get(), settings[i].control);
            QVERIFY2(isOn(w) == (i % 2 == 0), settings[i].control);
            setOn(w, i % 2 != 0);
        }
        QVERIFY(dialog->Save());
        for (int i = 0; i < settings.size(); ++i)
            QVERIFY2(settings[i].get(m_profile) == (i % 2 != 0), settings[i].control);
    }

    // Numbers, times and choices: loaded with their conversions, written back with them.
    void valuesLoadAndSave()
    {
        ImportSettings &session = *m_profile->session;
        CPAPSettings &cpap = *m_profile->cpap;
        OximetrySettings &oxi = *m_profile->oxi;
        GeneralProfileSettings &general = *m_profile->general;
        session.setCombineCloserSessions(30.7);
        session.setIgnoreShorterSessions(5.0);
        session.setDaySplitTime(QTime(9, 30));
        cpap.setCustom4cmH2OLeaks(20.15);
        cpap.setLeakRedline(24.5F);
        cpap.setComplianceHours(5.5F);
        general.setCalculateRDI(true);
        general.setPrefCalcMiddle(2);
        general.setPrefCalcPercentile(90.0);
        oxi.setFlagPulseAbove(120.0);
        oxi.setSpo2BaselineMethod(3);
        oxi.setSpo2ManualBaseline(90);
        appSettings->setLineThickness(1.25F);
        appSettings->setScrollDampening(55);
        appSettings->setOverlayType(1);

        auto dialog = open();
        QWidget *d = dialog.get();
        QCOMPARE(child<QSlider>(d, "combineSlider")->value(), 30);
        QCOMPARE(child<QSlider>(d, "IgnoreSlider")->value(), 5);
        QCOMPARE(child<QTimeEdit>(d, "timeEdit")->time(), QTime(9, 30));
        QCOMPARE(child<QSlider>(d, "maskLeaks4Slider")->value(), 201);
        QCOMPARE(child<QDoubleSpinBox>(d, "leakRedlineSpinbox")->value(), 24.5);
        QCOMPARE(child<QDoubleSpinBox>(d, "complianceHours")->value(), 5.5);
        QCOMPARE(child<QComboBox>(d, "eventIndexCombo")->currentIndex(), 1);
        QCOMPARE(child<QComboBox>(d, "prefCalcMiddle")->currentIndex(), 2);
        QCOMPARE(child<QSpinBox>(d, "prefCalcPercentile")->value(), 90);
        QCOMPARE(child<QSpinBox>(d, "flagPulseAbove")->value(), 120);
        QCOMPARE(child<QComboBox>(d, "spo2BaselineMethod")->currentText(), QStringLiteral("Manual"));
        QCOMPARE(child<QComboBox>(d, "baseSpO2Option")->currentText(), QStringLiteral("90%"));
        QVERIFY(child<QComboBox>(d, "baseSpO2Option")->isEnabled());
        QVERIFY(!child<QSpinBox>(d, "spo2BaselineWindow")->isEnabled());
        QCOMPARE(child<QSlider>(d, "lineThicknessSlider")->value(), 2);
        QCOMPARE(child<QSlider>(d, "scrollDampeningSlider")->value(), 5);
        QCOMPARE(child<QComboBox>(d, "overlayFlagsCombo")->currentIndex(), 1);

        child<QSpinBox>(d, "flagPulseAbove")->setValue(110);
        child<QComboBox>(d, "spo2BaselineMethod")->setCurrentIndex(1);
        child<QSpinBox>(d, "spo2BaselinePercentile")->setValue(60);
        child<QComboBox>(d, "prefCalcMax")->setCurrentIndex(1);
        QVERIFY(dialog->Save());
        QCOMPARE(session.combineCloserSessions(), 30.0);
        QCOMPARE(session.daySplitTime(), QTime(9, 30));
        QCOMPARE(appSettings->lineThickness(), 1.0F);
        QCOMPARE(appSettings->scrollDampening(), 50);
        QCOMPARE(cpap.custom4cmH2OLeaks(), 20.1);
        QCOMPARE(oxi.flagPulseAbove(), 110.0);
        QCOMPARE(oxi.spo2BaselineMethod(), 1);
        QCOMPARE(oxi.spo2BaselinePercentile(), 60);
        QCOMPARE(general.prefCalcMax(), 1);
        QCOMPARE(general.calculateRDI(), true);
    }

    // What Save asks and which follow-up it hands to the window.
    void followUps_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("calls");
        const QStringList none;
        QTest::newRow("nothing") << "nothing" << none << true << none << QStringList{"applyGraphFonts", "refreshDailyPage"};
        QTest::newRow("graph height") << "graphHeight" << none << true << none
                                      << QStringList{"resetGraphLayouts", "applyGraphFonts", "refreshDailyPage"};
        QTest::newRow("engine, declined") << "engine" << QStringList{"No"} << false << QStringList{"Restart Required"}
                                          << none;
        QTest::newRow("engine, accepted") << "engine" << QStringList{"Yes"} << false << QStringList{"Restart Required"}
                                          << QStringList{"applyGraphFonts", "restartApplication"};
        QTest::newRow("engine and day split") << "engine+split" << QStringList{"Yes"} << true
                                              << QStringList{"Restart Required"}
                                              << QStringList{"applyGraphFonts", "queueReloadProfile"};
        QTest::newRow("leak slider moved") << "leakMoved" << none << true << none
                                           << QStringList{"applyGraphFonts", "scheduleReprocessEvents(no restart)"};
        QTest::newRow("leak calculation toggled") << "leakToggled" << none << true << none
                                                  << QStringList{"applyGraphFonts", "scheduleReprocessEvents(no restart)"};
        QTest::newRow("clinical mode") << "clinical" << none << true << none
                                       << QStringList{"applyGraphFonts", "reloadProfile"};
        QTest::newRow("summary lock") << "lock" << none << true << none
                                      << QStringList{"applyGraphFonts", "queueReloadProfile"};
        QTest::newRow("compression without days") << "compress" << none << true << none
                                                  << QStringList{"applyGraphFonts", "refreshDailyPage"};
        QTest::newRow("oximetry without days") << "oximetry" << none << true << none
                                               << QStringList{"applyGraphFonts", "refreshDailyPage"};
        QTest::newRow("fusion theme") << "fusion" << none << false << none
                                      << QStringList{"applyGraphFonts", "restartApplication"};
        QTest::newRow("alternating colours") << "colours" << none << true << none
                                             << QStringList{"generateStatistics", "applyGraphFonts", "refreshDailyPage"};
    }

    void followUps()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, answers);
        QFETCH(bool, saved);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, calls);
        m_profile->cpap->setCustom4cmH2OLeaks(20.1);
        auto dialog = open();
        QWidget *d = dialog.get();
        if (change == QLatin1String("graphHeight"))
            child<QSpinBox>(d, "graphHeight")->setValue(300);
        if (change.startsWith(QLatin1String("engine")))
            child<QComboBox>(d, "gfxEngineCombo")->setCurrentIndex(1);
        if (change.endsWith(QLatin1String("split")))
            child<QTimeEdit>(d, "timeEdit")->setTime(QTime(15, 0));
        if (change == QLatin1String("leakMoved"))
            child<QSlider>(d, "maskLeaks4Slider")->setValue(205);
        if (change == QLatin1String("leakToggled"))
            child<QGroupBox>(d, "calculateUnintentionalLeaks")->setChecked(!m_profile->cpap->calculateUnintentionalLeaks());
        if (change == QLatin1String("clinical"))
            child<QRadioButton>(d, m_profile->cpap->clinicalMode() ? "permissiveMode" : "clinicalMode")->setChecked(true);
        if (change == QLatin1String("lock"))
            child<QCheckBox>(d, "LockSummarySessionSplitting")->toggle();
        if (change == QLatin1String("compress"))
            child<QCheckBox>(d, "compressSessionData")->toggle();
        if (change == QLatin1String("oximetry"))
            child<QDoubleSpinBox>(d, "spo2Drop")->setValue(7);
        if (change == QLatin1String("fusion"))
            child<QCheckBox>(d, "useFusionTheme")->toggle();
        if (change == QLatin1String("colours"))
            child<QComboBox>(d, "alternatingColorsCombo")->setCurrentIndex(2);

        Prompts::setInteractive(true);
        ModalAnswers modal(answers);
        QCOMPARE(dialog->Save(), saved);
        QCOMPARE(modal.titles, questions);
        QCOMPARE(m_followUps.calls, calls);
        if (change.startsWith(QLatin1String("engine")))
            QCOMPARE(getGraphicsEngine(), 2u); // stored before the question, whatever the answer
    }

    // With a CPAP day in the profile, recompression and reindexing are asked about first.
    void followUpsWithDays_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("compress, yes") << "compress" << "Yes" << true << QStringList{"Data Processing Required"}
                                       << QStringList{"applyGraphFonts", "scheduleRecompressEvents"};
        QTest::newRow("compress, no") << "compress" << "No" << false << QStringList{"Data Processing Required"}
                                      << QStringList{};
        QTest::newRow("oximetry, yes") << "oximetry" << "Yes" << true << QStringList{"Data Reindex Required"}
                                       << QStringList{"applyGraphFonts", "scheduleReprocessEvents(no restart)"};
        QTest::newRow("clinical and compress") << "clinical" << "Yes" << true
                                               << QStringList{"Data Processing Required"}
                                               << QStringList{"applyGraphFonts", "reloadProfile"};
    }

    void followUpsWithDays()
    {
        QFETCH(QString, change);
        QFETCH(QString, answer);
        QFETCH(bool, saved);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, calls);
        Machine *cpap = m_profile->GetMachines(MT_CPAP).first();
        auto *session = new Session(cpap, 1710108000);
        session->s_first = QDateTime(QDate(2024, 3, 10), QTime(22, 0), Qt::UTC).toMSecsSinceEpoch();
        session->s_last = session->s_first + 7 * 3600 * 1000LL;
        QVERIFY(cpap->AddSession(session));
        QCOMPARE(m_profile->countEnabledDays(MT_CPAP, m_profile->firstDay(MT_UNKNOWN), m_profile->lastDay(MT_UNKNOWN)), 1);
        const bool compressed = m_profile->session->compressSessionData();
        auto dialog = open();
        QWidget *d = dialog.get();
        if (change != QLatin1String("oximetry"))
            child<QCheckBox>(d, "compressSessionData")->toggle();
        if (change == QLatin1String("oximetry"))
            child<QDoubleSpinBox>(d, "spo2Drop")->setValue(7);
        if (change == QLatin1String("clinical"))
            child<QRadioButton>(d, m_profile->cpap->clinicalMode() ? "permissiveMode" : "clinicalMode")->setChecked(true);
        Prompts::setInteractive(true);
        ModalAnswers modal({answer});
        QCOMPARE(dialog->Save(), saved);
        QCOMPARE(modal.titles, questions);
        QCOMPARE(m_followUps.calls, calls);
        QCOMPARE(m_profile->session->compressSessionData(), saved && change != QLatin1String("oximetry") ? !compressed : compressed);
    }

    // Yes restores the defaults and saves every pending change, as Ok would; No goes back to the
    // stored values.
    void resetOximetry_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("yes") << "Yes";
        QTest::newRow("no") << "No";
    }

    void resetOximetry()
    {
        QFETCH(QString, answer);
        const bool yes = answer == QLatin1String("Yes");
        m_profile->oxi->setFlagPulseBelow(50.0);
        m_profile->oxi->setSpo2BaselineMethod(2);
        const bool tooltips = appSettings->graphTooltips();
        auto dialog = open();
        QWidget *d = dialog.get();
        child<QSpinBox>(d, "flagPulseBelow")->setValue(45);
        child<QCheckBox>(d, "graphTooltips")->setChecked(!tooltips);
        Prompts::setInteractive(true);
        ModalAnswers modal({answer});
        child<QPushButton>(d, "resetOxiMetryDefaults")->click();
        QCOMPARE(modal.titles, QStringList{QStringLiteral("Warning")});
        QCOMPARE(child<QSpinBox>(d, "flagPulseBelow")->value(), yes ? 40 : 50);
        QCOMPARE(child<QComboBox>(d, "spo2BaselineMethod")->currentData().toInt(), yes ? 0 : 2);
        QCOMPARE(m_profile->oxi->flagPulseBelow(), yes ? 40.0 : 50.0);
        QCOMPARE(appSettings->graphTooltips(), yes ? !tooltips : tooltips);
        QCOMPARE(dialog->result(), yes ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }

    // A changed compliance threshold marks the stored days again.
    void complianceRecomputed()
    {
        QSqlQuery query(DatabaseManager::instance().database());
        const qint64 id = ProfileRepository().findByUsername(QStringLiteral("alice")).id;
        QVERIFY(id > 0);
        const QList<std::pair<QString, double>> days{{"2024-03-01", 3.5}, {"2024-03-02", 5.0}, {"2024-03-03", 0.0}};
        for (const auto &[date, hours] : days) {
            QVERIFY(query.prepare("INSERT INTO daily_summaries (profile_id, date, mask_on_hours, total_hours, "
                                  "is_compliant) VALUES (?, ?, ?, ?, ?)"));
            query.addBindValue(id);
            query.addBindValue(date);
            query.addBindValue(hours);
            query.addBindValue(hours > 0 ? hours : 6.0); // oximetry hours only on the last day
            query.addBindValue(hours >= 4.0);
            QVERIFY(query.exec());
        }
        auto dialog = open();
        child<QDoubleSpinBox>(dialog.get(), "complianceHours")->setValue(3.0);
        QVERIFY(dialog->Save());
        QVERIFY(query.exec(QStringLiteral("SELECT date, is_compliant FROM daily_summaries ORDER BY date")));
        QStringList flags;
        while (query.next())
            flags << query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
        QCOMPARE(flags, QStringList({"2024-03-01=1", "2024-03-02=1", "2024-03-03=0"}));
    }

    // A profile without a CPAP device is asked about ResMed; Yes applies the ResMed defaults,
    // which Ok writes and Cancel takes back.
    void resmedDefaults_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }

    void resmedDefaults()
    {
        QFETCH(bool, ok);
        for (Machine *m : m_profile->GetMachines(MT_CPAP)) {
            m_profile->removeMachine(m);
            delete m;
        }
        m_profile->session->setDaySplitTime(QTime(9, 0));
        m_profile->session->setCombineCloserSessions(30.0);
        m_profile->general->setPrefCalcPercentile(80.0);
        Prompts::setInteractive(true);
        ModalAnswers modal({QStringLiteral("Yes")});
        auto dialog = open();
        QCOMPARE(modal.titles, QStringList{QStringLiteral("No CPAP devices detected")});
        QVERIFY(child<QWidget>(dialog.get(), "sessionSplitWidget")->isHidden());
        QVERIFY(!child<QLabel>(dialog.get(), "ResMedWarning")->isHidden());
        QCOMPARE(child<QTimeEdit>(dialog.get(), "timeEdit")->time(), QTime(12, 0));
        QCOMPARE(child<QSlider>(dialog.get(), "combineSlider")->value(), 0);
        if (ok) {
            QVERIFY(dialog->Save());
            QCOMPARE(m_profile->session->daySplitTime(), QTime(12, 0));
            QCOMPARE(m_profile->general->prefCalcPercentile(), 95.0);
        } else {
            dialog->reject();
            QCOMPARE(m_profile->session->daySplitTime(), QTime(9, 0));
            QCOMPARE(m_profile->session->combineCloserSessions(), 30.0);
            QCOMPARE(m_profile->general->prefCalcPercentile(), 80.0);
        }
    }

    // Unchecking the card backups of a ResMed profile asks twice; No to the first keeps them on.
    void backupQuestions_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("checked");
        QTest::newRow("no") << QStringList{"No"} << 1 << true;
        QTest::newRow("yes, no") << QStringList{"Yes", "No"} << 2 << true;
        QTest::newRow("yes, yes") << QStringList{"Yes", "Yes"} << 2 << false;
    }

    void backupQuestions()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, asked);
        QFETCH(bool, checked);
        addCpap(QStringLiteral("ResMed"));
        m_profile->session->setBackupCardData(true);
        auto dialog = open();
        auto *box = child<QCheckBox>(dialog.get(), "createSDBackups");
        box->setEnabled(true); // a ResMed profile keeps it disabled; the questions still guard it
        dialog->show();
        Prompts::setInteractive(true);
        ModalAnswers modal(answers);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(modal.titles.size(), asked);
        QCOMPARE(modal.titles.first(), QStringLiteral("This may not be a good idea"));
        QCOMPARE(box->isChecked(), checked);
        QCOMPARE(child<QCheckBox>(dialog.get(), "compressSDBackups")->isEnabled(), checked);
    }

    // The Events and Waveforms tables.
    void channelTables()
    {
        const ChannelID alwaysMinor = 0xF0F0;
        if (!schema::channel.contains(alwaysMinor)) {
            schema::channel.add(QStringLiteral("TEST"),
                                new schema::Channel(alwaysMinor, schema::ALWAYS_MINOR, MT_OXIMETER, schema::SESSION,
                                                    QStringLiteral("TestMinor"), QStringLiteral("Test minor"),
                                                    QString(), QStringLiteral("TM"), QString(), schema::DEFAULT,
                                                    Qt::red, 0));
        }
        auto dialog = open();
        auto *view = child<QTreeView>(dialog.get(), "chanView");
        QAbstractItemModel *filter = view->model();
        QStringList categories;
        for (int r = 0; r < filter->rowCount(); ++r)
            categories << filter->index(r, 0).data().toString();
        QVERIFY(categories.contains(QStringLiteral("CPAP Events")));
        QVERIFY(categories.contains(QStringLiteral("Unknown Events")));
        QVERIFY(std::is_sorted(categories.cbegin(), categories.cend()));

        // The source row of a channel: category, then row under it.
        auto *model = qobject_cast<QStandardItemModel *>(qobject_cast<QSortFilterProxyModel *>(filter)->sourceModel());
        auto find = [](QStandardItemModel *m, ChannelID id) -> QList<QStandardItem *> {
            for (int c = 0; c < m->rowCount(); ++c) {
                QStandardItem *cat = m->item(c);
                for (int r = 0; r < cat->rowCount(); ++r) {
                    if (cat->child(r, 0)->data(Qt::UserRole).toUInt() == id) {
                        QList<QStandardItem *> row{cat};
                        for (int col = 0; col < m->columnCount(); ++col)
                            row << cat->child(r, col);
                        return row;
                    }
                }
            }
            return {};
        };
        QList<QStandardItem *> minor = find(model, alwaysMinor);
        QVERIFY(!minor.isEmpty());
        QCOMPARE(minor[0]->text(), QStringLiteral("Unknown Events"));
        QCOMPARE(minor[4]->text(), QStringLiteral("Always Minor"));
        QVERIFY(!(minor[4]->flags() & Qt::ItemIsEditable));

        // A search that matches nothing still shows every category, empty.
        const int shown = filter->rowCount();
        child<QLineEdit>(dialog.get(), "channelSearch")->setText(QStringLiteral("no such channel"));
        QCOMPARE(filter->rowCount(), shown);
        QCOMPARE(filter->rowCount(filter->index(0, 0)), 0);
        child<QLineEdit>(dialog.get(), "channelSearch")->setText(QStringLiteral("test MINOR"));
        QCOMPARE(filter->rowCount(filter->index(categories.indexOf(QStringLiteral("Unknown Events")), 0)), 1);

        // Edits reach the channels only when written back.
        QList<QStandardItem *> flow = find(model, ch::FlowLimit);
        QVERIFY(!flow.isEmpty());
        flow[1]->setText(QStringLiteral("Limited flow"));
        flow[1]->setCheckState(Qt::Unchecked);
        flow[2]->setData(QColor(Qt::green).rgba(), Qt::UserRole);
        flow[4]->setText(QStringLiteral("Span"));
        flow[5]->setText(QStringLiteral("LF"));
        minor[4]->setText(QStringLiteral("nonsense"));
        QVERIFY(schema::channel[ch::FlowLimit].fullname() != QLatin1String("Limited flow"));
        dialog->applyChannelTable();
        const schema::Channel &chan = schema::channel[ch::FlowLimit];
        QCOMPARE(chan.fullname(), QStringLiteral("Limited flow"));
        QVERIFY(!chan.enabled());
        QCOMPARE(chan.defaultColor(), QColor(Qt::green));
        QCOMPARE(quint32(chan.type()), quint32(schema::SPAN));
        QCOMPARE(chan.label(), QStringLiteral("LF"));
        QCOMPARE(quint32(schema::channel[alwaysMinor].type()), quint32(schema::MINOR_FLAG));

        // Waveform thresholds: the number shown, 0 for text that is none.
        auto *waveModel = qobject_cast<QStandardItemModel *>(
            qobject_cast<QSortFilterProxyModel *>(child<QTreeView>(dialog.get(), "waveView")->model())->sourceModel());
        QList<QStandardItem *> pressure = find(waveModel, ch::Pressure);
        QVERIFY(!pressure.isEmpty());
        pressure[4]->setText(QStringLiteral("4.5"));
        pressure[5]->setText(QStringLiteral("high"));
        dialog->applyWaveformTable();
        QCOMPARE(schema::channel[ch::Pressure].lowerThreshold(), 4.5F);
        QCOMPARE(schema::channel[ch::Pressure].upperThreshold(), 0.0F);
        schema::resetChannels();
    }

    // Reset on the Events page: event channels back to their defaults, waveform channels as their
    // table shows them, pending edits included.
    void resetEvents()
    {
        auto dialog = open();
        const QString flowName = schema::channel[ch::FlowLimit].fullname();
        schema::channel[ch::FlowLimit].setFullname(QStringLiteral("Edited before"));
        auto *waveView = child<QTreeView>(dialog.get(), "waveView");
        auto *waves = qobject_cast<QStandardItemModel *>(qobject_cast<QSortFilterProxyModel *>(waveView->model())->sourceModel());
        QStandardItem *pressureLabel = nullptr;
        for (int c = 0; c < waves->rowCount(); ++c) {
            for (int r = 0; r < waves->item(c)->rowCount(); ++r) {
                if (waves->item(c)->child(r, 0)->data(Qt::UserRole).toUInt() == ch::Pressure)
                    pressureLabel = waves->item(c)->child(r, 5);
            }
        }
        QVERIFY(pressureLabel);
        pressureLabel->setText(QStringLiteral("Pending"));
        Prompts::setInteractive(true);
        ModalAnswers modal({QStringLiteral("Yes")});
        child<QPushButton>(dialog.get(), "resetChannelDefaults")->click();
        QCOMPARE(modal.titles, QStringList{QStringLiteral("Warning")});
        QCOMPARE(schema::channel[ch::FlowLimit].fullname(), flowName);
        QCOMPARE(schema::channel[ch::Pressure].label(), QStringLiteral("Pending"));
        schema::resetChannels();
    }

    // Double-clicking a Color cell offers the colour dialog; Cancel changes nothing.
    void colourChoice_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }

    void colourChoice()
    {
        QFETCH(bool, accept);
        auto dialog = open();
        auto *view = child<QTreeView>(dialog.get(), "chanView");
        QAbstractItemModel *filter = view->model();
        const QModelIndex category = filter->index(0, 0);
        const QModelIndex colour = filter->index(0, 1, category);
        const QVariant before = colour.data(Qt::UserRole);
        // A category row's colour cell opens nothing.
        QMetaObject::invokeMethod(dialog.get(), "on_chanView_doubleClicked", Q_ARG(QModelIndex, filter->index(0, 1)));
        Prompts::setInteractive(true);
        QStringList seen;
        ModalAnswers modal({}, [&](QWidget *w) {
            auto *colours = qobject_cast<QColorDialog *>(w);
            if (!colours)
                return false;
            seen << QColor(colours->currentColor()).name();
            colours->setCurrentColor(QColor(QStringLiteral("#123456")));
            QMetaObject::invokeMethod(colours, accept ? "accept" : "reject", Qt::QueuedConnection);
            return true;
        });
        QMetaObject::invokeMethod(dialog.get(), "on_chanView_doubleClicked", Q_ARG(QModelIndex, colour));
        QCOMPARE(seen, QStringList{QColor::fromRgb(before.toUInt()).name()});
        if (accept)
            QCOMPARE(QColor::fromRgb(colour.data(Qt::UserRole).toUInt()).name(), QStringLiteral("#123456"));
        else
            QCOMPARE(colour.data(Qt::UserRole), before);
    }

    void flagTypeEditor()
    {
        auto dialog = open();
        ComboBoxDelegate delegate;
        QWidget parent;
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
        auto *combo = qobject_cast<QComboBox *>(editor.get());
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        items.sort();
        QCOMPARE(items, QStringList({"Flag", "Minor Flag", "Span"}));
    }

    void checkBoxGeometry_data()
    {
        QTest::addColumn<QRect>("item");
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<QRect>("box");
        QTest::newRow("low, text") << QRect(0, 0, 100, 14) << true << QRect(4, 2, 10, 10);
        QTest::newRow("middle, text") << QRect(10, 20, 100, 18) << true << QRect(14, 22, 14, 14);
        QTest::newRow("tall, centred") << QRect(0, 0, 60, 30) << false << QRect(22, 7, 16, 16);
    }

    void checkBoxGeometry()
    {
        QFETCH(QRect, item);
        QFETCH(bool, hasText);
        QFETCH(QRect, box);
        QCOMPARE(TreeCheckDelegate::checkBoxRect(item, hasText), box);
    }

    // A click toggles only inside the box; Space toggles.
    void checkBoxClicks()
    {
        QStandardItemModel model;
        auto *it = new QStandardItem(QStringLiteral("Pressure"));
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
        model.appendRow(it);
        TreeCheckDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 24);
        option.state = QStyle::State_Enabled;
        const QModelIndex index = model.index(0, 0);
        auto mouse = [&](QEvent::Type type, QPoint at) {
            QMouseEvent event(type, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            return delegate.editorEvent(&event, &model, option, index);
        };
        QVERIFY(!mouse(QEvent::MouseButtonRelease, QPoint(100, 12)));
        QCOMPARE(it->checkState(), Qt::Checked);
        QVERIFY(mouse(QEvent::MouseButtonPress, QPoint(10, 12)));
        QVERIFY(mouse(QEvent::MouseButtonDblClick, QPoint(10, 12)));
        QCOMPARE(it->checkState(), Qt::Checked);
        QVERIFY(mouse(QEvent::MouseButtonRelease, QPoint(10, 12)));
        QCOMPARE(it->checkState(), Qt::Unchecked);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QVERIFY(delegate.editorEvent(&space, &model, option, index));
        QCOMPARE(it->checkState(), Qt::Checked);
    }

    // The dialog opens showing its pages whole as far as the screen's free area allows; beyond
    // that only the pages scroll, and the buttons stay outside the scrolled area.
    void sizeShowsThePages()
    {
        addCpap(QStringLiteral("ResMed"));
        auto dialog = open();
        dialog->show();
        QCoreApplication::processEvents();
        auto *scroll = child<QScrollArea>(dialog.get(), "scrollArea");
        for (const char *name : {"okButton", "cancelButton"})
            QVERIFY2(!scroll->isAncestorOf(child<QPushButton>(dialog.get(), name)), name);

        const QRect room = dialog->screen()->availableGeometry();
        QVERIFY(dialog->width() <= room.width() && dialog->height() < room.height());
        // Every page whole in each direction unless the dialog takes all the room it has there.
        auto *tabs = child<QTabWidget>(dialog.get(), "tabWidget");
        const QSize shown = scroll->viewport()->size();
        for (int i = 0; i < tabs->count(); ++i) {
            const QSize page = tabs->widget(i)->sizeHint();
            QVERIFY2(shown.width() >= page.width() || dialog->width() >= room.width() - 16,
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(i).arg(shown.width()).arg(page.width())));
            QVERIFY2(shown.height() >= page.height() || dialog->height() >= room.height() - 48,
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(i).arg(shown.height()).arg(page.height())));
        }
    }

    // Every page drawn, for a person to look at.
    void screenshots()
    {
        addCpap(QStringLiteral("ResMed"));
        auto dialog = open();
        dialog->show();
        auto *tabs = child<QTabWidget>(dialog.get(), "tabWidget");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            const QImage image = dialog->grab().toImage();
            QVERIFY(!image.isNull());
            QVERIFY(image.save(
                testfiles::picturePath(QStringLiteral("preferences_%1_%2.png").arg(i).arg(tabs->tabText(i)))));
        }
    }
};

QUILM_TEST_MAIN(tst_preferencesDialog)
#include "tst_preferencesDialog.moc"
