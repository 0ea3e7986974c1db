// The Events, Waveforms, General and Appearance pages of the preferences form.

#include "dialogs/preferencesDialogForm.h"

#include "dialogs/preferencesDialogFormWidgets.h"

#include <QFontComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace prefform;

namespace {

QFrame *separator(QWidget *parent, const char *name, QFrame::Shape shape)
{
    auto *line = make<QFrame>(parent, name);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *l = make<QLabel>(parent, name);
    l->setText(QStringLiteral("TextLabel"));
    l->setFrameShape(QFrame::Box);
    l->setMinimumWidth(60);
    return l;
}

QLabel *rightLabel(QWidget *parent, const char *name)
{
    auto *l = make<QLabel>(parent, name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

void bold(QLabel *l)
{
    QFont font = l->font();
    font.setBold(true);
    l->setFont(font);
}

// One channel page: search line, table, reset button with its warning.
void channelPage(QWidget *page, const char *const names[5], QLineEdit *&search, QTreeView *&view, QPushButton *&reset)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *searchLine = new QHBoxLayout;
    searchLine->addWidget(make<QLabel>(page, names[0]));
    search = make<QLineEdit>(page, names[1]);
    searchLine->addWidget(search);
    layout->addLayout(searchLine);
    view = make<QTreeView>(page, names[2]);
    layout->addWidget(view);
    auto *resetLine = new QHBoxLayout;
    reset = make<QPushButton>(page, names[3]);
    resetLine->addWidget(reset);
    resetLine->addWidget(rightLabel(page, names[4]));
    layout->addLayout(resetLine);
}

} // namespace

void PreferencesDialogForm::buildChannelPages()
{
    static const char *const events[5] = {"label_6", "channelSearch", "chanView", "resetChannelDefaults",
                                          "eventsWarningLabel"};
    static const char *const waves[5] = {"label_55", "waveSearch", "waveView", "resetWaveformChannels",
                                         "waveformsWarningLabel"};
    channelPage(colourTab, events, channelSearch, chanView, resetChannelDefaults);
    channelPage(waveforms, waves, waveSearch, waveView, resetWaveformChannels);
}

void PreferencesDialogForm::buildGeneralPage()
{
    auto *stack = named(new QVBoxLayout(generalTab), "verticalLayout_general");
    auto *top = new QHBoxLayout;
    GeneralSettings = make<QGroupBox>(generalTab, "GeneralSettings");
    auto *general = named(new QGridLayout(GeneralSettings), "gridLayout_general");
    enableMultithreading = make<QCheckBox>(GeneralSettings, "enableMultithreading");
    removeCardNotificationCheckbox = make<QCheckBox>(GeneralSettings, "removeCardNotificationCheckbox");
    notifyMessageBoxCheckbox = make<QCheckBox>(GeneralSettings, "notifyMessageBoxCheckbox");
    dontAskWhenSavingScreenshotsCheckbox = make<QCheckBox>(GeneralSettings, "dontAskWhenSavingScreenshotsCheckbox");
    showDatabaseMenuCheckbox = make<QCheckBox>(GeneralSettings, "showDatabaseMenuCheckbox");
    int row = 1;
    for (QCheckBox *box : {enableMultithreading, removeCardNotificationCheckbox, notifyMessageBoxCheckbox,
                           dontAskWhenSavingScreenshotsCheckbox, showDatabaseMenuCheckbox})
        general->addWidget(box, row++, 1);
    top->addWidget(GeneralSettings);
    top->addWidget(separator(generalTab, "line_6", QFrame::VLine));
    stack->addLayout(top);
    stack->addWidget(separator(generalTab, "line_3", QFrame::HLine));

    groupBox_6 = make<QGroupBox>(generalTab, "groupBox_6");
    auto *engine = named(new QGridLayout(groupBox_6), "gridLayout_engine");
    auto *label8 = make<QLabel>(groupBox_6, "label_8");
    label8->setWordWrap(true);
    engine->addWidget(label8, 0, 0);
    gfxEngineCombo = make<QComboBox>(groupBox_6, "gfxEngineCombo");
    engine->addWidget(gfxEngineCombo, 1, 0);
    stack->addWidget(groupBox_6);

    automaticallyCheckUpdates_GroupBox = make<QGroupBox>(generalTab, "automaticallyCheckUpdates_GroupBox");
    auto *updates = named(new QVBoxLayout(automaticallyCheckUpdates_GroupBox), "verticalLayout_updates");
    always_look_for_updates = make<QLabel>(automaticallyCheckUpdates_GroupBox, "always_look_for_updates");
    always_look_for_updates->setWordWrap(true);
    updates->addWidget(always_look_for_updates);
    automaticallyCheckUpdates = make<QCheckBox>(automaticallyCheckUpdates_GroupBox, "automaticallyCheckUpdates");
    updates->addWidget(automaticallyCheckUpdates);
    auto *every = new QHBoxLayout;
    every->addWidget(make<QLabel>(automaticallyCheckUpdates_GroupBox, "label_22"));
    updateCheckEvery = spin(automaticallyCheckUpdates_GroupBox, "updateCheckEvery", 0, 90);
    every->addWidget(updateCheckEvery);
    every->addWidget(make<QLabel>(automaticallyCheckUpdates_GroupBox, "label_23"));
    every->addStretch();
    updates->addLayout(every);
    auto *last = new QHBoxLayout;
    last->addWidget(make<QLabel>(automaticallyCheckUpdates_GroupBox, "label_21"));
    updateLastChecked = make<QLabel>(automaticallyCheckUpdates_GroupBox, "updateLastChecked");
    last->addWidget(updateLastChecked);
    last->addStretch();
    updates->addLayout(last);
    allowEarlyUpdates = make<QCheckBox>(automaticallyCheckUpdates_GroupBox, "allowEarlyUpdates");
    updates->addWidget(allowEarlyUpdates);
    test_invite = make<QLabel>(automaticallyCheckUpdates_GroupBox, "test_invite");
    test_invite->setWordWrap(true);
    test_invite->setOpenExternalLinks(true);
    updates->addWidget(test_invite);
    stack->addWidget(automaticallyCheckUpdates_GroupBox);
    stack->addStretch();
}

void PreferencesDialogForm::buildAppearancePage()
{
    auto *stack = named(new QVBoxLayout(appearanceTab), "verticalLayout_appearance");
    auto *top = new QGridLayout;

    groupBox = make<QGroupBox>(appearanceTab, "groupBox");
    auto *graph = named(new QGridLayout(groupBox), "gridLayout_graph");
    auto *label40 = make<QLabel>(groupBox, "label_40");
    auto *label44 = make<QLabel>(groupBox, "label_44");
    graph->addWidget(label40, 1, 1, Qt::AlignLeft);
    graph->addWidget(label44, 1, 2, Qt::AlignLeft);
    graph->addWidget(rightLabel(groupBox, "label_51"), 2, 0);
    openingTabCombo = combo(groupBox, "openingTabCombo", 5);
    importTabCombo = combo(groupBox, "importTabCombo", 5);
    graph->addWidget(openingTabCombo, 2, 1);
    graph->addWidget(importTabCombo, 2, 2);
    graph->addWidget(rightLabel(groupBox, "label_18"), 3, 0);
    overlayFlagsCombo = combo(groupBox, "overlayFlagsCombo", 2);
    graph->addWidget(overlayFlagsCombo, 3, 1, 1, 2);
    graph->addWidget(rightLabel(groupBox, "overviewLinechartsLabel"), 5, 0);
    overviewLinecharts = combo(groupBox, "overviewLinecharts", 2);
    graph->addWidget(overviewLinecharts, 5, 1, 1, 2);
    graph->addWidget(rightLabel(groupBox, "label_26"), 6, 0);
    graphHeight = spin(groupBox, "graphHeight", 50, 600, 10);
    graphHeight->setValue(180);
    graph->addWidget(graphHeight, 6, 1);
    graphTooltips = make<QCheckBox>(groupBox, "graphTooltips");
    graph->addWidget(graphTooltips, 6, 2);
    graph->addWidget(rightLabel(groupBox, "label_48"), 7, 0);
    lineThicknessSlider = slider(groupBox, "lineThicknessSlider", 2, 8, 1, 1, QSlider::TicksBelow);
    graph->addWidget(lineThicknessSlider, 7, 1, 1, 2);
    auto sliderRow = [&](int row, const char *labelName, QSlider *s, QLabel *display) {
        graph->addWidget(rightLabel(groupBox, labelName), row, 0);
        auto *line = new QHBoxLayout;
        line->addWidget(s);
        line->addWidget(display);
        graph->addLayout(line, row, 1, 1, 2);
    };
    tooltipTimeoutSlider = slider(groupBox, "tooltipTimeoutSlider", 1000, 30000, 1000, 5000, QSlider::TicksBelow, 1000);
    tooltipTimeoutSlider->setValue(5000);
    tooltipTimeoutDisplay = valueLabel(groupBox, "tooltipTimeoutDisplay");
    sliderRow(8, "label_45", tooltipTimeoutSlider, tooltipTimeoutDisplay);
    scrollDampeningSlider = slider(groupBox, "scrollDampeningSlider", 0, 25, 1, 5, QSlider::TicksBelow, 1);
    scrollDampDisplay = valueLabel(groupBox, "scrollDampDisplay");
    sliderRow(9, "label_46", scrollDampeningSlider, scrollDampDisplay);
    gridLineOpacitySlider = slider(groupBox, "gridLineOpacitySlider", 0, 255, 8, 32, QSlider::TicksBelow);
    gridLineOpacityDisplay = valueLabel(groupBox, "gridLineOpacityDisplay");
    sliderRow(10, "label_gridLineOpacity", gridLineOpacitySlider, gridLineOpacityDisplay);
    top->addWidget(groupBox, 1, 0);

    groupBox_Statistics = make<QGroupBox>(appearanceTab, "groupBox_Statistics");
    groupBox_Statistics->setStyleSheet(QStringLiteral("QGroupBox { margin: 0px;    padding: 0px;    border: none}"));
    auto *statistics = named(new QGridLayout(groupBox_Statistics), "gridLayout_statistics");
    // Without a frame the title would sit on the first row: keep its height free above it.
    statistics->setContentsMargins(0, groupBox_Statistics->fontMetrics().height() + 2, 0, 0);
    QLabel *label47a = rightLabel(groupBox_Statistics, "Label_47a");
    label47a->setStyleSheet(QStringLiteral("margin: 0px; padding: 0px; border: none"));
    statistics->addWidget(label47a, 0, 0);
    alternatingColorsCombo = combo(groupBox_Statistics, "alternatingColorsCombo", 3);
    statistics->addWidget(alternatingColorsCombo, 0, 1);
    top->addWidget(groupBox_Statistics, 2, 0);

    groupBox_2 = make<QGroupBox>(appearanceTab, "groupBox_2");
    auto *visual = named(new QVBoxLayout(groupBox_2), "verticalLayout_visual");
    const std::pair<QCheckBox **, const char *> boxes[] = {
        {&useAntiAliasing, "useAntiAliasing"},
        {&useSquareWavePlots, "useSquareWavePlots"},
        {&usePixmapCaching, "usePixmapCaching"},
        {&animationsAndTransitionsCheckbox, "animationsAndTransitionsCheckbox"},
        {&skipEmptyDays, "skipEmptyDays"},
        {&allowYAxisScaling, "allowYAxisScaling"},
        {&combineSimilarMachines, "combineSimilarMachines"},
        {&includeSerial, "includeSerial"},
        {&monochromePrinting, "monochromePrinting"},
        {&eventFlagSessionBar, "eventFlagSessionBar"},
        {&disableDailyGraphTitles, "disableDailyGraphTitles"},
        {&useFusionTheme, "useFusionTheme"},
    };
    for (const auto &box : boxes) {
        *box.first = make<QCheckBox>(groupBox_2, box.second);
        visual->addWidget(*box.first);
    }
    usePixmapCaching->setVisible(false);
    top->addWidget(groupBox_2, 0, 1, 3, 1);
    stack->addLayout(top);
    stack->addWidget(separator(appearanceTab, "line_5", QFrame::HLine));

    fontGroupBox = make<QGroupBox>(appearanceTab, "fontGroupBox");
    auto *fonts = named(new QGridLayout(fontGroupBox), "gridLayout_fonts");
    int column = 0;
    for (const char *heading : {"label_30", "label_19", "label_14", "label_15", "label_16"}) {
        auto *l = make<QLabel>(fontGroupBox, heading);
        bold(l);
        fonts->addWidget(l, 0, column++, Qt::AlignLeft);
    }
    struct FontRow
    {
        const char *label;
        const char *prefix;
        QFontComboBox **font;
        QSpinBox **size;
        QCheckBox **bold;
        QCheckBox **italic;
        int maxSize;
        int size0;
    };
    const FontRow rows[] = {
        {"label_10", "application", &applicationFont, &applicationFontSize, &applicationFontBold, &applicationFontItalic, 30, 10},
        {"label_11", "graph", &graphFont, &graphFontSize, &graphFontBold, &graphFontItalic, 40, 11},
        {"label_12", "title", &titleFont, &titleFontSize, &titleFontBold, &titleFontItalic, 40, 14},
        {"label_13", "big", &bigFont, &bigFontSize, &bigFontBold, &bigFontItalic, 72, 18},
    };
    int row = 1;
    for (const FontRow &r : rows) {
        const QByteArray prefix(r.prefix);
        fonts->addWidget(make<QLabel>(fontGroupBox, r.label), row, 0);
        *r.font = make<QFontComboBox>(fontGroupBox, QByteArray(prefix + "Font").constData());
        *r.size = spin(fontGroupBox, QByteArray(prefix + "FontSize").constData(), 6, r.maxSize);
        (*r.size)->setValue(r.size0);
        (*r.size)->setMaximumWidth(80);
        *r.bold = make<QCheckBox>(fontGroupBox, QByteArray(prefix + "FontBold").constData());
        *r.italic = make<QCheckBox>(fontGroupBox, QByteArray(prefix + "FontItalic").constData());
        fonts->addWidget(*r.font, row, 1);
        fonts->addWidget(*r.size, row, 2);
        fonts->addWidget(*r.bold, row, 3);
        fonts->addWidget(*r.italic, row, 4);
        ++row;
    }
    stack->addWidget(fontGroupBox);
    stack->addStretch();
}
