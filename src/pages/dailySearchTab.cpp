#include "pages/dailySearchTab.h"

#include "DormLib/model/day.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/channelList.h"
#include "DormLib/schema/schema.h"
#include "pages/daily.h"
#include "pages/gPushButton.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString buttonStyle = QStringLiteral(
    "QPushButton { color: black; border: 1px solid black; padding: 5px ;background-color:white; }"
    "QPushButton:disabled { background-color: #EEEEFF;}");
const QString colouredButtonStyle = QStringLiteral(
    "QPushButton { color: black; border: 1px solid black; padding: 5px ;background-color:%1; }");
const QString resultCellStyle = QStringLiteral(
    "QPushButton { text-align: left;color: black; border: 1px solid black; padding: 5px ;background-color:white; }");
const QString matchLabelStyle = QStringLiteral(
    "QLabel { color: black; border: 1px solid black; padding: 5px ;background-color:white; }"
    "QLabel:disabled { background-color: #EEEEFF;}");

// A widget of the page, named so that it can be found as the page's child of that name.
template <class T>
T *named(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

DailySearchTab::DailySearchTab(Daily *daily, QWidget *searchPage, QTabWidget *dailyTabs)
    : QWidget(nullptr)
    , daily(daily)
    , searchTabWidget(searchPage)
    , dailyTabWidget(dailyTabs)
    , match(matches.spare())
{
    helpInfo = helpStr();
    checkMark = QIcon(QStringLiteral(":/icons/checkmark.png"));
    emptyBox = QIcon(QStringLiteral(":/icons/empty_box.png"));
    cog = QIcon(QStringLiteral(":/icons/cog.png"));
    createUi();
    connectUi(true);
}

DailySearchTab::~DailySearchTab()
{
    if (searchTabWidget)
        connectUi(false);
}

void DailySearchTab::createUi()
{
    auto *layout = new QVBoxLayout(searchTabWidget);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addSpacing(2);

    helpButton = named<QPushButton>(searchTabWidget, "helpButton");
    helpText = named<QTextEdit>(searchTabWidget, "helpText");
    helpText->setReadOnly(true);
    helpText->setLineWrapMode(QTextEdit::NoWrap);
    helpText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    controlRow = named<QWidget>(searchTabWidget, "controlRow");
    auto *controlLayout = new QHBoxLayout(controlRow);
    controlLayout->setContentsMargins(2, 2, 2, 2);
    matchButton = named<QPushButton>(controlRow, "matchButton");
    addMatchButton = named<QPushButton>(controlRow, "addMatchButton");
    clearButton = named<QPushButton>(controlRow, "clearButton");
    startButton = named<QPushButton>(controlRow, "startButton");
    for (QWidget *widget : std::initializer_list<QWidget *>{matchButton, addMatchButton, clearButton, startButton})
        controlLayout->addWidget(widget);
    controlLayout->addStretch();
    controlLayout->addSpacing(2);

    commandRow = named<QWidget>(searchTabWidget, "commandRow");
    auto *commandLayout = new QHBoxLayout(commandRow);
    commandLayout->setContentsMargins(2, 2, 2, 2);
    commandLayout->setSpacing(2);
    commandButton = named<QPushButton>(commandRow, "commandButton");
    operationCombo = named<QComboBox>(commandRow, "operationCombo");
    operationButton = named<QPushButton>(commandRow, "operationButton");
    intValue = named<QSpinBox>(commandRow, "intValue");
    stringValue = named<QLineEdit>(commandRow, "stringValue");
    doubleValue = named<QDoubleSpinBox>(commandRow, "doubleValue");
    unitsLabel = named<QLabel>(commandRow, "unitsLabel");
    for (QWidget *widget : std::initializer_list<QWidget *>{operationCombo, intValue, stringValue, doubleValue, unitsLabel})
        widget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    for (QWidget *widget : std::initializer_list<QWidget *>{commandButton, operationCombo, operationButton, intValue,
                                                            stringValue, doubleValue, unitsLabel})
        commandLayout->addWidget(widget);
    commandLayout->addStretch();

    topicList = named<QListWidget>(searchTabWidget, "topicList");
    matchGroup = new QButtonGroup(this);
    matchGroup->setObjectName(QStringLiteral("matchGroup"));
    matchGroup->setExclusive(true);

    matchFrame = named<QFrame>(searchTabWidget, "matchFrame");
    auto *matchLayout = new QVBoxLayout(matchFrame);
    matchLayout->addStretch(5);
    matchLayout->setSpacing(0);
    matchLayout->setContentsMargins(0, 0, 0, 0);
    matchFrame->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    progressBar = named<QProgressBar>(searchTabWidget, "progressBar");

    summaryRow = named<QWidget>(searchTabWidget, "summaryRow");
    auto *summaryLayout = new QHBoxLayout(summaryRow);
    summaryLayout->setContentsMargins(2, 2, 2, 2);
    summaryLayout->setSpacing(2);
    summaryProgress = named<QPushButton>(summaryRow, "summaryProgress");
    summaryFound = named<QPushButton>(summaryRow, "summaryFound");
    summaryMinMax = named<QPushButton>(summaryRow, "summaryMinMax");
    for (QPushButton *button : {summaryProgress, summaryFound, summaryMinMax}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        summaryLayout->addWidget(button);
    }

    resultTable = new QTableWidget(maxResultRows + 1, 2, searchTabWidget);
    resultTable->setObjectName(QStringLiteral("resultTable"));
    resultTable->horizontalHeader()->hide();
    resultTable->horizontalHeader()->setStretchLastSection(true);
    resultTable->setShowGrid(false);
    const QFontMetrics tabMetrics(searchTabWidget->font());
    resultTable->setColumnWidth(0, tabMetrics.horizontalAdvance(QStringLiteral("WWW MMM 99 2222")) + 14);

    populateControl();

    for (QWidget *widget : std::initializer_list<QWidget *>{helpButton, helpText, controlRow, commandRow, topicList,
                                                            matchFrame, progressBar, summaryRow, resultTable})
        layout->addWidget(widget);

    for (QPushButton *button : {helpButton, matchButton, clearButton, addMatchButton, summaryProgress, summaryFound,
                                summaryMinMax})
        button->setStyleSheet(buttonStyle);
    controlRow->setStyleSheet(QStringLiteral("border: 1px solid black; padding:none;"));
    commandButton->setStyleSheet(QStringLiteral("border:none;"));
    operationButton->setStyleSheet(QStringLiteral("border:none;"));
    progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar{border: 1px solid black; text-align: center;}"
        "QProgressBar::chunk { border: none; background-color: #ccddFF; } "));
    resultTable->setStyleSheet(
        QStringLiteral("QTableView{background-color: white; selection-background-color: white; }"));

    helpText->setPlainText(helpInfo);
    helpText->setMinimumSize(QFontMetrics(helpText->font()).size(0, helpInfo));
    helpInfoVisible = true;
    on_helpButton_clicked();

    matchButton->setIcon(cog);
    setText(matchButton, tr("Match"));
    setText(clearButton, tr("Clear"));

    topicList->setMinimumHeight(int(float(topicList->count()) * topicRowHeight));
    topicList->setMinimumWidth(int(topicListWidth));
    topicList->hide();
    operationCombo->hidePopup();
    operationCombo->hide();
    operationButton->hide();
    hideValueWidgets();
    unitsLabel->clear();
    commandRow->show();
    commandButton->show();
    setResult(0, 0, QDate(), tr("DATE\nJumps to Date"));
    setState(reset);
}

