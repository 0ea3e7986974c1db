#include "pages/dailyLayout.h"

#include "pages/calendarDateEntry.h"
#include "pages/daily.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMetaObject>
#include <QPalette>

namespace {

const char *const kNavigationButtonStyle =
    "QToolButton {\n"
    "    background: transparent;\n"
    "    border-radius: 8px;\n"
    "    border: 2px solid transparent;\n"
    "}\n"
    "QToolButton:hover {\n"
    "    border: 2px solid #456789;\n"
    "}\n"
    "QToolButton:pressed {\n"
    "    border: 2px solid #456789;\n"
    "    background-color: #89abcd;\n"
    "}";

const char *const kCalendarButtonStyle =
    "QToolButton {\n"
    "    border: 2px solid #aaaaaa;\n"
    "    border-radius: 10px;\n"
    "    background: white;\n"
    "    color: black;\n"
    "}\n"
    "QToolButton:hover, QToolButton:pressed {\n"
    "    border: 2px solid #456789;\n"
    "    border-radius: 10px;\n"
    "}";

const char *const kCalendarStyle =
    "QToolButton#qt_calendar_nextmonth, QToolButton#qt_calendar_prevmonth {\n"
    "    background: transparent;\n"
    "    border-radius: 8px;\n"
    "}\n"
    "QToolButton#qt_calendar_nextmonth:hover, QToolButton#qt_calendar_prevmonth:hover {\n"
    "    border: 2px solid #456789;\n"
    "}\n"
    "QToolButton#qt_calendar_nextmonth:pressed, QToolButton#qt_calendar_prevmonth:pressed {\n"
    "    border: 2px solid #456789;\n"
    "    background: #89abcd;\n"
    "}\n"
    "QToolButton#qt_calendar_monthbutton {\n"
    "    background: transparent;\n"
    "    border: 2px solid transparent;\n"
    "    border-radius: 8px;\n"
    "    width: 6em;\n"
    "    color: black;\n"
    "    font-weight: bold;\n"
    "}\n"
    "QToolButton#qt_calendar_monthbutton:hover, QToolButton#qt_calendar_yearbutton:hover {\n"
    "    border: 2px solid #456789;\n"
    "}\n"
    "QToolButton#qt_calendar_monthbutton:pressed, QToolButton#qt_calendar_yearbutton:pressed {\n"
    "    border: 2px solid #456789;\n"
    "    background: #89abcd;\n"
    "}\n"
    "QToolButton#qt_calendar_yearbutton {\n"
    "    background: transparent;\n"
    "    border-radius: 8px;\n"
    "    color: black;\n"
    "    font-weight: bold;\n"
    "}\n"
    "QCalendarWidget QWidget#qt_calendar_navigationbar {\n"
    "    background-color: #e0e0e0;\n"
    "}\n"
    "QCalendarWidget QAbstractItemView:enabled {\n"
    "    background-color: white;\n"
    "    color: black;\n"
    "    selection-background-color: #3a7fc2;\n"
    "    selection-color: white;\n"
    "}\n"
    "QCalendarWidget QAbstractItemView:disabled {\n"
    "    color: #808080;\n"
    "}\n"
    "QCalendarWidget QHeaderView::section {\n"
    "    background-color: #e0e0e0;\n"
    "    color: black;\n"
    "}";

const char *const kColourButtonStyle =
    "color: qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, stop:0 rgba(255, 0, 0, 255), "
    "stop:0.166 rgba(255, 255, 0, 255), stop:0.333 rgba(0, 255, 0, 255), stop:0.5 rgba(0, 255, 255, 255), "
    "stop:0.666 rgba(0, 0, 255, 255), stop:0.833 rgba(255, 0, 255, 255), stop:1 rgba(255, 0, 0, 255));";

const char *const kUnitsButtonStyle =
    "QPushButton {\n"
    "    padding: 1px 3px;\n"
    "    margin-left: 5px;\n"
    "}";

const char *const kFeelingsSliderStyle =
    "QSlider::groove:horizontal {\n"
    "    border: 1px solid #999999;\n"
    "    border-radius: 4px;\n"
    "    height: 8px;\n"
    "    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ff6060, stop:1 #60ff60);\n"
    "    margin: 2px 0;\n"
    "}\n"
    "QSlider::handle:horizontal {\n"
    "    background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #b4b4b4, stop:1 #8f8f8f);\n"
    "    border: 1px solid #5c5c5c;\n"
    "    width: 18px;\n"
    "    margin: -2px 0;\n"
    "    border-radius: 3px;\n"
    "}";

QPalette pagePalette()
{
    const QBrush black(QColor(0, 0, 0), Qt::SolidPattern);
    const QBrush white(QColor(255, 255, 255), Qt::SolidPattern);
    const QBrush grey127(QColor(127, 127, 127), Qt::SolidPattern);
    const QBrush grey170(QColor(170, 170, 170), Qt::SolidPattern);
    const QBrush tipBase(QColor(255, 255, 220), Qt::SolidPattern);

    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setBrush(group, QPalette::WindowText, disabled ? grey127 : black);
        palette.setBrush(group, QPalette::Button, white);
        palette.setBrush(group, QPalette::Light, white);
        palette.setBrush(group, QPalette::Midlight, white);
        palette.setBrush(group, QPalette::Dark, grey127);
        palette.setBrush(group, QPalette::Mid, grey170);
        palette.setBrush(group, QPalette::Text, disabled ? grey127 : black);
        palette.setBrush(group, QPalette::BrightText, white);
        palette.setBrush(group, QPalette::ButtonText, disabled ? grey127 : black);
        palette.setBrush(group, QPalette::Base, white);
        palette.setBrush(group, QPalette::Window, white);
        palette.setBrush(group, QPalette::Shadow, black);
        palette.setBrush(group, QPalette::AlternateBase, white);
        palette.setBrush(group, QPalette::ToolTipBase, tipBase);
        palette.setBrush(group, QPalette::ToolTipText, black);
    }
    return palette;
}

