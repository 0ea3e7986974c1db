#include "dialogs/oximeterImportForm.h"

#include <QAbstractItemView>
#include <QStyleOptionMenuItem>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The width a combo box's open list needs for its longest entry drawn as a menu entry.
int menuListWidth(QComboBox *combo)
{
    const QFontMetrics metrics(combo->font());
    QStyleOptionMenuItem option;
    option.initFrom(combo);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.maxIconWidth = combo->iconSize().width() + 4;
    option.font = combo->font();
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        option.text = combo->itemText(i);
        const QSize text(metrics.horizontalAdvance(option.text), metrics.height());
        widest = std::max(widest, combo->style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, combo).width());
    }
    return widest + 2 * combo->view()->frameWidth();
}

QString tr(const char *text)
{
    return QCoreApplication::translate("OximeterImport", text);
}

template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The resource icon, or the style's stand-in where the resource is missing.
QIcon iconOr(QWidget *widget, const char *path, QStyle::StandardPixmap fallback)
{
    const QString name = QLatin1String(path);
    return QFile::exists(name) ? QIcon(name) : widget->style()->standardIcon(fallback);
}

QSpacerItem *hSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem *vSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

void setPointSize(QWidget *widget, int size, bool bold = false, bool italic = false)
{
    QFont font = widget->font();
    font.setPointSize(size);
    font.setBold(bold);
    font.setItalic(italic);
    widget->setFont(font);
}

QLabel *centredLabel(QWidget *parent, const char *name, int pointSize)
{
    auto *label = named(new QLabel(parent), name);
    if (pointSize > 0)
        setPointSize(label, pointSize);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPushButton *importButton(QWidget *parent, const char *name, const char *icon)
{
    auto *button = named(new QPushButton(parent), name);
    button->setIcon(iconOr(button, icon, QStyle::SP_DialogSaveButton));
    button->setIconSize(QSize(64, 64));
    return button;
}

QLCDNumber *lcd(QWidget *parent, const char *name, QSize minimum, int digits, const char *colour,
                const char *disabledColour)
{
    auto *number = named(new QLCDNumber(parent), name);
    number->setMinimumSize(minimum);
    number->setDigitCount(digits);
    number->setSegmentStyle(QLCDNumber::Flat);
    QPalette palette = number->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(QLatin1String(colour)));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(QLatin1String(colour)));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(QLatin1String(disabledColour)));
    number->setPalette(palette);
    return number;
}

// A bold caption over an LCD number.
QVBoxLayout *lcdColumn(QWidget *parent, QLabel *&caption, const char *captionName, QLCDNumber *number)
{
    auto *column = new QVBoxLayout();
    caption = named(new QLabel(parent), captionName);
    setPointSize(caption, caption->font().pointSize(), true);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(caption);
    column->addWidget(number);
    return column;
}

} // namespace