void DailySearchTab::populateControl()
{
    opMap.clear();
    opMap.insert(opCodeStr(OP_LT), OP_LT);
    opMap.insert(opCodeStr(OP_GT), OP_GT);
    opMap.insert(opCodeStr(OP_LE), OP_LE);
    opMap.insert(opCodeStr(OP_GE), OP_GE);
    opMap.insert(opCodeStr(OP_EQ), OP_EQ);
    opMap.insert(opCodeStr(OP_NE), OP_NE);
    operationCombo->clear();
    for (int op : {OP_LT, OP_GT, OP_LE, OP_GE, OP_EQ, OP_NE})
        operationCombo->addItem(opCodeStr(op));

    topicList->clear();
    addTopic(tr("Journal"), ST_JOURNAL);
    addTopic(tr("Notes"), ST_NOTES);
    addTopic(tr("Notes containing"), ST_NOTES_STRING);
    addTopic(tr("Bookmarks"), ST_BOOKMARKS);
    addTopic(tr("Bookmarks containing"), ST_BOOKMARKS_STRING);
    addTopic(tr("AHI "), ST_AHI);
    addTopic(tr("Daily Duration"), ST_DAILY_USAGE);
    addTopic(tr("Session Duration"), ST_SESSION_LENGTH);
    daysSkippedItem = addTopic(tr("Days Skipped"), ST_DAYS_SKIPPED);
    addTopic(tr("Apnea Length"), ST_APNEA_LENGTH);
    if (!p_profile->cpap->clinicalMode())
        addTopic(tr("Disabled Sessions"), ST_DISABLED_SESSIONS);
    addTopic(tr("Number of Sessions"), ST_SESSIONS_QTY);

    const QDate last = p_profile->lastDay(MT_CPAP);
    if (last.isValid()) {
        if (Day *day = p_profile->GetDay(last)) {
            quint32 chans = schema::FLAG | schema::MINOR_FLAG | schema::SPAN;
            if (p_profile->general->showUnknownFlags())
                chans |= schema::ALWAYS_MINOR;
            for (ChannelID id : day->getSortedMachineChannels(chans))
                addEventTopic(int(id), schema::channel[id].fullname());
        }
    }
    addTopic(tr("All Apnea"), ST_APNEA_ALL);
    addTopic(QStringLiteral("CLEAR"), ST_CLEAR);
}

