#include "dialogs/preferencesDialogForm.h"

#include "dialogs/preferencesDialogFormWidgets.h"

#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLCDNumber>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace prefform;

namespace {

QLabel *label(QWidget *parent, const char *name, Qt::Alignment alignment = Qt::Alignment())
{
    auto *l = make<QLabel>(parent, name);
    if (alignment)
        l->setAlignment(alignment | Qt::AlignVCenter);
    return l;
}

QLCDNumber *lcd(QWidget *parent, const char *name)
{
    auto *l = make<QLCDNumber>(parent, name);
    l->setSegmentStyle(QLCDNumber::Flat);
    l->setFrameShape(QFrame::Box);
    return l;
}

QLabel *leakLabel(QWidget *parent, const char *name, const char *fixedText)
{
    auto *l = label(parent, name, Qt::AlignRight);
    l->setText(QLatin1String(fixedText));
    l->setFrameShape(QFrame::Box);
    l->setMinimumWidth(80);
    return l;
}

void italic(QLabel *l)
{
    QFont font = l->font();
    font.setItalic(true);
    l->setFont(font);
}

} // namespace

void PreferencesDialogForm::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("PreferencesDialog"));
    dialog->setWindowIcon(QIcon(QStringLiteral(":/icons/preferences.png")));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setModal(true);
    dialog->setSizeGripEnabled(true);
    dialog->resize(942, 994);
    dialog->setMinimumWidth(145);

    mainlayout = named(new QVBoxLayout(dialog), "mainlayout");
    scrollArea = make<QScrollArea>(dialog, "scrollArea");
    scrollArea->setWidgetResizable(true);
    content = make<QWidget>(nullptr, "content");
    gridLayout_17 = named(new QGridLayout(content), "gridLayout_17");
    widget_2 = make<QWidget>(content, "widget_2");
    auto *tabLayout = named(new QVBoxLayout(widget_2), "verticalLayout_tabs");
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabWidget = make<QTabWidget>(widget_2, "tabWidget");
    tabLayout->addWidget(tabWidget);
    gridLayout_17->addWidget(widget_2, 0, 0, 2, 4);
    scrollArea->setWidget(content);
    mainlayout->addWidget(scrollArea);
    buttonLayout = named(new QHBoxLayout, "buttonLayout");
    buttonLayout->addStretch(1);
    cancelButton = make<QPushButton>(dialog, "cancelButton");
    okButton = make<QPushButton>(dialog, "okButton");
    buttonLayout->addWidget(cancelButton);
    buttonLayout->addWidget(okButton);
    buttonLayout->addStretch(3);
    mainlayout->addLayout(buttonLayout);

    importTab = make<QWidget>(nullptr, "importTab");
    tabCPAP = make<QWidget>(nullptr, "tabCPAP");
    ClinicalTab = make<QWidget>(nullptr, "ClinicalTab");
    oximetryTab = make<QWidget>(nullptr, "oximetryTab");
    colourTab = make<QWidget>(nullptr, "colourTab");
    waveforms = make<QWidget>(nullptr, "waveforms");
    generalTab = make<QWidget>(nullptr, "generalTab");
    appearanceTab = make<QWidget>(nullptr, "appearanceTab");
    for (QWidget *page : {importTab, tabCPAP, ClinicalTab, oximetryTab, colourTab, waveforms, generalTab, appearanceTab})
        tabWidget->addTab(page, QString());

    buildImportPage();
    buildCpapPage();
    buildClinicalPage();
    buildOximetryPage();
    buildChannelPages();
    buildGeneralPage();
    buildAppearancePage();

    retranslateUi(dialog);

    QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
    tabWidget->setCurrentIndex(3);
    QMetaObject::connectSlotsByName(dialog);
}