QSizePolicy sizePolicy(QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical, int horizontalStretch = 0,
                       int verticalStretch = 0)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setHorizontalStretch(horizontalStretch);
    policy.setVerticalStretch(verticalStretch);
    return policy;
}

// A styled-panel frame.
QFrame *panel(QWidget *parent, const char *name, QFrame::Shadow shadow)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(shadow);
    return frame;
}

// A box layout on parent (or for nesting, without one); a negative spacing keeps the style's.
template <class Box>
Box *box(QWidget *parent, const char *name, int spacing, const QMargins &margins)
{
    Box *layout = parent ? new Box(parent) : new Box();
    layout->setObjectName(QString::fromLatin1(name));
    if (spacing >= 0)
        layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

QToolButton *dayButton(QWidget *parent, const char *name, const QString &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setSizePolicy(sizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum));
    button->setMinimumSize(QSize(0, 25));
    button->setMaximumSize(QSize(QWIDGETSIZE_MAX, 25));
    button->setStyleSheet(QString::fromLatin1(kNavigationButtonStyle));
    button->setIcon(QIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(false);
    return button;
}

QToolButton *journalButton(QWidget *parent, const char *name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLabel *label(QWidget *parent, const char *name)
{
    auto *result = new QLabel(parent);
    result->setObjectName(QString::fromLatin1(name));
    return result;
}

QFont boldFont()
{
    QFont font;
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

namespace Ui {

void Daily::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("Daily"));
    page->resize(968, 452);
    page->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    page->setPalette(pagePalette());

    verticalLayout_6 = box<QVBoxLayout>(page, "verticalLayout_6", 0, {0, 0, 0, 0});

    splitter_2 = new QSplitter(page);
    splitter_2->setObjectName(QStringLiteral("splitter_2"));
    splitter_2->setOrientation(Qt::Horizontal);

    // The left column: day navigation, calendar and the tabs.
    splitter = new QSplitter(splitter_2);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setOrientation(Qt::Vertical);

    calNavWidget = new QWidget(splitter);
    calNavWidget->setObjectName(QStringLiteral("calNavWidget"));
    calNavWidget->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_6 = box<QHBoxLayout>(calNavWidget, "horizontalLayout_6", 1, {0, 4, 0, 4});

    prevDayButton = dayButton(calNavWidget, "prevDayButton", QStringLiteral(":/icons/arrow-left.png"));
    horizontalLayout_6->addWidget(prevDayButton);

    calButton = new QToolButton(calNavWidget);
    calButton->setObjectName(QStringLiteral("calButton"));
    calButton->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum));
    calButton->setStyleSheet(QString::fromLatin1(kCalendarButtonStyle));
    calButton->setCheckable(true);
    calButton->setChecked(true);
    calButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    calButton->setAutoRaise(true);
    calButton->setArrowType(Qt::UpArrow);
    calButton->setLayoutDirection(Qt::LeftToRight);
    horizontalLayout_6->addWidget(calButton);

    nextDayButton = dayButton(calNavWidget, "nextDayButton", QStringLiteral(":/icons/arrow-right.png"));
    nextDayButton->setLayoutDirection(Qt::LeftToRight);
    horizontalLayout_6->addWidget(nextDayButton);

    todayButton = dayButton(calNavWidget, "todayButton", QStringLiteral(":/icons/arrow-end.png"));
    horizontalLayout_6->addWidget(todayButton);
    splitter->addWidget(calNavWidget);

    calendarFrame = panel(splitter, "calendarFrame", QFrame::Raised);
    calendarFrame->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_5 = box<QVBoxLayout>(calendarFrame, "verticalLayout_5", 0, {0, 0, 0, 0});

    calendar = new QCalendarWidget(calendarFrame);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum));
    calendar->setMinimumSize(QSize(0, 200));
    calendar->setStyleSheet(QString::fromLatin1(kCalendarStyle));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(false);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setNavigationBarVisible(true);
    setUpCalendarDateEntry(calendar);
    verticalLayout_5->addWidget(calendar);
    splitter->addWidget(calendarFrame);

    tabWidget = new QTabWidget(splitter);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, 0, 1));
    tabWidget->setMouseTracking(true);
    tabWidget->setMovable(true);

    // Events tab.
    events = new QWidget();
    events->setObjectName(QStringLiteral("events"));
    verticalLayout = box<QVBoxLayout>(events, "verticalLayout", 0, {0, 0, 0, 0});
    treeWidget = new QTreeWidget(events);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    auto *treeHeader = new QTreeWidgetItem();
    treeHeader->setText(0, QStringLiteral("1"));
    treeWidget->setHeaderItem(treeHeader);
    treeWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeWidget->setAlternatingRowColors(true);
    treeWidget->setSortingEnabled(true);
    treeWidget->setAnimated(false);
    treeWidget->setHeaderHidden(true);
    treeWidget->header()->setHighlightSections(false);
    verticalLayout->addWidget(treeWidget);

    horizontalLayout_9 = box<QHBoxLayout>(nullptr, "horizontalLayout_9", -1, {4, 4, 4, 4});
    label_7 = label(events, "label_7");
    horizontalLayout_9->addWidget(label_7);
    evViewSlider = new QSlider(events);
    evViewSlider->setObjectName(QStringLiteral("evViewSlider"));
    evViewSlider->setMinimum(1);
    evViewSlider->setMaximum(30);
    evViewSlider->setOrientation(Qt::Horizontal);
    evViewSlider->setTickPosition(QSlider::TicksAbove);
    evViewSlider->setTickInterval(2);
    horizontalLayout_9->addWidget(evViewSlider);
    evViewLCD = new QLCDNumber(events);
    evViewLCD->setObjectName(QStringLiteral("evViewLCD"));
    evViewLCD->setSizePolicy(sizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum));
    evViewLCD->setDigitCount(3);
    evViewLCD->setSegmentStyle(QLCDNumber::Flat);
    horizontalLayout_9->addWidget(evViewLCD);
    verticalLayout->addLayout(horizontalLayout_9);
    tabWidget->addTab(events, QString());

    // Notes (journal) tab.
    notes = new QWidget();
    notes->setObjectName(QStringLiteral("notes"));
    verticalLayout_4 = box<QVBoxLayout>(notes, "verticalLayout_4", 0, {0, 0, 0, 0});

    frame_3 = panel(notes, "frame_3", QFrame::Raised);
    horizontalLayout_3 = box<QHBoxLayout>(frame_3, "horizontalLayout_3", 2, {4, 0, 0, 0});
    label_5 = label(frame_3, "label_5");
    label_5->setSizePolicy(sizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred));
    horizontalLayout_3->addWidget(label_5);
    horizontalSpacer = new QSpacerItem(342, 20, QSizePolicy::Maximum, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer);

    JournalNotesItalic = journalButton(frame_3, "JournalNotesItalic");
    QFont italic;
    italic.setItalic(true);
    JournalNotesItalic->setFont(italic);
    horizontalLayout_3->addWidget(JournalNotesItalic);
    JournalNotesBold = journalButton(frame_3, "JournalNotesBold");
    JournalNotesBold->setFont(boldFont());
    horizontalLayout_3->addWidget(JournalNotesBold);
    JournalNotesUnderline = journalButton(frame_3, "JournalNotesUnderline");
    QFont underline;
    underline.setUnderline(true);
    JournalNotesUnderline->setFont(underline);
    horizontalLayout_3->addWidget(JournalNotesUnderline);
    JournalNotesColour = journalButton(frame_3, "JournalNotesColour");
    JournalNotesColour->setStyleSheet(QString::fromLatin1(kColourButtonStyle));
    horizontalLayout_3->addWidget(JournalNotesColour);

    JournalNotesFontsize = new QComboBox(frame_3);
    JournalNotesFontsize->addItem(QString());
    JournalNotesFontsize->addItem(QString());
    JournalNotesFontsize->addItem(QString());
    JournalNotesFontsize->setObjectName(QStringLiteral("JournalNotesFontsize"));
    JournalNotesFontsize->setSizePolicy(sizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed));
    JournalNotesFontsize->setMaximumSize(QSize(85, QWIDGETSIZE_MAX));
    JournalNotesFontsize->setMaxVisibleItems(3);
    JournalNotesFontsize->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    horizontalLayout_3->addWidget(JournalNotesFontsize);
    verticalLayout_4->addWidget(frame_3);

    JournalNotes = new QTextEdit(notes);
    JournalNotes->setObjectName(QStringLiteral("JournalNotes"));
    JournalNotes->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    verticalLayout_4->addWidget(JournalNotes);

    widget = new QWidget(notes);
    widget->setObjectName(QStringLiteral("widget"));
    formLayout = new QFormLayout(widget);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    formLayout->setHorizontalSpacing(4);
    formLayout->setVerticalSpacing(4);
    formLayout->setContentsMargins(2, 0, 2, 2);

    bioMetrics = new QVBoxLayout();
    bioMetrics->setObjectName(QStringLiteral("bioMetrics"));
    label_1 = label(widget, "label_1");
    label_1->setSizePolicy(sizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred));
    label_1->setFont(boldFont());
    bioMetrics->addWidget(label_1, 0, Qt::AlignHCenter);

    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    poor = label(widget, "poor");
    poor->setSizePolicy(sizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred));
    poor->setFont(boldFont());
    horizontalLayout_4->addWidget(poor, 0, Qt::AlignLeft);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_4->addItem(horizontalSpacer_2);
    ZombieSpinBox = new QDoubleSpinBox(widget);
    ZombieSpinBox->setObjectName(QStringLiteral("ZombieSpinBox"));
    ZombieSpinBox->setSizePolicy(sizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed));
    ZombieSpinBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_4->addWidget(ZombieSpinBox, 0, Qt::AlignRight);
    Units10_100 = new QPushButton(widget);
    Units10_100->setObjectName(QStringLiteral("Units10_100"));
    Units10_100->setSizePolicy(sizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    Units10_100->setStyleSheet(QString::fromLatin1(kUnitsButtonStyle));
    horizontalLayout_4->addWidget(Units10_100, 0, Qt::AlignLeft);
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_4->addItem(horizontalSpacer_3);
    awesome = label(widget, "awesome");
    awesome->setSizePolicy(sizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    awesome->setFont(boldFont());
    awesome->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_4->addWidget(awesome, 0, Qt::AlignRight);
    bioMetrics->addLayout(horizontalLayout_4);

    ZombieSlider = new QSlider(widget);
    ZombieSlider->setObjectName(QStringLiteral("ZombieSlider"));
    ZombieSlider->setStyleSheet(QString::fromLatin1(kFeelingsSliderStyle));
    ZombieSlider->setMinimum(0);
    ZombieSlider->setMaximum(100);
    ZombieSlider->setSingleStep(10);
    ZombieSlider->setPageStep(10);
    ZombieSlider->setValue(0);
    ZombieSlider->setTracking(true);
    ZombieSlider->setOrientation(Qt::Horizontal);
    ZombieSlider->setTickPosition(QSlider::TicksAbove);
    ZombieSlider->setTickInterval(10);
    bioMetrics->addWidget(ZombieSlider);

    horizontalLayout_7 = new QHBoxLayout();
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    WeightLabel = label(widget, "WeightLabel");
    WeightLabel->setSizePolicy(sizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    horizontalLayout_7->addWidget(WeightLabel, 0, Qt::AlignLeft);
    weightSpinBox = new QDoubleSpinBox(widget);
    weightSpinBox->setObjectName(QStringLiteral("weightSpinBox"));
    weightSpinBox->setMaximum(1499.0);
    horizontalLayout_7->addWidget(weightSpinBox, 0, Qt::AlignLeft);
    horizontalSpacer_4 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_7->addItem(horizontalSpacer_4);
    BMIlabel = label(widget, "BMIlabel");
    BMIlabel->setSizePolicy(sizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    BMIlabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_7->addWidget(BMIlabel, 0, Qt::AlignRight);
    bioMetrics->addLayout(horizontalLayout_7);

    formLayout->setLayout(0, QFormLayout::SpanningRole, bioMetrics);
    verticalLayout_4->addWidget(widget);
    tabWidget->addTab(notes, QString());

    // Bookmarks tab.
    bookmarkTab = new QWidget();
    bookmarkTab->setObjectName(QStringLiteral("bookmarkTab"));
    verticalLayout_2 = box<QVBoxLayout>(bookmarkTab, "verticalLayout_2", -1, {4, 4, 4, 4});
    addBookmarkButton = new QPushButton(bookmarkTab);
    addBookmarkButton->setObjectName(QStringLiteral("addBookmarkButton"));
    verticalLayout_2->addWidget(addBookmarkButton);
    bookmarkTable = new QTableWidget(bookmarkTab);
    bookmarkTable->setColumnCount(2);
    bookmarkTable->setHorizontalHeaderItem(0, new QTableWidgetItem());
    bookmarkTable->setHorizontalHeaderItem(1, new QTableWidgetItem());
    bookmarkTable->setObjectName(QStringLiteral("bookmarkTable"));
    bookmarkTable->setAlternatingRowColors(true);
    bookmarkTable->setSelectionMode(QAbstractItemView::SingleSelection);
    bookmarkTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    bookmarkTable->setSortingEnabled(true);
    bookmarkTable->horizontalHeader()->setStretchLastSection(true);
    verticalLayout_2->addWidget(bookmarkTable);
    removeBookmarkButton = new QPushButton(bookmarkTab);
    removeBookmarkButton->setObjectName(QStringLiteral("removeBookmarkButton"));
    verticalLayout_2->addWidget(removeBookmarkButton);
    tabWidget->addTab(bookmarkTab, QString());

    // Search tab: the day search builds its content here.
    searchTab = new QWidget();
    searchTab->setObjectName(QStringLiteral("searchTab"));
    tabWidget->addTab(searchTab, QString());
    splitter->addWidget(tabWidget);
    splitter_2->addWidget(splitter);

    // The right column: graphs, then the graph tool bar.
    layoutWidget = new QWidget(splitter_2);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    verticalLayout_3 = box<QVBoxLayout>(layoutWidget, "verticalLayout_3", 0, {0, 0, 0, 0});

    graphMainArea = new QWidget(layoutWidget);
    graphMainArea->setObjectName(QStringLiteral("graphMainArea"));
    graphMainArea->setSizePolicy(sizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding, 1, 0));
    horizontalLayout_2 = box<QHBoxLayout>(graphMainArea, "horizontalLayout_2", 0, {0, 0, 0, 0});
    graphFrame = panel(graphMainArea, "graphFrame", QFrame::Raised);
    horizontalLayout_2->addWidget(graphFrame);
    verticalLayout_3->addWidget(graphMainArea);

    frame = panel(layoutWidget, "frame", QFrame::Sunken);
    horizontalLayout = box<QHBoxLayout>(frame, "horizontalLayout", 2, {2, 0, 2, 0});
    eventsCombo = new QComboBox(frame);
    eventsCombo->setObjectName(QStringLiteral("eventsCombo"));
    eventsCombo->setMaxVisibleItems(12);
    horizontalLayout->addWidget(eventsCombo);
    sessionBarLayout = new QHBoxLayout();
    sessionBarLayout->setObjectName(QStringLiteral("sessionBarLayout"));
    sessionBarLayout->setSizeConstraint(QLayout::SetMaximumSize);
    horizontalLayout->addLayout(sessionBarLayout);
    graphHelp = new QPushButton(frame);
    graphHelp->setObjectName(QStringLiteral("graphHelp"));
    graphHelp->setIcon(QIcon(QStringLiteral(":/icons/question_mark.png")));
    horizontalLayout->addWidget(graphHelp);
    layout = new QPushButton(frame);
    layout->setObjectName(QStringLiteral("layout"));
    layout->setIcon(QIcon(QStringLiteral(":/icons/cog.png")));
    horizontalLayout->addWidget(layout);
    graphCombo = new QComboBox(frame);
    graphCombo->setObjectName(QStringLiteral("graphCombo"));
    graphCombo->setSizePolicy(sizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    graphCombo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    graphCombo->setIconSize(QSize(20, 20));
    graphCombo->setFrame(false);
    horizontalLayout->addWidget(graphCombo);
    verticalLayout_3->addWidget(frame);
    splitter_2->addWidget(layoutWidget);

    verticalLayout_6->addWidget(splitter_2);

    retranslateUi(page);
    tabWidget->setCurrentIndex(1);

    // Last, so that no slot sees the values set above.
    QMetaObject::connectSlotsByName(page);
}

void Daily::retranslateUi(QWidget *page)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("Daily", text); };

    page->setWindowTitle(QStringLiteral("Form"));
    prevDayButton->setToolTip(tr("Go to the previous day"));
    calButton->setToolTip(tr("Show or hide the calendar"));
    nextDayButton->setToolTip(tr("Go to the next day"));
    todayButton->setToolTip(tr("Go to the most recent day with data records"));
    label_7->setText(tr("View Size"));
    tabWidget->setTabText(tabWidget->indexOf(events), tr("Events"));
    label_5->setText(tr("Journal"));
    JournalNotesItalic->setText(tr(" i "));
    JournalNotesBold->setText(tr("B"));
    JournalNotesUnderline->setText(tr("u"));
    JournalNotesColour->setText(tr("Color"));
    JournalNotesFontsize->setItemText(0, tr("Small"));
    JournalNotesFontsize->setItemText(1, tr("Medium"));
    JournalNotesFontsize->setItemText(2, tr("Big"));
    JournalNotesFontsize->setCurrentText(tr("Small"));
    const QString feelingsTip = tr("Feelings have a range 1-10 or 1-100. clicking on the range change the range.");
    label_1->setToolTip(feelingsTip);
    label_1->setText(tr("Feelings"));
    poor->setText(tr("Poor"));
    ZombieSpinBox->setToolTip(
        tr("Feelings have a range 1-10 or 1-100. A dash \"-\" indicates no value has been selected"));
    ZombieSpinBox->setSpecialValueText(tr("-"));
    Units10_100->setToolTip(tr("Click to toggle Feelings range between 0..10 and 0..100"));
    Units10_100->setText(tr("0..10"));
    awesome->setText(tr("Awesome"));
    ZombieSlider->setToolTip(feelingsTip);
    const QString weightTip = tr("If height is greater than zero in Preferences Dialog, setting weight here will "
                                 "show Body Mass Index (BMI) value");
    WeightLabel->setToolTip(weightTip);
    WeightLabel->setText(tr("Weight"));
    weightSpinBox->setToolTip(weightTip);
    BMIlabel->setText(tr("B.M.I."));
    tabWidget->setTabText(tabWidget->indexOf(notes), tr("Notes"));
    addBookmarkButton->setText(tr("Add Bookmark"));
    bookmarkTable->horizontalHeaderItem(0)->setText(tr("Starts"));
    bookmarkTable->horizontalHeaderItem(1)->setText(tr("Notes"));
    removeBookmarkButton->setText(tr("Remove Bookmark"));
    tabWidget->setTabText(tabWidget->indexOf(bookmarkTab), tr("Bookmarks"));
    tabWidget->setTabText(tabWidget->indexOf(searchTab), tr("Search"));
    graphHelp->setToolTip(tr("Graphing Help"));
    graphHelp->setText(tr("Hint"));
    layout->setToolTip(tr("Save and Restore Graph Layout Settings"));
    layout->setText(tr("Layout"));
    graphCombo->setToolTip(tr("Show/hide available graphs."));
}

} // namespace Ui