void DailySearchTab::addEventTopic(int channelId, const QString &fullName)
{
    if (eventTopicNames.contains(fullName))
        return;
    eventTopicNames.insert(fullName);
    addTopic(fullName, channelId);
}

QListWidgetItem *DailySearchTab::addTopic(const QString &text, int id)
{
    const double scale = (searchTabWidget->logicalDpiX() * 100.0 / searchTabWidget->physicalDpiX()) / 100.0;
    const QFontMetrics metrics(searchTabWidget->font());
    const float width = float((metrics.horizontalAdvance(text) + 30) * scale);
    topicListWidth = std::max(topicListWidth, width);
    topicRowHeight = float(metrics.height());

    auto *button = new QRadioButton(text, topicList);
    matchGroup->addButton(button, id);
    auto *item = new QListWidgetItem(topicList);
    item->setData(Qt::UserRole, id);
    topicList->setItemWidget(item, button);
    return item;
}

void DailySearchTab::connectUi(bool doConnect)
{
    if (doConnect) {
        connect(startButton, &QPushButton::clicked, this, &DailySearchTab::on_startButton_clicked);
        connect(matchGroup, &QButtonGroup::buttonReleased, this, &DailySearchTab::on_matchGroupButton_toggled);
        connect(clearButton, &QPushButton::clicked, this, &DailySearchTab::on_clearButton_clicked);
        connect(matchButton, &QPushButton::clicked, this, &DailySearchTab::on_matchButton_clicked);
        connect(addMatchButton, &QPushButton::clicked, this, &DailySearchTab::on_addMatchButton_clicked);
        connect(helpButton, &QPushButton::clicked, this, &DailySearchTab::on_helpButton_clicked);
        connect(commandButton, &QPushButton::clicked, this, &DailySearchTab::on_commandButton_clicked);
        connect(operationButton, &QPushButton::clicked, this, &DailySearchTab::on_operationButton_clicked);
        connect(operationCombo, &QComboBox::activated, this, &DailySearchTab::on_operationCombo_activated);
        connect(intValue, &QSpinBox::valueChanged, this, &DailySearchTab::on_intValueChanged);
        connect(doubleValue, &QDoubleSpinBox::valueChanged, this, &DailySearchTab::on_doubleValueChanged);
        connect(stringValue, &QLineEdit::textEdited, this, &DailySearchTab::on_textEdited);
    } else {
        for (QObject *sender : std::initializer_list<QObject *>{startButton, matchGroup, clearButton, matchButton,
                                                                addMatchButton, helpButton, commandButton,
                                                                operationButton, operationCombo, intValue,
                                                                doubleValue, stringValue})
            disconnect(sender, nullptr, this, nullptr);
    }
}

// --- display states -----------------------------------------------------------------------------