void PreferencesDialogForm::buildImportPage()
{
    auto *page = named(new QVBoxLayout(importTab), "verticalLayout_import");

    sessionSplitGroupBox = make<QGroupBox>(importTab, "sessionSplitGroupBox");
    auto *splitLayout = named(new QVBoxLayout(sessionSplitGroupBox), "verticalLayout_split");
    ResMedWarning = label(sessionSplitGroupBox, "ResMedWarning");
    ResMedWarning->setText(QStringLiteral("[ResMed warning message]"));
    ResMedWarning->setWordWrap(true);
    ResMedWarning->setOpenExternalLinks(true);
    splitLayout->addWidget(ResMedWarning);
    sessionSplitWidget = make<QWidget>(sessionSplitGroupBox, "sessionSplitWidget");
    auto *lines = named(new QVBoxLayout(sessionSplitWidget), "verticalLayout_splitLines");
    lines->setContentsMargins(0, 0, 0, 0);
    auto addLine = [&](std::initializer_list<QWidget *> widgets, bool spacers = false) {
        auto *line = new QHBoxLayout;
        for (QWidget *w : widgets) {
            if (!w)
                line->addStretch();
            else
                line->addWidget(w);
        }
        if (spacers)
            line->addStretch();
        lines->addLayout(line);
    };
    QLabel *label4 = label(sessionSplitWidget, "label_4", Qt::AlignRight);
    addLine({label(sessionSplitWidget, "label"), label4});
    combineSlider = slider(sessionSplitWidget, "combineSlider", 0, 240, 10, 30, QSlider::TicksAbove, 10);
    combineLCD = lcd(sessionSplitWidget, "combineLCD");
    combineLCD->setDigitCount(5);
    addLine({combineSlider, combineLCD});
    addLine({label(sessionSplitWidget, "label_3"), label(sessionSplitWidget, "label_5", Qt::AlignRight)});
    IgnoreSlider = slider(sessionSplitWidget, "IgnoreSlider", 0, 90, 1, 5, QSlider::TicksAbove, 5);
    IgnoreLCD = lcd(sessionSplitWidget, "IgnoreLCD");
    addLine({IgnoreSlider, IgnoreLCD});
    timeEdit = make<QTimeEdit>(sessionSplitWidget, "timeEdit");
    timeEdit->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    timeEdit->setTime(QTime(12, 0));
    LockSummarySessionSplitting = make<QCheckBox>(sessionSplitWidget, "LockSummarySessionSplitting");
    addLine({label(sessionSplitWidget, "label_2"), timeEdit, nullptr, LockSummarySessionSplitting}, true);
    splitLayout->addWidget(sessionSplitWidget);
    page->addWidget(sessionSplitGroupBox);

    nonCPAPSplitGroupBox = make<QGroupBox>(importTab, "nonCPAPSplitGroupBox");
    auto *nonCpap = named(new QVBoxLayout(nonCPAPSplitGroupBox), "verticalLayout_nonCPAP");
    splitNonCPAPSessions = make<QCheckBox>(nonCPAPSplitGroupBox, "splitNonCPAPSessions");
    splitNonCPAPSessionsNote = label(nonCPAPSplitGroupBox, "splitNonCPAPSessionsNote");
    splitNonCPAPSessionsNote->setWordWrap(true);
    nonCpap->addWidget(splitNonCPAPSessions);
    nonCpap->addWidget(splitNonCPAPSessionsNote);
    page->addWidget(nonCPAPSplitGroupBox);

    groupBox_7 = make<QGroupBox>(importTab, "groupBox_7");
    auto *storage = named(new QGridLayout(groupBox_7), "gridLayout_storage");
    QLabel *label32 = label(groupBox_7, "label_32");
    label32->setWordWrap(true);
    italic(label32);
    storage->addWidget(label32, 1, 0);
    createSDBackups = make<QCheckBox>(groupBox_7, "createSDBackups");
    compressSDBackups = make<QCheckBox>(groupBox_7, "compressSDBackups");
    compressSessionData = make<QCheckBox>(groupBox_7, "compressSessionData");
    storage->addWidget(createSDBackups, 2, 0);
    storage->addWidget(compressSDBackups, 3, 0);
    storage->addWidget(compressSessionData, 4, 0);
    QLabel *label41 = label(groupBox_7, "label_41");
    label41->setWordWrap(true);
    italic(label41);
    storage->addWidget(label41, 5, 0);
    auto *older = new QHBoxLayout;
    ignoreOlderSessionsCheck = make<QCheckBox>(groupBox_7, "ignoreOlderSessionsCheck");
    ignoreOlderSessionsDate = make<QDateEdit>(groupBox_7, "ignoreOlderSessionsDate");
    ignoreOlderSessionsDate->setDateRange(QDate(1970, 1, 2), QDate(2099, 12, 31));
    ignoreOlderSessionsDate->setDisplayFormat(QStringLiteral("dd MMMM yyyy"));
    ignoreOlderSessionsDate->setCalendarPopup(true);
    ignoreOlderSessionsDate->setWrapping(true);
    ignoreOlderSessionsDate->setCurrentSection(QDateTimeEdit::DaySection);
    older->addWidget(ignoreOlderSessionsCheck);
    older->addWidget(ignoreOlderSessionsDate);
    older->addStretch();
    storage->addLayout(older, 6, 0);
    page->addWidget(groupBox_7);

    groupBox_8 = make<QGroupBox>(importTab, "groupBox_8");
    auto *memory = named(new QGridLayout(groupBox_8), "gridLayout_memory");
    int row = 0;
    for (auto pair : {std::pair{&preloadSummaries, &automaticImport}, std::pair{&cacheSessionData, &warnOnUntestedMachine},
                      std::pair{&autoLoadLastUsed, &warnOnUnexpectedData},
                      std::pair{&autoLaunchImporter, &warnOnDifferentSDCard}}) {
        static const char *const names[4][2] = {{"preloadSummaries", "automaticImport"},
                                                {"cacheSessionData", "warnOnUntestedMachine"},
                                                {"autoLoadLastUsed", "warnOnUnexpectedData"},
                                                {"autoLaunchImporter", "warnOnDifferentSDCard"}};
        *pair.first = make<QCheckBox>(groupBox_8, names[row][0]);
        *pair.second = make<QCheckBox>(groupBox_8, names[row][1]);
        memory->addWidget(*pair.first, row, 0);
        memory->addWidget(*pair.second, row, 1);
        ++row;
    }
    page->addWidget(groupBox_8);
}