void OximeterImportForm::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("OximeterImport"));
    dialog->resize(1370, 748);

    auto *verticalLayout_5 = named(new QVBoxLayout(dialog), "verticalLayout_5");
    verticalLayout_5->setContentsMargins(12, 12, 12, 12);

    auto *horizontalLayout = named(new QHBoxLayout(), "horizontalLayout");
    horizontalLayout->addItem(hSpacer());
    label_2 = centredLabel(dialog, "label_2", 24);
    horizontalLayout->addWidget(label_2);
    horizontalLayout->addItem(hSpacer());
    verticalLayout_5->addLayout(horizontalLayout);

    auto *horizontalLayout_3 = named(new QHBoxLayout(), "horizontalLayout_3");
    frame = named(new QFrame(dialog), "frame");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setStyleSheet(QStringLiteral("QFrame#frame { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                        "stop:0 white, stop:1 #789abc); border: 1px solid grey; "
                                        "border-radius: 15px; }"));
    auto *verticalLayout_4 = named(new QVBoxLayout(frame), "verticalLayout_4");
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    verticalLayout_4->addItem(vSpacer());
    label_5 = named(new QLabel(frame), "label_5");
    label_5->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    label_5->setPixmap(QPixmap(QStringLiteral(":/icons/oximeter.png")));
    label_5->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    verticalLayout_4->addWidget(label_5);
    verticalLayout_4->addItem(vSpacer());
    horizontalLayout_3->addWidget(frame);

    stackedWidget = named(new QStackedWidget(dialog), "stackedWidget");
    horizontalLayout_3->addWidget(stackedWidget, 1);
    verticalLayout_5->addLayout(horizontalLayout_3, 1);

    // 0: welcome
    welcomePage = named(new QWidget(), "welcomePage");
    auto *verticalLayout = named(new QVBoxLayout(welcomePage), "verticalLayout");
    verticalLayout->setContentsMargins(4, 4, 4, 4);
    auto *frame_4 = named(new QFrame(welcomePage), "frame_4");
    frame_4->setStyleSheet(
        QStringLiteral("QFrame#frame_4 { background: white; border: 1px solid grey; border-radius: 15px; }"));
    auto *frame4Layout = new QVBoxLayout(frame_4);
    textBrowser = named(new QTextBrowser(frame_4), "textBrowser");
    textBrowser->setFrameShape(QFrame::NoFrame);
    textBrowser->setStyleSheet(QStringLiteral("border: 0px;"));
    textBrowser->setOpenLinks(false);
    textBrowser->setOpenExternalLinks(true);
    frame4Layout->addWidget(textBrowser);
    verticalLayout->addWidget(frame_4, 1);
    auto *horizontalLayout_2 = named(new QHBoxLayout(), "horizontalLayout_2");
    horizontalLayout_2->addItem(hSpacer());
    skipWelcomeCheckbox = named(new QCheckBox(welcomePage), "skipWelcomeCheckbox");
    horizontalLayout_2->addWidget(skipWelcomeCheckbox);
    verticalLayout->addLayout(horizontalLayout_2);
    stackedWidget->addWidget(welcomePage);

    // 1: import selection
    importSelectionPage = named(new QWidget(), "importSelectionPage");
    importSelectionPage->setStyleSheet(QStringLiteral(
        "QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 white, stop:1 #eeeeee); "
        "border: 1px solid grey; border-radius: 10px; }"
        "QPushButton:hover { background: white; border: 2px solid #56789a; }"
        "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 white, stop:1 #cccccc); "
        "border: 2px solid #56789a; }"));
    auto *verticalLayout_6 = named(new QVBoxLayout(importSelectionPage), "verticalLayout_6");
    verticalLayout_6->setContentsMargins(12, 4, 12, 4);
    label_3 = named(new QLabel(importSelectionPage), "label_3");
    setPointSize(label_3, 14);
    label_3->setWordWrap(true);
    label_3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    verticalLayout_6->addWidget(label_3);
    label = centredLabel(importSelectionPage, "label", 18);
    verticalLayout_6->addWidget(label);
    auto *horizontalLayout_4 = named(new QHBoxLayout(), "horizontalLayout_4");
    horizontalLayout_4->addItem(hSpacer());
    label_13 = named(new QLabel(importSelectionPage), "label_13");
    setPointSize(label_13, 12, true);
    horizontalLayout_4->addWidget(label_13);
    oximeterType = named(new QComboBox(importSelectionPage), "oximeterType");
    setPointSize(oximeterType, 12);
    oximeterType->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    oximeterType->addItems({QStringLiteral("CMS50D+/E/F, Pulox PO-200/300"),
                            QStringLiteral("CMS50Fv3.7+/H/I, CMS50D+v4.6, Pulox PO-400/500"),
                            QStringLiteral("ChoiceMMed MD300W1")});
    // The open list draws its names as menu entries, with room for a mark beside each, and is
    // only as wide as the box: without more room the longest name was cut.
    oximeterType->view()->setMinimumWidth(menuListWidth(oximeterType));
    horizontalLayout_4->addWidget(oximeterType);
    horizontalLayout_4->addItem(hSpacer());
    verticalLayout_6->addLayout(horizontalLayout_4);
    oldCMS50specific = centredLabel(importSelectionPage, "oldCMS50specific", 0);
    setPointSize(oldCMS50specific, 11, true, true);
    verticalLayout_6->addWidget(oldCMS50specific);
    newCMS50settingsPanel = named(new QGroupBox(importSelectionPage), "newCMS50settingsPanel");
    auto *horizontalLayout_6 = named(new QHBoxLayout(newCMS50settingsPanel), "horizontalLayout_6");
    horizontalLayout_6->setContentsMargins(4, 4, 4, 4);
    cms50SyncTime = named(new QCheckBox(newCMS50settingsPanel), "cms50SyncTime");
    cms50CheckName = named(new QCheckBox(newCMS50settingsPanel), "cms50CheckName");
    cms50DeviceName = named(new QLineEdit(newCMS50settingsPanel), "cms50DeviceName");
    cms50DeviceName->setInputMask(QStringLiteral("nnnnnnn"));
    cms50DeviceName->setMaximumWidth(100);
    cms50DeviceName->setCursorPosition(7);
    cms50DeviceName->setClearButtonEnabled(false);
    cms50EraseAfterwards = named(new QCheckBox(newCMS50settingsPanel), "cms50EraseAfterwards");
    horizontalLayout_6->addWidget(cms50SyncTime);
    horizontalLayout_6->addWidget(cms50CheckName);
    horizontalLayout_6->addWidget(cms50DeviceName);
    horizontalLayout_6->addItem(hSpacer());
    horizontalLayout_6->addWidget(cms50EraseAfterwards);
    verticalLayout_6->addWidget(newCMS50settingsPanel);
    directImportButton = importButton(importSelectionPage, "directImportButton", ":/icons/oximeter.png");
    liveImportButton = importButton(importSelectionPage, "liveImportButton", ":/icons/cms50f.png");
    fileImportButton = importButton(importSelectionPage, "fileImportButton", ":/icons/save.png");
    for (QPushButton *button : {directImportButton, liveImportButton, fileImportButton}) {
        verticalLayout_6->addItem(vSpacer());
        verticalLayout_6->addWidget(button);
    }
    verticalLayout_6->addItem(vSpacer());
    label_6 = named(new QLabel(importSelectionPage), "label_6");
    label_6->setWordWrap(true);
    label_6->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    verticalLayout_6->addWidget(label_6);
    stackedWidget->addWidget(importSelectionPage);

    // 2: direct import
    directImportPage = named(new QWidget(), "directImportPage");
    auto *verticalLayout_2 = named(new QVBoxLayout(directImportPage), "verticalLayout_2");
    connectLabel = centredLabel(directImportPage, "connectLabel", 21);
    logBox = named(new QPlainTextEdit(directImportPage), "logBox");
    directImportStatus = centredLabel(directImportPage, "directImportStatus", 15);
    progressBar = named(new QProgressBar(directImportPage), "progressBar");
    progressBar->setMaximum(0);
    progressBar->setValue(0);
    verticalLayout_2->addWidget(connectLabel);
    verticalLayout_2->addWidget(logBox);
    verticalLayout_2->addWidget(directImportStatus);
    verticalLayout_2->addWidget(progressBar);
    stackedWidget->addWidget(directImportPage);

    // 3: live recording
    liveImportPage = named(new QWidget(), "liveImportPage");
    auto *verticalLayout_7 = named(new QVBoxLayout(liveImportPage), "verticalLayout_7");
    liveConnectLabel = centredLabel(liveImportPage, "liveConnectLabel", 21);
    verticalLayout_7->addWidget(liveConnectLabel);
    liveViewFrame = named(new QFrame(liveImportPage), "liveViewFrame");
    liveViewFrame->setFrameShape(QFrame::StyledPanel);
    liveViewFrame->setFrameShadow(QFrame::Raised);
    verticalLayout_7->addWidget(liveViewFrame, 1);
    liveStatusLabel = centredLabel(liveImportPage, "liveStatusLabel", 0);
    verticalLayout_7->addWidget(liveStatusLabel);
    frame_3 = named(new QFrame(liveImportPage), "frame_3");
    frame_3->setFrameShape(QFrame::StyledPanel);
    frame_3->setFrameShadow(QFrame::Raised);
    auto *horizontalLayout_5 = named(new QHBoxLayout(frame_3), "horizontalLayout_5");
    horizontalLayout_5->setContentsMargins(6, 6, 6, 6);
    showLiveGraphs = named(new QCheckBox(frame_3), "showLiveGraphs");
    setPointSize(showLiveGraphs, showLiveGraphs->font().pointSize(), true);
    showLiveGraphs->setChecked(true);
    horizontalLayout_5->addWidget(showLiveGraphs);
    horizontalLayout_5->addItem(hSpacer());
    lcdDuration = lcd(frame_3, "lcdDuration", QSize(200, 50), 8, "#000000", "#7f7f7f");
    spo2Display = lcd(frame_3, "spo2Display", QSize(60, 50), 2, "#006aff", "#7f7f7f");
    pulseDisplay = lcd(frame_3, "pulseDisplay", QSize(80, 50), 3, "#ff0000", "#9f0055");
    horizontalLayout_5->addLayout(lcdColumn(frame_3, durationCaption, "durationCaption", lcdDuration));
    horizontalLayout_5->addLayout(lcdColumn(frame_3, spo2Caption, "spo2Caption", spo2Display));
    horizontalLayout_5->addLayout(lcdColumn(frame_3, pulseCaption, "pulseCaption", pulseDisplay));
    spo2Caption->setText(QStringLiteral("SpO<sub>2</sub> %"));
    verticalLayout_7->addWidget(frame_3);
    stackedWidget->addWidget(liveImportPage);

    // 4: session choice
    chooseSessionPage = named(new QWidget(), "chooseSessionPage");
    auto *verticalLayout_3 = named(new QVBoxLayout(chooseSessionPage), "verticalLayout_3");
    liveConnectLabel_2 = centredLabel(chooseSessionPage, "liveConnectLabel_2", 21);
    label_12 = centredLabel(chooseSessionPage, "label_12", 0);
    tableOxiSessions = named(new QTableWidget(0, 3, chooseSessionPage), "tableOxiSessions");
    tableOxiSessions->setAlternatingRowColors(true);
    tableOxiSessions->setSelectionMode(QAbstractItemView::SingleSelection);
    tableOxiSessions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableOxiSessions->horizontalHeader()->setStretchLastSection(true);
    verticalLayout_3->addWidget(liveConnectLabel_2);
    verticalLayout_3->addWidget(label_12);
    verticalLayout_3->addWidget(tableOxiSessions, 1);
    stackedWidget->addWidget(chooseSessionPage);

    // 5: start time
    syncPage = named(new QWidget(), "syncPage");
    auto *verticalLayout_10 = named(new QVBoxLayout(syncPage), "verticalLayout_10");
    cpapSyncLabel = centredLabel(syncPage, "cpapSyncLabel", 21);
    verticalLayout_10->addWidget(cpapSyncLabel);
    auto *horizontalLayout_10 = named(new QHBoxLayout(), "horizontalLayout_10");
    groupBox_2 = named(new QGroupBox(syncPage), "groupBox_2");
    groupBox_2->setMinimumHeight(200);
    auto *calendarLayout = new QVBoxLayout(groupBox_2);
    calendarLayout->setContentsMargins(0, 2, 0, 0);
    calendarWidget = named(new QCalendarWidget(groupBox_2), "calendarWidget");
    calendarLayout->addWidget(calendarWidget);
    groupBox_3 = named(new QGroupBox(syncPage), "groupBox_3");
    groupBox_3->setMinimumHeight(200);
    auto *gridLayout = named(new QGridLayout(groupBox_3), "gridLayout");
    label_9 = named(new QLabel(groupBox_3), "label_9");
    label_9->setWordWrap(true);
    radioSyncCPAP = named(new QRadioButton(groupBox_3), "radioSyncCPAP");
    labelSyncCPAP = named(new QLabel(groupBox_3), "labelSyncCPAP");
    labelSyncCPAP->setWordWrap(true);
    radioSyncOximeter = named(new QRadioButton(groupBox_3), "radioSyncOximeter");
    labelSyncOximeter = named(new QLabel(groupBox_3), "labelSyncOximeter");
    labelSyncOximeter->setWordWrap(true);
    label_11 = named(new QLabel(groupBox_3), "label_11");
    label_11->setWordWrap(true);
    gridLayout->addWidget(label_9, 0, 0, 1, 2);
    gridLayout->addWidget(radioSyncCPAP, 1, 0);
    gridLayout->addWidget(labelSyncCPAP, 1, 1);
    gridLayout->addWidget(radioSyncOximeter, 2, 0);
    gridLayout->addWidget(labelSyncOximeter, 2, 1);
    gridLayout->addWidget(label_11, 3, 0, 1, 2);
    gridLayout->setColumnStretch(1, 1);
    horizontalLayout_10->addWidget(groupBox_2);
    horizontalLayout_10->addWidget(groupBox_3);
    verticalLayout_10->addLayout(horizontalLayout_10);
    syncCPAPGroup = named(new QGroupBox(syncPage), "syncCPAPGroup");
    auto *verticalLayout_11 = named(new QVBoxLayout(syncCPAPGroup), "verticalLayout_11");
    verticalLayout_11->setContentsMargins(6, 6, 6, 6);
    sessbarLabel = centredLabel(syncCPAPGroup, "sessbarLabel", 0);
    verticalLayout_11->addWidget(sessbarLabel);
    auto *horizontalLayout_11 = named(new QHBoxLayout(), "horizontalLayout_11");
    horizontalLayout_11->setSpacing(0);
    sessionBackButton = named(new QToolButton(syncCPAPGroup), "sessionBackButton");
    sessionBackButton->setIcon(iconOr(sessionBackButton, ":/icons/back.png", QStyle::SP_ArrowBack));
    sessBarFrame = named(new QFrame(syncCPAPGroup), "sessBarFrame");
    sessBarFrame->setFrameShape(QFrame::StyledPanel);
    sessBarFrame->setFrameShadow(QFrame::Raised);
    sessBarFrame->setFixedHeight(40);
    sessionForwardButton = named(new QToolButton(syncCPAPGroup), "sessionForwardButton");
    sessionForwardButton->setIcon(iconOr(sessionForwardButton, ":/icons/forward.png", QStyle::SP_ArrowForward));
    horizontalLayout_11->addWidget(sessionBackButton);
    horizontalLayout_11->addWidget(sessBarFrame, 1);
    horizontalLayout_11->addWidget(sessionForwardButton);
    verticalLayout_11->addLayout(horizontalLayout_11);
    verticalLayout_10->addWidget(syncCPAPGroup);
    auto *horizontalLayout_9 = named(new QHBoxLayout(), "horizontalLayout_9");
    label_10 = named(new QLabel(syncPage), "label_10");
    dateTimeEdit = named(new QDateTimeEdit(syncPage), "dateTimeEdit");
    setPointSize(dateTimeEdit, 40);
    horizontalLayout_9->addWidget(label_10);
    horizontalLayout_9->addWidget(dateTimeEdit);
    horizontalLayout_9->addItem(hSpacer());
    verticalLayout_10->addLayout(horizontalLayout_9);
    verticalLayout_10->addItem(vSpacer());
    stackedWidget->addWidget(syncPage);

    // The buttons
    frame_2 = named(new QFrame(dialog), "frame_2");
    frame_2->setFrameShape(QFrame::NoFrame);
    auto *buttonLayout = named(new QHBoxLayout(frame_2), "buttonLayout");
    buttonLayout->addItem(hSpacer());
    informationButton = named(new QPushButton(frame_2), "informationButton");
    cancelButton = named(new QPushButton(frame_2), "cancelButton");
    retryButton = named(new QPushButton(frame_2), "retryButton");
    chooseSessionButton = named(new QPushButton(frame_2), "chooseSessionButton");
    stopButton = named(new QPushButton(frame_2), "stopButton");
    syncButton = named(new QPushButton(frame_2), "syncButton");
    saveButton = named(new QPushButton(frame_2), "saveButton");
    nextButton = named(new QPushButton(frame_2), "nextButton");
    for (QPushButton *button : {informationButton, cancelButton, retryButton, chooseSessionButton, stopButton,
                                syncButton, saveButton, nextButton}) {
        button->setMinimumWidth(160);
        button->setAutoDefault(false);
        buttonLayout->addWidget(button);
    }
    verticalLayout_5->addWidget(frame_2);

    retranslateUi(dialog);
    stackedWidget->setCurrentIndex(1);
    QMetaObject::connectSlotsByName(dialog);
}

void OximeterImportForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(tr("Dialog"));
    label_2->setText(tr("Oximeter Import Wizard"));
    label_5->setText(QString());
    skipWelcomeCheckbox->setText(tr("Skip this page next time."));
    label_3->setText(tr("<html><head/><body><p><span style=\" font-weight:600; font-style:italic;\">Please note: "
                        "</span><span style=\" font-style:italic;\">First select your correct oximeter type from "
                        "the pull-down menu below.</span></p></body></html>"));
    label->setText(tr("Where would you like to import from?"));
    label_13->setText(tr("FIRST Select your Oximeter from these groups:"));
    oldCMS50specific->setText(tr("CMS50E/F users, when importing directly, please don't select upload on your "
                                 "device until Quilm prompts you to."));
    newCMS50settingsPanel->setTitle(QString());
    cms50SyncTime->setText(tr("Set device date/time"));
    cms50SyncTime->setToolTip(tr("<html><head/><body><p>If enabled, Quilm will automatically reset your CMS50's "
                                 "internal clock using your computers current time.</p></body></html>"));
    cms50CheckName->setText(tr("Set device identifier"));
    cms50CheckName->setToolTip(tr("<html><head/><body><p>Check to enable updating the device identifier next "
                                  "import, which is useful for those who have multiple oximeters lying "
                                  "around.</p></body></html>"));
    cms50DeviceName->setToolTip(tr("<html><head/><body><p>Here you can enter a 7 character name for this "
                                   "oximeter.</p></body></html>"));
    cms50EraseAfterwards->setText(tr("Erase session after successful upload"));
    cms50EraseAfterwards->setToolTip(
        tr("<html><head/><body><p>This option will erase the imported session from your oximeter after import "
           "has completed. </p><p>Use with caution, because if something goes wrong before Quilm saves your "
           "session, you can't get it back.</p></body></html>"));
    directImportButton->setText(tr("Import directly from a recording on a device"));
    directImportButton->setToolTip(
        tr("<html><head/><body><p>This option allows you to import (via cable) from your oximeters internal "
           "recordings.</p><p>After selecting on this option, old Contec oximeters will require you to use the "
           "device's menu to initiate the upload.</p></body></html>"));
    liveImportButton->setText(tr("Record attached to computer overnight (provides plethysmogram)"));
    liveImportButton->setToolTip(
        tr("<html><head/><body><p>If you don't mind a being attached to a running computer overnight, this "
           "option provide a useful plethysomogram graph, which gives an indication of heart rhythm, on top of "
           "the normal oximetry readings.</p></body></html>"));
    fileImportButton->setText(tr("Import from a datafile saved by another program, like SpO2Review"));
    fileImportButton->setToolTip(
        tr("<html><head/><body><p>This option allows you to import from data files created by software that "
           "came with your Pulse Oximeter, such as SpO2Review.</p></body></html>"));
    label_6->setText(
        tr("<html><head/><body><p><span style=\" font-weight:600; font-style:italic;\">Reminder for CPAP users: "
           "</span><span style=\" color:#fb0000;\">Did you remember to import your CPAP sessions first?</span>"
           "<br/>If you forget, you won't have a valid time to sync this oximetry session to.<br/>To ensure good "
           "sync between devices, always try to start both at the same time.</p></body></html>"));
    connectLabel->setText(tr("Please connect your oximeter device"));
    directImportStatus->setText(
        tr("If you can read this, you likely have your oximeter type set wrong in preferences."));
    liveConnectLabel->setText(tr("Please connect your oximeter device, turn it on, and enter the menu"));
    liveStatusLabel->setText(tr("Press Start to commence recording"));
    showLiveGraphs->setText(tr("Show Live Graphs"));
    durationCaption->setText(tr("Duration"));
    pulseCaption->setText(tr("Pulse Rate"));
    liveConnectLabel_2->setText(tr("Multiple Sessions Detected"));
    label_12->setText(tr("Please choose which one you want to import into Quilm"));
    tableOxiSessions->setHorizontalHeaderLabels({tr("Start Time"), tr("Duration"), tr("Details")});
    cpapSyncLabel->setText(tr("Import Completed. When did the recording start?"));
    groupBox_2->setTitle(tr("Day recording (normally would have) started"));
    groupBox_3->setTitle(tr("Oximeter Starting time"));
    label_9->setText(tr("<html><head/><body><p>Quilm needs a starting time to know where to save this oximetry "
                        "session to.</p><p>Choose one of the following options:</p></body></html>"));
    radioSyncCPAP->setText(QString());
    labelSyncCPAP->setText(tr("I started this oximeter recording at (or near) the same time as a session on my "
                              "CPAP device."));
    radioSyncOximeter->setText(QString());
    labelSyncOximeter->setText(tr("I want to use the time reported by my oximeter's built in clock."));
    label_11->setText(tr("Note: Syncing to CPAP session starting time will always be more accurate."));
    syncCPAPGroup->setTitle(tr("Choose CPAP session to sync to:"));
    sessbarLabel->setText(QString());
    sessionBackButton->setText(tr("..."));
    sessionForwardButton->setText(tr("..."));
    label_10->setText(tr("You can manually adjust the time here if required:"));
    dateTimeEdit->setDisplayFormat(tr("HH:mm:ssap"));
    informationButton->setText(tr("Information Page"));
    cancelButton->setText(tr("Cancel"));
    retryButton->setText(tr("Retry"));
    chooseSessionButton->setText(tr("Choose Session"));
    stopButton->setText(tr("End Recording"));
    syncButton->setText(tr("Sync and Save"));
    saveButton->setText(tr("Save and Finish"));
    nextButton->setText(tr("Start"));
}