void DailySearchTab::setState(int n)
{
    const int previous = state;
    state = n;
    switch (n) {
    case reset:
        clearMatchLabels();
        matches.clear();
        match = matches.newMatch();
        clearMatch();
        setState(waitForMatch);
        break;
    case waitForMatch:
        setColour(matchButton, green);
        matchButton->show();
        addMatchButton->hide();
        startButton->hide();
        hideResultRows();
        progressBar->setMinimumHeight(matchButton->height());
        progressBar->hide();
        summaryRow->hide();
        topicList->hide();
        topicListShown = false;
        operationCombo->hide();
        operationButton->hide();
        hideValueWidgets();
        commandRow->show();
        commandButton->show();
        newSearch = true;
        setTopicVisibility(false);
        break;
    case matchClicked:
        setTopicVisibility(false);
        if (previous == waitForAdd) {
            matchButton->show();
            addMatchButton->hide();
        } else {
            setState(reset);
        }
        break;
    case waitForAdd:
        daysSkippedItem->setHidden(matches.count() > 1);
        break;
    case topicSet:
        matchButton->hide();
        addMatchButton->show();
        startButton->show();
        break;
    case searching:
        matchButton->hide();
        addMatchButton->hide();
        hideResultRows();
        progressBar->setMinimumHeight(matchButton->height());
        progressBar->show();
        summaryRow->show();
        break;
    case endOfSeach:
        showPassEnd(tr("End of Search"), false);
        break;
    case waitForContinue:
        newSearch = false;
        showPassEnd(tr("Continue Search"), true);
        break;
    case apneaChoice:
        startButton->hide();
        setTopicVisibility(true);
        break;
    case noDataFound:
        hideResultRows();
        showPassEnd(tr("No Matches"), false);
        break;
    default:
        break;
    }
}

void DailySearchTab::showPassEnd(const QString &startText, bool more)
{
    // With more to find Start continues the search; otherwise only Match can start another.
    startButton->setEnabled(more);
    setText(startButton, startText);
    setColour(startButton, more ? green : red);
    matchButton->setVisible(!more);
    addMatchButton->hide();
    progressBar->setMinimumHeight(matchButton->height());
}

void DailySearchTab::setTopicVisibility(bool apneaTypeChoice)
{
    for (int i = 0; i < topicList->count(); ++i) {
        QListWidgetItem *item = topicList->item(i);
        auto *button = qobject_cast<QAbstractButton *>(topicList->itemWidget(item));
        if (!button)
            continue;
        const int id = matchGroup->id(button);
        if (apneaChannels.contains(ChannelID(id))) {
            item->setHidden(false);
        } else if (id == ST_APNEA_ALL) {
            item->setHidden(!apneaTypeChoice);
        } else if (id == ST_CLEAR) {
            button->setChecked(true);
            item->setHidden(true);
        } else if (id == ST_DAYS_SKIPPED) {
            // A day without data cannot satisfy another match as well.
            item->setHidden(apneaTypeChoice || matches.count() > 1);
        } else {
            item->setHidden(apneaTypeChoice);
        }
    }
    if (!apneaTypeChoice) {
        selectedTopicButton = nullptr;
        selectedTopicId = 0;
    }
}

// --- choosing a topic, an operation and a value -------------------------------------------------

void DailySearchTab::on_matchGroupButton_toggled(QAbstractButton *button)
{
    if (!button)
        return;
    const int id = matchGroup->id(button);
    if (selectedTopicId == ST_APNEA_LENGTH) {
        apneaChannels.clear();
        if (id == ST_APNEA_ALL) {
            setApneaChannels();
        } else {
            selectedTopicButton = button;
            apneaChannels.append(ChannelID(id));
        }
        setTopic(selectedTopicButton->text(), ST_APNEA_LENGTH);
        return;
    }
    selectedTopicButton = button;
    selectedTopicId = id;
    if (id == ST_APNEA_LENGTH) {
        setApneaChannels();
        setState(apneaChoice);
    } else {
        setTopic(button->text(), id);
    }
}

void DailySearchTab::setApneaChannels()
{
    apneaChannels = ahiChannels;
    if (p_profile->cpap->userEventFlagging())
        apneaChannels << ch::UserFlag1 << ch::UserFlag2;
    apneaChannels << ch::CSR << ch::PB << ch::LeakSpan;
}