namespace {

// Both orders end alike, from the sleep stages on.
const QStringList kGraphOrderTail = {
    QStringLiteral("SleepStage"),     QStringLiteral("Inclination"),   QStringLiteral("Orientation"),
    QStringLiteral("Motion"),         QStringLiteral("TestChan1"),     QStringLiteral("Pulse"),
    QStringLiteral("SPO2"),           QStringLiteral("Perf. Index"),   QStringLiteral("Plethy"),
    QStringLiteral("AWRespRate"),     QStringLiteral("AWHRV"),         QStringLiteral("AHI"),
    QStringLiteral("TimeAtPressure"), QStringLiteral("ObstructLevel"), QStringLiteral("PressureMeasured"),
    QStringLiteral("rRMV"),           QStringLiteral("rMVFluctuation"), QStringLiteral("WM_rRMV"),
    QStringLiteral("FlowFull"),       QStringLiteral("SteadyBreathing"),
};

} // namespace

const QStringList standardGraphOrder = QStringList{
    QStringLiteral("SF"),          QStringLiteral("FlowRate"),          QStringLiteral("Pressure"),
    QStringLiteral("PressureWave"), QStringLiteral("Leak"),             QStringLiteral("FLG"),
    QStringLiteral("Snore"),       QStringLiteral("IERatio"),           QStringLiteral("FlowAbnormality"),
    QStringLiteral("TidalVolume"), QStringLiteral("MaskPressure"),      QStringLiteral("RespRate"),
    QStringLiteral("MinuteVent"),  QStringLiteral("RMVENT_AlvMinVent"), QStringLiteral("RMVENT_SpontCyc"),
    QStringLiteral("RMVENT_SpontTrig"), QStringLiteral("PTB"),          QStringLiteral("RespEvent"),
    QStringLiteral("Ti"),          QStringLiteral("Te"),                QStringLiteral("I/E"),
} + kGraphOrderTail;