void PreferencesDialogForm::buildCpapPage()
{
    auto *grid = named(new QGridLayout(tabCPAP), "gridLayout_cpap");
    auto *left = new QVBoxLayout;
    left->setSpacing(20);
    auto *right = new QVBoxLayout;
    grid->addLayout(left, 0, 0, 2, 1);
    grid->addLayout(right, 0, 2, 2, 1);

    calculateUnintentionalLeaks = checkableGroup(tabCPAP, "calculateUnintentionalLeaks");
    auto *leaks = named(new QGridLayout(calculateUnintentionalLeaks), "gridLayout_leaks");
    QLabel *label39 = label(calculateUnintentionalLeaks, "label_39");
    label39->setWordWrap(true);
    leaks->addWidget(label39, 0, 0, 1, 3);
    leaks->addWidget(label(calculateUnintentionalLeaks, "label_20", Qt::AlignRight), 1, 0);
    maskLeaks4Slider = slider(calculateUnintentionalLeaks, "maskLeaks4Slider", 120, 240, 1, 10, QSlider::TicksAbove);
    maskLeaks4Slider->setValue(201);
    leaks->addWidget(maskLeaks4Slider, 1, 1);
    maskLeaks4Label = leakLabel(calculateUnintentionalLeaks, "maskLeaks4Label", "20 l/m");
    leaks->addWidget(maskLeaks4Label, 1, 2);
    leaks->addWidget(label(calculateUnintentionalLeaks, "label_36", Qt::AlignRight), 2, 0);
    maskLeaks20Slider = slider(calculateUnintentionalLeaks, "maskLeaks20Slider", 300, 550, 1, 10, QSlider::TicksAbove, 20);
    maskLeaks20Slider->setValue(470);
    leaks->addWidget(maskLeaks20Slider, 2, 1);
    maskLeaks20Label = leakLabel(calculateUnintentionalLeaks, "maskLeaks20Label", "48 l/m");
    leaks->addWidget(maskLeaks20Label, 2, 2);
    left->addWidget(calculateUnintentionalLeaks);

    customEventGroupbox = checkableGroup(tabCPAP, "customEventGroupbox");
    auto *custom = named(new QGridLayout(customEventGroupbox), "gridLayout_custom");
    QLabel *label34 = label(customEventGroupbox, "label_34");
    label34->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label34->setWordWrap(true);
    italic(label34);
    custom->addWidget(label34, 0, 0, 1, 4);
    custom->addWidget(label(customEventGroupbox, "label_35"), 1, 1);
    custom->addWidget(label(customEventGroupbox, "label_38"), 1, 2);
    // Two threshold pairs, "#1" and "#2"; only the first duration has a lower bound.
    struct Pair
    {
        const char *label, *text, *restriction, *duration;
        QDoubleSpinBox **restrictionBox, **durationBox;
        double minimumDuration;
    };
    const Pair pairs[] = {
        {"label_49", "#1", "apneaFlowRestriction", "apneaDuration", &apneaFlowRestriction, &apneaDuration, 1.0},
        {"label_50", "#2", "apneaFlowRestriction2", "apneaDuration2", &apneaFlowRestriction2, &apneaDuration2, 0.0},
    };
    int row = 2;
    for (const Pair &pair : pairs) {
        QLabel *number = label(customEventGroupbox, pair.label, Qt::AlignRight);
        number->setText(QLatin1String(pair.text));
        custom->addWidget(number, row, 0);
        *pair.restrictionBox = dspin(customEventGroupbox, pair.restriction, 0, 99.99, 2);
        (*pair.restrictionBox)->setSuffix(QStringLiteral("%"));
        (*pair.restrictionBox)->setValue(10.0);
        custom->addWidget(*pair.restrictionBox, row, 1);
        *pair.durationBox = dspin(customEventGroupbox, pair.duration, pair.minimumDuration, 99.99, 2);
        (*pair.durationBox)->setValue(10.0);
        custom->addWidget(*pair.durationBox, row, 2);
        ++row;
    }
    userEventDuplicates = make<QCheckBox>(customEventGroupbox, "userEventDuplicates");
    showUserFlagsInPie = make<QCheckBox>(customEventGroupbox, "showUserFlagsInPie");
    resyncMachineDetectedEvents = make<QCheckBox>(customEventGroupbox, "resyncMachineDetectedEvents");
    custom->addWidget(userEventDuplicates, 4, 0, 1, 4);
    custom->addWidget(showUserFlagsInPie, 5, 0, 1, 4);
    custom->addWidget(resyncMachineDetectedEvents, 6, 0, 1, 4);
    left->addWidget(customEventGroupbox);
    left->addStretch();

    groupBox_5 = make<QGroupBox>(tabCPAP, "groupBox_5");
    auto *general = named(new QGridLayout(groupBox_5), "gridLayout_cpapGeneral");
    general->addWidget(label(groupBox_5, "label_28"), 0, 0);
    eventIndexCombo = combo(groupBox_5, "eventIndexCombo", 2);
    general->addWidget(eventIndexCombo, 0, 2, 1, 2);
    showLeakRedline = make<QCheckBox>(groupBox_5, "showLeakRedline");
    general->addWidget(showLeakRedline, 2, 0);
    leakRedlineSpinbox = dspin(groupBox_5, "leakRedlineSpinbox", 0.0, 100.0, 1);
    general->addWidget(leakRedlineSpinbox, 2, 2, 1, 2);
    showUnknownFlags = make<QCheckBox>(groupBox_5, "showUnknownFlags");
    general->addWidget(showUnknownFlags, 3, 0);
    general->addWidget(label(groupBox_5, "label_27"), 6, 0, 1, 2);
    ahiGraphWindowSize = spin(groupBox_5, "ahiGraphWindowSize", 5, 999);
    ahiGraphWindowSize->setValue(60);
    general->addWidget(ahiGraphWindowSize, 6, 2);
    ahiGraphZeroReset = make<QCheckBox>(groupBox_5, "ahiGraphZeroReset");
    general->addWidget(ahiGraphZeroReset, 6, 3);
    right->addWidget(groupBox_5);

    PreferredCalcs = make<QGroupBox>(tabCPAP, "PreferredCalcs");
    auto *calcs = named(new QGridLayout(PreferredCalcs), "gridLayout_calcs");
    resmedPrefCalcsNotice = label(PreferredCalcs, "resmedPrefCalcsNotice");
    resmedPrefCalcsNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    resmedPrefCalcsNotice->setWordWrap(true);
    calcs->addWidget(resmedPrefCalcsNotice, 0, 0, 1, 2);
    calcs->addWidget(label(PreferredCalcs, "label_37"), 1, 0);
    prefCalcMiddle = combo(PreferredCalcs, "prefCalcMiddle", 3);
    calcs->addWidget(prefCalcMiddle, 1, 1);
    calcs->addWidget(label(PreferredCalcs, "label_42"), 2, 0);
    prefCalcPercentile = spin(PreferredCalcs, "prefCalcPercentile", 1, 99);
    prefCalcPercentile->setSuffix(QStringLiteral("%"));
    prefCalcPercentile->setValue(99);
    calcs->addWidget(prefCalcPercentile, 2, 1);
    calcs->addWidget(label(PreferredCalcs, "label_43"), 3, 0);
    prefCalcMax = combo(PreferredCalcs, "prefCalcMax", 2);
    prefCalcMax->setMinimumWidth(140);
    calcs->addWidget(prefCalcMax, 3, 1);
    calcs->addWidget(label(PreferredCalcs, "label_29"), 4, 0);
    culminativeIndices = combo(PreferredCalcs, "culminativeIndices", 4);
    calcs->addWidget(culminativeIndices, 4, 1);
    right->addWidget(PreferredCalcs);

    steadyBreathingOverview = make<QGroupBox>(tabCPAP, "steadyBreathingOverview");
    auto *steadyOuter = named(new QVBoxLayout(steadyBreathingOverview), "verticalLayout_steadyOverview");
    steadyBreathing = checkableGroup(steadyBreathingOverview, "steadyBreathing");
    steadyBreathing->setStyleSheet(QStringLiteral("QGroupBox[enabled=\"false\"] { color: gray; }"));
    auto *steadyInner = named(new QVBoxLayout(steadyBreathing), "verticalLayout_steady");
    steadyInner->addWidget(label(steadyBreathing, "label_61"));
    steadyOuter->addWidget(steadyBreathing);
    right->addWidget(steadyBreathingOverview);

    groupBox_EventTab = make<QGroupBox>(tabCPAP, "groupBox_EventTab");
    auto *events = named(new QGridLayout(groupBox_EventTab), "gridLayout_eventTab");
    events->addWidget(label(groupBox_EventTab, "eventPostcontextLabel"), 0, 0);
    eventPostcontext = dspin(groupBox_EventTab, "eventPostcontext", 0.0, 14400.0, 1, 30.0);
    eventPostcontext->setValue(0.0);
    events->addWidget(eventPostcontext, 0, 1);
    consolidateEvents = make<QCheckBox>(groupBox_EventTab, "consolidateEvents");
    events->addWidget(consolidateEvents, 1, 0);
    right->addWidget(groupBox_EventTab);
    right->addStretch();
}