void DailySearchTab::setTopic(const QString &text, int id)
{
    clearMatch();
    commandRow->show();
    match->matchName = text;
    if (id >= ST_EVENT) {
        match->channelId = id;
        match->topic = ST_EVENT;
    } else {
        match->topic = id;
    }
    match->valueKind = notUsed;
    match->compareValue = 0;

    setText(commandButton, text);
    topicList->hide();
    topicListShown = false;
    operationCombo->hide();
    operationButton->hide();
    hideValueWidgets();
    commandRow->show();
    commandButton->show();
    match->opCode = OP_INVALID;
    match->jumpTab = TW_NONE;

    // Information header, tab to jump to, operation and kind of value of each topic.
    struct TopicSetup
    {
        int topic;
        const char *header;
        int jumpTab;
        int op;
        int kind;
    };
    static const TopicSetup setups[] = {
        {ST_DAYS_SKIPPED, "", TW_NONE, OP_NO_PARMS, notUsed},
        {ST_DISABLED_SESSIONS, QT_TR_NOOP("Number Disabled Session\nJumps to Date's Details "), TW_DETAILED,
         OP_NO_PARMS, hiddenWhole},
        {ST_JOURNAL, QT_TR_NOOP("JUmps\nJumps to Date's Notes"), TW_NOTES, OP_NO_PARMS, noDisplay},
        {ST_NOTES, QT_TR_NOOP("Note\nJumps to Date's Notes"), TW_NOTES, OP_NO_PARMS, noDisplay},
        {ST_NOTES_STRING, QT_TR_NOOP("Note\nJumps to Date's Notes"), TW_NOTES, OP_WILDCARD, displayString},
        {ST_BOOKMARKS, QT_TR_NOOP("Bookmark\nJumps to Date's Bookmark"), TW_BOOKMARKS, OP_NO_PARMS, noDisplay},
        {ST_BOOKMARKS_STRING, QT_TR_NOOP("Bookmark\nJumps to Date's Bookmark"), TW_BOOKMARKS, OP_WILDCARD,
         displayString},
        {ST_AHI, QT_TR_NOOP("AHI\nJumps to Date's Details"), TW_DETAILED, OP_GT, hundredths},
        {ST_SESSION_LENGTH, QT_TR_NOOP("Session Duration\nJumps to Date's Details"), TW_DETAILED, OP_LT, minutesToMs},
        {ST_SESSIONS_QTY, QT_TR_NOOP("Number of Sessions\nJumps to Date's Details"), TW_DETAILED, OP_GT,
         displayWhole},
        {ST_DAILY_USAGE, QT_TR_NOOP("Daily Duration\nJumps to Date's Details"), TW_DETAILED, OP_LT, hoursToMs},
        {ST_APNEA_LENGTH, QT_TR_NOOP("Set of Apnea:Length\nJumps to Date's Events"), TW_EVENTS, OP_GE,
         secondsDisplayString},
        {ST_EVENT, QT_TR_NOOP("Number of events\nJumps to Date's Events"), TW_EVENTS, OP_GT, displayWhole},
    };
    const TopicSetup *setup = std::find_if(std::begin(setups), std::end(setups),
                                           [this](const TopicSetup &each) { return each.topic == match->topic; });
    if (setup == std::end(setups)) {
        setResult(0, 1, QDate(), QString());
        setOperation(OP_INVALID, notUsed);
    } else {
        setResult(0, 1, QDate(), *setup->header ? tr(setup->header) : QString());
        match->jumpTab = setup->jumpTab;
        setOperation(setup->op, setup->kind);
    }

    // The topic's own value settings.
    switch (match->topic) {
    case ST_DISABLED_SESSIONS:
        intValue->setValue(0);
        break;
    case ST_NOTES_STRING:
    case ST_BOOKMARKS_STRING:
        stringValue->clear();
        break;
    case ST_AHI:
        setText(unitsLabel, tr(" EventsPerHour"));
        doubleValue->setValue(5.0);
        doubleValue->setSingleStep(0.1);
        break;
    case ST_SESSION_LENGTH:
        doubleValue->setValue(5.0);
        doubleValue->setSingleStep(0.1);
        break;
    case ST_SESSIONS_QTY:
        intValue->setRange(0, 999);
        intValue->setValue(2);
        setText(unitsLabel, tr(" Sessions"));
        break;
    case ST_DAILY_USAGE:
        doubleValue->setValue(p_profile->cpap->complianceHours());
        doubleValue->setSingleStep(0.1);
        break;
    case ST_APNEA_LENGTH:
        intValue->setRange(0, 9999);
        intValue->setValue(25);
        break;
    case ST_EVENT:
        intValue->setValue(0);
        setText(unitsLabel, tr(" Events"));
        break;
    default:
        break;
    }

    updateValue();
    match->opCodeStr = opCodeStr(match->opCode);
    match->units = unitsLabel->text();

    addMatchButton->setText(tr("add another match?"));
    addMatchButton->show();
    setState(topicSet);

    if (match->opCode == OP_NO_PARMS) {
        setState(startAfterTopic);
        on_startButton_clicked();
    } else {
        setColour(startButton, green);
        setColour(addMatchButton, green);
    }
}