const QStringList advancedGraphOrder = QStringList{
    QStringLiteral("SF"),          QStringLiteral("FlowRate"),          QStringLiteral("PressureWave"),
    QStringLiteral("MaskPressure"), QStringLiteral("TidalVolume"),      QStringLiteral("MinuteVent"),
    QStringLiteral("RMVENT_AlvMinVent"), QStringLiteral("RMVENT_SpontCyc"), QStringLiteral("RMVENT_SpontTrig"),
    QStringLiteral("Ti"),          QStringLiteral("Te"),                QStringLiteral("I/E"),
    QStringLiteral("FLG"),         QStringLiteral("FlowAbnormality"),   QStringLiteral("Pressure"),
    QStringLiteral("Leak"),        QStringLiteral("Snore"),             QStringLiteral("IERatio"),
    QStringLiteral("RespRate"),    QStringLiteral("PTB"),               QStringLiteral("RespEvent"),
} + kGraphOrderTail;

// "ASV (Fixed EPAP)", "ASV (Variable EPAP)" and "AVAPS".
const QList<int> advancedGraphOrderModes = {6, 7, 8};

const QList<int> journalNotesFontSizes = {10, 15, 20};

const QRegularExpression blankTextPattern(QStringLiteral("^\\s*$"));

std::array<QString, 12> sidePanelHtmlParts;