void PreferencesDialogForm::buildClinicalPage()
{
    auto *line = named(new QHBoxLayout(ClinicalTab), "horizontalLayout_clinical");
    clinicalGroupBox = make<QGroupBox>(ClinicalTab, "clinicalGroupBox");
    auto *grid = named(new QGridLayout(clinicalGroupBox), "gridLayout_clinical");
    groupBox_Z4 = make<QGroupBox>(clinicalGroupBox, "groupBox_Z4");
    auto *modes = named(new QGridLayout(groupBox_Z4), "gridLayout_modes");
    clinicalMode = make<QRadioButton>(groupBox_Z4, "clinicalMode");
    permissiveMode = make<QRadioButton>(groupBox_Z4, "permissiveMode");
    modes->addWidget(clinicalMode, 0, 0);
    modes->addWidget(permissiveMode, 1, 0);
    grid->addWidget(groupBox_Z4, 1, 0, 1, 3);
    grid->addWidget(label(clinicalGroupBox, "label_56"), 2, 0);
    complianceHours = dspin(clinicalGroupBox, "complianceHours", 0.0, 8.0, 1);
    complianceHours->setValue(4.0);
    grid->addWidget(complianceHours, 2, 1);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    resetClinicalDefaults = make<QPushButton>(clinicalGroupBox, "resetClinicalDefaults");
    resetClinicalDefaults->setEnabled(false);
    grid->addWidget(resetClinicalDefaults, 4, 0);
    line->addWidget(clinicalGroupBox);
    clinicalTextEdit = make<QTextEdit>(ClinicalTab, "clinicalTextEdit");
    clinicalTextEdit->setReadOnly(true);
    line->addWidget(clinicalTextEdit);
}