void DailySearchTab::setOperation(int op, int kind)
{
    match->valueKind = kind;
    match->opCode = op;
    setText(operationButton, opCodeStr(op));
    operationCombo->hidePopup();
    operationCombo->hide();
    operationButton->show();
    if (op >= OP_LT && op <= OP_GE) {
        doubleValue->setDecimals(2);
        doubleValue->setRange(0, 999);
        doubleValue->setSingleStep(0.1);
        intValue->setRange(0, 999);
    }
    switch (kind) {
    case minutesToMs:
        setText(unitsLabel, tr(" Minutes"));
        unitsLabel->show();
        doubleValue->setRange(0, 9999);
        doubleValue->show();
        break;
    case hoursToMs:
        setText(unitsLabel, tr(" Hours"));
        unitsLabel->show();
        doubleValue->show();
        break;
    case hundredths:
        unitsLabel->show();
        doubleValue->show();
        break;
    case displayWhole:
        unitsLabel->show();
        intValue->show();
        break;
    case hiddenWhole:
        intValue->hide();
        break;
    case displayString:
        operationButton->show();
        stringValue->show();
        break;
    case noDisplay:
        stringValue->hide();
        break;
    case secondsDisplayString:
        setText(unitsLabel, tr(" Seconds"));
        unitsLabel->show();
        intValue->show();
        break;
    default:
        break;
    }
}

void DailySearchTab::updateValue()
{
    match->valueStr.clear();
    if (match->valueKind != notUsed) {
        setText(operationButton, opCodeStr(match->opCode));
        operationButton->show();
        // Decimal values are rounded: 5.1 typed is 5.1, not the 5.0999... a double holds.
        switch (match->valueKind) {
        case minutesToMs:
            match->compareValue = qRound(doubleValue->value() * 60000.0);
            match->valueStr = QString::number(doubleValue->value(), 'g', 6);
            break;
        case hoursToMs:
            match->compareValue = qRound(doubleValue->value() * 3600000.0);
            match->valueStr = QString::number(doubleValue->value(), 'g', 6);
            break;
        case hundredths:
            match->compareValue = qRound(doubleValue->value() * 100.0);
            match->valueStr = QString::number(doubleValue->value(), 'g', 6);
            break;
        case displayWhole:
        case hiddenWhole:
        case secondsDisplayString:
            match->compareValue = intValue->value();
            match->valueStr = QString::number(intValue->value());
            break;
        case displayString:
            match->valueStr = stringValue->text();
            break;
        default:
            break;
        }
    }
    topicList->hide();
    commandButton->show();
    setText(startButton, tr("Start Search"));
    setColour(startButton, green);
    setColour(addMatchButton, green);
    startButton->setEnabled(true);

    match->minMaxValid = false;
    match->minValue = 0;
    match->maxValue = 0;

    firstDate = p_profile->firstDay(MT_CPAP);
    lastDate = p_profile->lastDay(MT_CPAP);
    daysTotal = int(firstDate.daysTo(lastDate)) + 1;
    daysSkipped = 0;
    daysSearched = 0;
    daysFound = 0;

    progressBar->setRange(0, std::max(daysTotal, 0));
    progressBar->setTextVisible(true);
    progressBar->setMinimumHeight(int(topicRowHeight));
    progressBar->setMaximumHeight(int(topicRowHeight));
    progressBar->reset();
}

void DailySearchTab::on_intValueChanged(int)
{
    intValue->findChild<QLineEdit *>()->deselect();
    updateValue();
}

void DailySearchTab::on_doubleValueChanged(double)
{
    doubleValue->findChild<QLineEdit *>()->deselect();
    updateValue();
}

void DailySearchTab::on_textEdited(const QString &)
{
    updateValue();
}

void DailySearchTab::on_operationButton_clicked()
{
    setState(topicSet);
    if (match->opCode == OP_WILDCARD) {
        match->opCode = OP_CONTAINS;
    } else if (match->opCode == OP_CONTAINS) {
        match->opCode = OP_WILDCARD;
    } else {
        operationButton->hide();
        operationCombo->show();
        operationCombo->showPopup();
    }
    match->opCodeStr = opCodeStr(match->opCode);
    setText(operationButton, match->opCodeStr);
    updateValue();
}

void DailySearchTab::on_operationCombo_activated(int index)
{
    setState(topicSet);
    const QString text = operationCombo->itemText(index);
    match->opCode = opMap.value(text, OP_INVALID);
    match->opCodeStr = text;
    setText(operationButton, text);
    operationCombo->hidePopup();
    operationCombo->hide();
    operationButton->show();
    updateValue();
}

// --- buttons ----------------------------------------------------------------------------------

void DailySearchTab::on_matchButton_clicked()
{
    setState(matchClicked);
    showTopicList(!topicListShown);
}

void DailySearchTab::showTopicList(bool show)
{
    topicListShown = show;
    hideValueWidgets();
    operationCombo->hide();
    operationButton->hide();
    commandRow->setVisible(!show);
    commandButton->setVisible(!show);
    topicList->setVisible(show);
}

void DailySearchTab::on_commandButton_clicked()
{
    showTopicList(true);
}

void DailySearchTab::on_addMatchButton_clicked()
{
    if (match->matchName.isEmpty())
        return;
    nextMatchLabel()->setText(match->createMatchDescription());
    QCoreApplication::processEvents();
    match = matches.newMatch();
    clearMatch();
    setState(waitForAdd);
    setState(matchClicked);
    showTopicList(!topicListShown);
}

void DailySearchTab::on_clearButton_clicked()
{
    setState(reset);
}

void DailySearchTab::on_startButton_clicked()
{
    setState(searching);
    summaryProgress->hide();
    summaryFound->hide();
    summaryMinMax->hide();
    if (newSearch) {
        nextMatchLabel()->setText(match->createMatchDescription());
        commandRow->hide();
        matchFrame->show();
        find(lastDate);
        newSearch = false;
    } else {
        find(currentDate);
    }
}

void DailySearchTab::on_helpButton_clicked()
{
    helpInfoVisible = !helpInfoVisible;
    if (!helpInfoVisible) {
        resultTable->setMinimumWidth(250);
        helpText->hide();
        helpButton->setText(tr("Help"));
    } else {
        const QSize size = QFontMetrics(helpText->font()).size(0, helpInfo);
        resultTable->setMinimumSize(size.width() + 50, size.height() + 200);
        resultTable->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        helpButton->setText(tr("Click HERE to close Help"));
        helpText->show();
    }
}

void DailySearchTab::hideValueWidgets()
{
    intValue->hide();
    doubleValue->hide();
    stringValue->hide();
    unitsLabel->hide();
}

void DailySearchTab::hideResultRows()
{
    for (int row = 0; row <= maxResultRows; ++row)
        resultTable->hideRow(row);
}

void DailySearchTab::clearMatch()
{
    commandRow->hide();
    match->matchName.clear();
    match->opCodeStr.clear();
    match->valueStr.clear();
    match->units.clear();
    match->dayText.clear();
    match->description.clear();
    match->topic = ST_NONE;
    addMatchButton->setVisible(matches.count() >= 2);
    startButton->setText(tr("Start Search"));
    startButton->setEnabled(false);
    topicList->hide();
    topicListShown = false;
    hideValueWidgets();
    commandRow->show();
    setText(commandButton, QString());
    commandButton->show();
    operationCombo->hidePopup();
    operationCombo->hide();
    operationButton->hide();
    unitsLabel->clear();
}

// --- match labels and result cells -----------------------------------------------------------------

QLabel *DailySearchTab::nextMatchLabel()
{
    if (matchLabelsUsed == matchLabels.size()) {
        auto *label = new QLabel(matchFrame);
        label->setStyleSheet(matchLabelStyle);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        matchFrame->layout()->addWidget(label);
        matchLabels.append(label);
    }
    QLabel *label = matchLabels.at(matchLabelsUsed++);
    label->show();
    return label;
}

void DailySearchTab::clearMatchLabels()
{
    for (QLabel *label : std::as_const(matchLabels)) {
        label->hide();
        label->clear();
    }
    matchLabelsUsed = 0;
}