void PreferencesDialogForm::buildOximetryPage()
{
    auto *line = named(new QHBoxLayout(oximetryTab), "horizontalLayout_oximetry");
    oximetryGroupBox = make<QGroupBox>(oximetryTab, "oximetryGroupBox");
    auto *grid = named(new QGridLayout(oximetryGroupBox), "gridLayout_oximetry");

    experimental_group = make<QGroupBox>(oximetryGroupBox, "experimental_group");
    auto *baseline = named(new QGridLayout(experimental_group), "gridLayout_baseline");
    baseline->addWidget(label(experimental_group, "label_47", Qt::AlignRight), 0, 0);
    spo2BaselineMethod = make<QComboBox>(experimental_group, "spo2BaselineMethod");
    baseline->addWidget(spo2BaselineMethod, 0, 1);
    label_spo2BaselineWindow = label(experimental_group, "label_spo2BaselineWindow", Qt::AlignRight);
    baseline->addWidget(label_spo2BaselineWindow, 1, 0);
    spo2BaselineWindow = spin(experimental_group, "spo2BaselineWindow", 30, 600, 30);
    baseline->addWidget(spo2BaselineWindow, 1, 1);
    label_spo2BaselinePercentile = label(experimental_group, "label_spo2BaselinePercentile", Qt::AlignRight);
    baseline->addWidget(label_spo2BaselinePercentile, 2, 0);
    spo2BaselinePercentile = spin(experimental_group, "spo2BaselinePercentile", 50, 95, 5);
    baseline->addWidget(spo2BaselinePercentile, 2, 1);
    label_baseSpO2Option = label(experimental_group, "label_baseSpO2Option", Qt::AlignRight);
    baseline->addWidget(label_baseSpO2Option, 3, 0);
    baseSpO2Option = make<QComboBox>(experimental_group, "baseSpO2Option");
    baseline->addWidget(baseSpO2Option, 3, 1);
    grid->addWidget(experimental_group, 0, 0);

    groupBox_4 = make<QGroupBox>(oximetryGroupBox, "groupBox_4");
    auto *rapid = named(new QGridLayout(groupBox_4), "gridLayout_rapid");
    QLabel *label24 = label(groupBox_4, "label_24");
    label24->setText(QStringLiteral("SpO<sub>2</sub>"));
    rapid->addWidget(label24, 1, 0);
    spo2Drop = dspin(groupBox_4, "spo2Drop", 1, 100, 0);
    spo2Drop->setSuffix(QStringLiteral("%"));
    rapid->addWidget(spo2Drop, 1, 1);
    spo2DropDuration = dspin(groupBox_4, "spo2DropDuration", 0, 99.99, 0);
    rapid->addWidget(spo2DropDuration, 1, 2);
    rapid->addWidget(label(groupBox_4, "label_25"), 3, 0);
    pulseChange = dspin(groupBox_4, "pulseChange", 1, 100, 0);
    rapid->addWidget(pulseChange, 3, 1);
    pulseChangeDuration = dspin(groupBox_4, "pulseChangeDuration", 0, 99.99, 0);
    rapid->addWidget(pulseChangeDuration, 3, 2);
    grid->addWidget(groupBox_4, 1, 0);

    groupBox_3 = make<QGroupBox>(oximetryGroupBox, "groupBox_3");
    auto *other = named(new QGridLayout(groupBox_3), "gridLayout_otherOxi");
    other->addWidget(label(groupBox_3, "label_52", Qt::AlignRight), 0, 0);
    oxiDesaturationThreshold = spin(groupBox_3, "oxiDesaturationThreshold", 0, 99);
    oxiDesaturationThreshold->setSuffix(QStringLiteral("%"));
    other->addWidget(oxiDesaturationThreshold, 0, 1);
    other->addWidget(label(groupBox_3, "label_53", Qt::AlignRight), 1, 0);
    flagPulseAbove = spin(groupBox_3, "flagPulseAbove", 0, 150);
    other->addWidget(flagPulseAbove, 1, 1);
    other->addWidget(label(groupBox_3, "label_54", Qt::AlignRight), 2, 0);
    flagPulseBelow = spin(groupBox_3, "flagPulseBelow", 0, 99);
    other->addWidget(flagPulseBelow, 2, 1);
    other->addWidget(label(groupBox_3, "label_33", Qt::AlignRight), 3, 0);
    oxiDiscardThreshold = spin(groupBox_3, "oxiDiscardThreshold", 0, 300);
    other->addWidget(oxiDiscardThreshold, 3, 1);
    grid->addWidget(groupBox_3, 2, 0);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    resetOxiMetryDefaults = make<QPushButton>(oximetryGroupBox, "resetOxiMetryDefaults");
    grid->addWidget(resetOxiMetryDefaults, 4, 0);
    line->addWidget(oximetryGroupBox);

    textBrowser = make<QTextBrowser>(oximetryTab, "textBrowser");
    textBrowser->setMinimumWidth(300);
    QFont font(QStringLiteral("Sans"));
    font.setPointSize(10);
    textBrowser->setFont(font);
    line->addWidget(textBrowser);
}