void DailySearchTab::setResult(int row, int column, QDate date, const QString &text)
{
    if (row < 0 || row > maxResultRows || (column != 0 && column != 1))
        return;
    auto *button = qobject_cast<GPushButton *>(resultTable->cellWidget(row, column));
    if (button) {
        button->setDate(date);
    } else {
        button = new GPushButton(row, column, date, this);
        button->setStyleSheet(resultCellStyle);
        resultTable->setCellWidget(row, column, button);
    }
    if (row == 0) {
        setText(button, text);
        resultTable->setRowHeight(0, QFontMetrics(button->font()).size(0, text).height() + 8);
        return;
    }
    button->setIcon(emptyBox);
    setText(button, column == 0 ? date.toString(Qt::TextDate) : text);
    if (row == 1)
        resultTable->showRow(0);
    resultTable->showRow(row);
}

void DailySearchTab::on_activated(GPushButton *button)
{
    const int row = button->row();
    if (row < 1 || row > maxResultRows)
        return;
    button->setIcon(checkMark);
    if (match->topic == ST_DAYS_SKIPPED)
        return;
    daily->LoadDate(button->date());
    if (button->column() == 1 && match->jumpTab >= 0 && match->jumpTab < dailyTabWidget->count())
        dailyTabWidget->setCurrentIndex(match->jumpTab);
}

void DailySearchTab::setText(QPushButton *button, const QString &text)
{
    const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width();
    button->setMinimumWidth(QFontMetrics(button->font()).size(0, text).width() + iconWidth + 4);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setText(text);
}

void DailySearchTab::setText(QLabel *label, const QString &text)
{
    label->setMinimumWidth(QFontMetrics(label->font()).size(0, text).width() + 20);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setText(text);
}

void DailySearchTab::setColour(QPushButton *button, const QString &colour)
{
    button->setStyleSheet(colouredButtonStyle.arg(colour));
    button->update();
}

QString DailySearchTab::opCodeStr(int opCode)
{
    switch (opCode) {
    case OP_LT:
        return QStringLiteral("< ");
    case OP_GT:
        return QStringLiteral("> ");
    case OP_NE:
        return QStringLiteral("!=");
    case OP_EQ:
    case OP_CONTAINS:
        return QStringLiteral("==");
    case OP_LE:
        return QStringLiteral("<=");
    case OP_GE:
        return QStringLiteral(">=");
    case OP_WILDCARD:
        return QStringLiteral("*?");
    default:
        return QString();
    }
}

QString DailySearchTab::helpStr() const
{
    const QString br = QStringLiteral("\n");
    const QString br2 = QStringLiteral("\n\n");
    return tr("Finds days that match specified criteria.") + br + tr("  Searches from last day to first day.")
           + br + tr("  Skips Days with no graphing data.") + br2
           + tr("First click on Match Button then select topic.") + br
           + tr("  Then click on the operation to modify it.") + br + tr("  or update the value") + br2
           + tr("Topics without operations will automatically start.") + br2
           + tr("Compare Operations: numeric or character. ") + br + tr("  Numeric  Operations: ")
           + QStringLiteral("   >  ,  >=  ,  <  ,  <=  ,  ==  ,  != ") + br + tr("  Character Operations: ")
           + QStringLiteral("   ==  ,  *? ") + br2 + tr("Summary Line") + br
           + tr("  Left:Summary - Number of Day searched") + br + tr("  Center:Number of Items Found") + br
           + tr("  Right:Minimum/Maximum for item searched") + br2 + tr("Result Table") + br
           + tr("  Column One: Date of match. Click selects date.") + br
           + tr("  Column two: Information. Click selects date.") + br + tr("    Then Jumps the appropriate tab.")
           + br2 + tr("Wildcard Pattern Matching:") + QStringLiteral(" *? ") + br
           + tr("  Wildcards use 3 characters:") + br + tr("  Asterisk") + QStringLiteral(" *  ")
           + QStringLiteral("   ") + tr("  Question Mark") + QStringLiteral(" ? ") + QStringLiteral("   ")
           + tr("  Backslash.") + QStringLiteral(" \\ ") + br + tr("  Asterisk matches any number of characters.")
           + br + tr("  Question Mark matches a single character.") + br
           + tr("  Backslash matches next character.") + br2;
}
