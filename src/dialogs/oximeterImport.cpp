#include "dialogs/oximeterImport.h"

#include "DormLib/common/constants.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/formatting.h"
#include "DormLib/common/graphicsEngine.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/import/profileImportContext.h"
#include "DormLib/import/serialOximeter.h"
#include "DormLib/import/storedElsewhere.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/oximetry/oximetrySession.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"
#include "dialogs/inputChoice.h"
#include "dialogs/sessionStrip.h"
#include "graphs/gGraph.h"
#include "graphs/gGraphView.h"
#include "graphs/gLineChart.h"
#include "graphs/gXAxis.h"
#include "graphs/gYAxis.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDebug>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QThread>
#include <QVBoxLayout>

namespace {

enum Page { WelcomePage, ImportPage, DirectPage, LivePage, ChoicePage, SyncPage };
enum ImportMode { NoImport = 0, LiveImport = 1, DeviceImport = 2, FileImport = 3 };

const char *const kLoaderNames[] = {"CMS50F37", "CMS50", "MD300W1"};

const QString kLastOximetryPath = QStringLiteral("LastOximetryPath");

// The start of a listed recording, on its row's first cell.
constexpr int kStartRole = Qt::UserRole;

// The live graph shows the last 20 s of the plethysmogram.
constexpr qint64 kLiveSpanMs = 20000;

const char *const kStyleSheet =
    "QDialog, QStackedWidget, QStackedWidget > QWidget, QFrame#liveViewFrame, QFrame#frame_3, QGroupBox "
    "{ background-color: #f0f0f0; color: black; }"
    "QGroupBox { border: 1px solid #c0c0c0; border-radius: 4px; margin-top: 14px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 8px; }"
    "QLabel, QCheckBox, QRadioButton { color: black; }"
    "QTextBrowser, QListView, QTreeView, QTableView { background-color: white; color: black; }"
    "QComboBox, QSpinBox, QTimeEdit, QDateTimeEdit, QLineEdit "
    "{ background-color: white; color: black; border: 1px solid #adadad; }"
    "QComboBox { border-radius: 2px; }"
    "QPushButton { background-color: #f0f0f0; color: black; border: 1px solid #adadad; border-radius: 3px; "
    "padding: 3px 8px; }"
    "QPushButton:hover { background-color: #e5f1fb; border: 1px solid #0078d7; }"
    "QPushButton:pressed { background-color: #cce4f7; border: 1px solid #0078d7; }"
    "QPushButton:disabled { color: #a0a0a0; border: 1px solid #d0d0d0; }"
    "QCalendarWidget QToolButton { color: black; }"
    "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: #e0e0e0; }"
    "QCalendarWidget QAbstractItemView:enabled { background-color: white; color: black; "
    "selection-background-color: #3a7fc2; selection-color: white; }"
    "QCalendarWidget QAbstractItemView:disabled { color: #808080; }";

QString welcomeText()
{
    const QString p = QStringLiteral("<p style=\"margin-top:12px; margin-bottom:12px;\">");
    const QString e = QStringLiteral("</p>");
    return QStringLiteral("<html><body style=\"font-family:'.Lucida Grande UI'; font-size:13pt;\">")
        + QStringLiteral("<p style=\"margin-top:12px; margin-bottom:12px; font-size:18pt;\">")
        + OximeterImport::tr("Welcome to the Oximeter Import Wizard") + e + p
        + OximeterImport::tr("Pulse Oximeters are medical devices used to measure blood oxygen saturation. During "
                             "extended Apnea events and abnormal breathing patterns, blood oxygen saturation levels "
                             "can drop significantly, and can indicate issues that need medical attention.")
        + e + p
        + OximeterImport::tr("Quilm allows you to track Oximetry data alongside CPAP session data, which can give "
                             "valuable insight into the effectiveness of CPAP treatment. It will also work "
                             "standalone with your Pulse Oximeter, allowing you to store, track and review your "
                             "recorded data.")
        + e + p
        + OximeterImport::tr("Quilm is currently compatible with Contec CMS50D+, CMS50E, CMS50F and CMS50I serial "
                             "oximeters.")
        + QStringLiteral("<br/>")
        + OximeterImport::tr("(Note: Direct importing from bluetooth models is <span style=\" font-weight:600;\">"
                             "probably not</span> possible yet)")
        + e + p
        + OximeterImport::tr("You may wish to note, other companies, such as Pulox, simply rebadge Contec CMS50's "
                             "under new names, such as the Pulox PO-200, PO-300, PO-400. These should also work.")
        + e + p + OximeterImport::tr("It also can read from ChoiceMMed MD300W1 oximeter .dat files.") + e + p
        + QStringLiteral("<span style=\" font-weight:600;\">") + OximeterImport::tr("Please remember:")
        + QStringLiteral("</span> <span style=\" font-weight:600; font-style:italic;\">")
        + OximeterImport::tr("If you are trying to sync oximetry and CPAP data, please make sure you imported your "
                             "CPAP sessions first before proceeding!")
        + QStringLiteral("</span>") + e + p + QStringLiteral("<span style=\" font-weight:600;\">")
        + OximeterImport::tr("Important Notes:") + QStringLiteral("</span> ")
        + OximeterImport::tr("For Quilm to be able to locate and read directly from your Oximeter device, you need "
                             "to ensure the correct device drivers (eg. USB to Serial UART) have been installed on "
                             "your computer. For more information about this, %1click here%2.")
              .arg(QStringLiteral("<a href=\"https://www.silabs.com/developers/usb-to-uart-bridge-vcp-drivers\">"
                                  "<span style=\" text-decoration: underline; color:#0000ff;\">"),
                   QStringLiteral("</span></a>"))
        + e + p
        + OximeterImport::tr("Contec CMS50D+ devices do not have an internal clock, and do not record a starting "
                             "time. If you do not have a CPAP session to link a recording to, you will have to "
                             "enter the start time manually after the import process is completed.")
        + e + p
        + OximeterImport::tr("Even for devices with an internal clock, it is still recommended to get into the "
                             "habit of starting oximeter records at the same time as CPAP sessions, because CPAP "
                             "internal clocks tend to drift over time, and not all can be reset easily.")
        + e + QStringLiteral("</body></html>");
}

} // namespace

OximeterImport::OximeterImport(Profile *profile, QWidget *parent, OximeterImportHooks hooks)
    : QDialog(parent), m_profile(profile), m_hooks(std::move(hooks))
{
    ui.setupUi(this);
    // The form's size runs past smaller screens; the window frame's title bar counts too.
    if (const QScreen *shown = screen()) {
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const QSize room = shown->availableGeometry().size() - QSize(0, titleBar);
        resize(size().boundedTo(room));
    }
    setWindowTitle(tr("Oximeter Import Wizard"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(QLatin1String(kStyleSheet));

    ui.stackedWidget->setCurrentIndex(WelcomePage);
    for (QPushButton *button : {ui.retryButton, ui.stopButton, ui.saveButton, ui.syncButton, ui.chooseSessionButton})
        button->setVisible(false);

    // The live view comes with the first recording (createLiveView).
    auto *liveLayout = new QVBoxLayout(ui.liveViewFrame);
    liveLayout->setContentsMargins(0, 0, 0, 0);

    QCalendarWidget *calendar = ui.calendarWidget;
    calendar->setFirstDayOfWeek(Qt::Sunday);
    QTextCharFormat weekend = calendar->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(QBrush(Qt::black, Qt::SolidPattern));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFirstDayOfWeek(firstDayOfWeekFromLocale());

    ui.dateTimeEdit->setMinimumHeight(ui.dateTimeEdit->height() + 10);
    ui.syncCPAPGroup->setVisible(false);

    auto *barLayout = new QVBoxLayout(ui.sessBarFrame);
    barLayout->setContentsMargins(0, 0, 0, 0);
    sessbar = new SessionStrip(ui.sessBarFrame);
    sessbar->setObjectName(QStringLiteral("sessbar"));
    sessbar->setMinimumHeight(40);
    sessbar->setMouseTracking(true);
    barLayout->addWidget(sessbar, 1);
    connect(sessbar, &SessionStrip::sessionClicked, this, &OximeterImport::onSessionSelected);

    const bool skipWelcome = m_profile->oxi->skipOxiIntroScreen();
    ui.skipWelcomeCheckbox->setChecked(skipWelcome);
    ui.stackedWidget->setCurrentIndex(skipWelcome ? ImportPage : WelcomePage);
    ui.nextButton->setVisible(!skipWelcome);
    ui.informationButton->setVisible(skipWelcome);

    ui.textBrowser->setHtml(welcomeText());
    ui.textBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui.textBrowser->setOpenExternalLinks(true);

    ui.cms50DeviceName->setText(m_profile->oxi->defaultOxiDevice());
    const int type = m_profile->oxi->oximeterType();
    ui.oximeterType->setCurrentIndex(type);
    on_oximeterType_currentIndexChanged(ui.oximeterType->currentIndex());
    ui.cms50DeviceName->setEnabled(false);
    ui.cms50SyncTime->setChecked(m_profile->oxi->syncOximeterClock());

    m_liveTimer.setParent(this);
}

OximeterImport::~OximeterImport()
{
    m_liveTimer.stop();
    showLiveDay(nullptr);
    if (dummyday && session)
        dummyday->removeSession(session);
    delete dummyday;
    delete session;
    if (sessbar)
        sessbar->disconnect(this);
}

void OximeterImport::updateStatus(const QString &text)
{
    qDebug().noquote() << "oximod - updateStatus to" << text;
    ui.logBox->appendPlainText(text);
    ui.directImportStatus->setText(text);
    ui.liveStatusLabel->setText(text);
}

void OximeterImport::on_nextButton_clicked()
{
    int next = ui.stackedWidget->currentIndex() + 1;
    if (next >= ui.stackedWidget->count())
        next = 0;
    if (next == ImportPage) {
        ui.nextButton->setVisible(false);
        ui.informationButton->setVisible(true);
    } else if (next == WelcomePage) {
        ui.nextButton->setVisible(true);
        ui.nextButton->setText(tr("Start"));
    } else {
        ui.nextButton->setVisible(true);
        ui.informationButton->setVisible(true);
    }
    ui.stackedWidget->setCurrentIndex(next);
}

void OximeterImport::on_informationButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(WelcomePage);
    ui.nextButton->setVisible(true);
    ui.informationButton->setVisible(false);
}

void OximeterImport::on_skipWelcomeCheckbox_clicked(bool checked)
{
    m_profile->oxi->setSkipOxiIntroScreen(checked);
}

void OximeterImport::on_oximeterType_currentIndexChanged(int index)
{
    ui.directImportButton->setEnabled(index < 2);
    ui.liveImportButton->setEnabled(index == 1);
    ui.fileImportButton->setEnabled(true);
    ui.oldCMS50specific->setVisible(index == 1);
    ui.newCMS50settingsPanel->setVisible(index == 0);
    m_profile->oxi->setOximeterType(index);
}

void OximeterImport::on_cms50SyncTime_clicked(bool checked)
{
    m_profile->oxi->setSyncOximeterClock(checked);
}

void OximeterImport::on_cms50CheckName_clicked(bool checked)
{
    ui.cms50DeviceName->setEnabled(checked);
    if (checked) {
        ui.cms50DeviceName->setFocus(Qt::OtherFocusReason);
        ui.cms50DeviceName->setCursorPosition(0);
    }
}

void OximeterImport::on_cms50DeviceName_textEdited(const QString &text)
{
    m_profile->oxi->setDefaultOxiDevice(text);
}

void OximeterImport::on_textBrowser_anchorClicked(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

SerialOximeter *OximeterImport::detectOximeter()
{
    qDebug() << "oximod - Attempt to detect Oximeter";
    ui.retryButton->setVisible(false);

    const int type = ui.oximeterType->currentIndex();
    QList<SerialOximeter *> candidates;
    if (type < 0 || type > 2)
        return nullptr;
    if (auto *loader = qobject_cast<SerialOximeter *>(findLoader(QLatin1String(kLoaderNames[type]))))
        candidates.append(loader);

    updateStatus(tr("Scanning for compatible oximeters"));
    ui.progressBar->setMaximum(m_detectTimeoutMs);
    QElapsedTimer elapsed;
    elapsed.start();
    oximodule = nullptr;
    while (!oximodule) {
        for (SerialOximeter *candidate : candidates) {
            if (candidate->openPort()) {
                oximodule = candidate;
                break;
            }
        }
        if (oximodule)
            break;
        QThread::msleep(100);
        ui.progressBar->setValue(int(std::min<qint64>(elapsed.elapsed(), m_detectTimeoutMs)));
        QCoreApplication::processEvents();
        if (!isVisible()) {
            oximodule = nullptr;
            return nullptr;
        }
        if (elapsed.elapsed() >= m_detectTimeoutMs) {
            updateStatus(tr("Could not detect any connected oximeter devices."));
            ui.retryButton->setVisible(true);
            return nullptr;
        }
    }

    QString name = oximodule->usbDeviceString();
    if (name.isEmpty())
        name = oximodule->loaderName();
    updateStatus(tr("Connecting to %1 Oximeter").arg(name));
    return oximodule;
}

void OximeterImport::on_directImportButton_clicked()
{
    qDebug() << "oximod - Direct Import button clicked";
    ui.informationButton->setVisible(false);
    ui.stackedWidget->setCurrentIndex(DirectPage);
    oximodule = detectOximeter();
    if (!oximodule)
        return;

    if (m_profile->oxi->syncOximeterClock())
        oximodule->setDeviceClock();

    const QString model = oximodule->modelName();
    const QString user = oximodule->userName();
    const QString ident = oximodule->deviceIdent();
    qDebug().noquote() << "oximod - Device" << model << user << ident;

    if (oximodule->acceptsCommands() && ui.cms50DeviceName->text() != ident) {
        if (ui.cms50CheckName->isChecked()) {
            const QString text = tr("Renaming this oximeter from '%1' to '%2'").arg(ident, ui.cms50DeviceName->text());
            if (m_hooks.showNotification)
                m_hooks.showNotification(text, tr("Information"), 5000);
            else
                qDebug().noquote() << "oximod -" << text;
            oximodule->setDeviceID(ui.cms50DeviceName->text());
        } else {
            messageBoxInformation(this, tr("Information"),
                                  tr("Oximeter name is different.. If you only have one and are sharing it between "
                                     "profiles, set the name to the same on both profiles."),
                                  QMessageBox::Ok, QMessageBox::Ok);
        }
    }

    oximodule->resetOximeter();
    const int count = oximodule->sessionCount();
    qDebug() << "oximod - Session count:" << count;

    if (count < 2) {
        if (count == 1) {
            m_chosenRecordings.append(0);
            oximodule->startTime = oximodule->deviceDateTimes({oximodule->sessionDuration(0)}).value(0);
            qDebug() << "oximod - Session start time:" << oximodule->startTime;
        }
        doImport();
        return;
    }

    ui.stackedWidget->setCurrentIndex(ChoicePage);
    ui.syncButton->setVisible(false);
    ui.chooseSessionButton->setVisible(true);
    QTableWidget *table = ui.tableOxiSessions;
    table->clearContents();
    table->setRowCount(count);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setColumnWidth(0, 150);
    QList<int> durations;
    for (int i = 0; i < count; ++i)
        durations << oximodule->sessionDuration(i);
    const QList<QDateTime> starts = oximodule->deviceDateTimes(durations);
    for (int i = 0; i < count; ++i) {
        const QDateTime start = starts.value(i);
        const int duration = durations.at(i);
        const QStringList cells = {
            start.date().toString(QLocale::system().dateFormat(QLocale::ShortFormat)) + QLatin1Char(' ')
                + start.time().toString(QStringLiteral("HH:mm:ss")),
            hoursMinutesSeconds(duration), QStringLiteral("\"%1\", session %2").arg(user).arg(i + 1)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            table->setItem(i, column, item);
        }
        table->item(i, 0)->setData(kStartRole, start);
    }
    m_deviceListed = true;
    table->selectRow(0);
}

void OximeterImport::doImport()
{
    qDebug() << "oximod - Starting doImport";
    if (oximodule->acceptsCommands()) {
        if (m_chosenRecordings.isEmpty()) {
            qDebug() << "oximod - Chosen session size is zero - quitting";
            ui.connectLabel->setText(QStringLiteral("<h2>") + tr("Nothing to import") + QStringLiteral("</h2>"));
            updateStatus(tr("Your oximeter did not have any valid sessions."));
            ui.cancelButton->setText(tr("Close"));
            return;
        }
        ui.connectLabel->setText(QStringLiteral("<h2>") + tr("Waiting for %1 to start").arg(oximodule->modelName())
                                 + QStringLiteral("</h2>"));
        updateStatus(tr("Waiting for the device to start the upload process..."));
    } else {
        ui.connectLabel->setText(QStringLiteral("<h2>")
                                 + tr("Select upload option on %1").arg(oximodule->loaderName())
                                 + QStringLiteral("</h2>"));
        ui.logBox->appendPlainText(tr("You need to tell your oximeter to begin sending data to the computer."));
        updateStatus(tr("Please connect your oximeter, enter it's menu and select upload to commence data "
                        "transfer..."));
    }

    connect(oximodule, &MachineLoader::updateProgress, this, &OximeterImport::doUpdateProgress);
    oximodule->Open(QStringLiteral("import"));
    if (oximodule->acceptsCommands())
        oximodule->requestSession(m_chosenRecordings.first());

    while (!oximodule->readingStarted && !oximodule->abortRequested()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!isVisible()) {
            disconnect(oximodule, &MachineLoader::updateProgress, this, &OximeterImport::doUpdateProgress);
            oximodule->abortImport();
            break;
        }
    }

    if (oximodule->importStarted && oximodule->readingStarted && !oximodule->abortRequested()) {
        ui.connectLabel->setText(QStringLiteral("<h2>")
                                 + tr("%1 device is uploading data...").arg(oximodule->loaderName())
                                 + QStringLiteral("</h2>"));
        updateStatus(tr("Please wait until oximeter upload process completes. Do not unplug your oximeter."));
        importMode = DeviceImport;
        ui.cancelButton->setVisible(false);
        connect(oximodule, &SerialOximeter::importComplete, this, &OximeterImport::finishedImport);
    } else {
        disconnect(oximodule, &MachineLoader::updateProgress, this, &OximeterImport::doUpdateProgress);
        ui.retryButton->setVisible(true);
        ui.progressBar->setValue(0);
        oximodule->abortImport();
    }
}

void OximeterImport::doUpdateProgress(int value, int max)
{
    ui.progressBar->setMaximum(max);
    ui.progressBar->setValue(value);
    QCoreApplication::processEvents();
}

void OximeterImport::finishedImport(SerialOximeter *)
{
    qDebug() << "oximod - finished Import ";
    disconnect(oximodule, &SerialOximeter::importComplete, this, &OximeterImport::finishedImport);
    ui.cancelButton->setVisible(true);
    disconnect(oximodule, &MachineLoader::updateProgress, this, &OximeterImport::doUpdateProgress);
    updateStatus(tr("Oximeter import completed.."));
    if (oximodule->sessionRecords.size() > 1)
        chooseSession();
    else
        on_syncButton_clicked();
}

void OximeterImport::on_fileImportButton_clicked()
{
    QString folder = m_profile->value(kLastOximetryPath).toString();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString filename =
        m_hooks.chooseFile ? m_hooks.chooseFile(folder)
                           : openFileChoice(nullptr, tr("Select a valid oximetry data file"), folder,
                                            tr("Oximetry Files (*.spo *.spor *.spo2 *.SpO2 *.dat)"),
                                            m_hooks.fileDialogOptions);
    if (filename.isEmpty())
        return;
    qDebug().noquote() << "oximod - Chosen filename is" << terminalSafe(filename);

    QCoreApplication::processEvents();
    oximodule = nullptr;
    for (SerialOximeter *loader : serialOximeterLoaders()) {
        if (loader && loader->Open(filename) != 0) {
            oximodule = loader;
            break;
        }
    }
    if (!oximodule) {
        messageBoxWarning(this, tr("Warning"),
                          tr("No Oximetry module could parse the given file:") + QStringLiteral("\n\n") + filename,
                          QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    qDebug().noquote() << "oximod - Using loader" << oximodule->loaderName();
    ui.informationButton->setVisible(false);
    importMode = FileImport;
    m_fileName = filename;
    if (oximodule->sessionRecords.size() > 1)
        chooseSession();
    else
        on_syncButton_clicked();
    (*m_profile)[kLastOximetryPath] = QFileInfo(filename).canonicalFilePath();
    qDebug().noquote() << "oximod - Oximeter start time"
                       << oximodule->startTime.toString(QStringLiteral("yyyy-MMM-dd HH:mm:ss"));
}

void OximeterImport::chooseSession()
{
    m_deviceListed = false;
    ui.stackedWidget->setCurrentIndex(ChoicePage);
    ui.syncButton->setVisible(false);
    ui.chooseSessionButton->setVisible(true);
    QTableWidget *table = ui.tableOxiSessions;
    table->clearContents();
    table->setRowCount(int(oximodule->sessionRecords.size()));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    int row = 0;
    for (auto it = oximodule->sessionRecords.cbegin(); it != oximodule->sessionRecords.cend(); ++it, ++row) {
        const qint64 ms = qint64(it.value()->size()) * oximodule->sampleIntervalMs();
        const QStringList cells = {it.key().toLocalTime().toString(Qt::ISODate), hoursMinutesSeconds(ms / 1000),
                                   tr("Oximeter Session %1").arg(row + 1)};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        table->item(row, 0)->setData(kStartRole, it.key());
    }
    table->selectRow(0);
}

void OximeterImport::on_chooseSessionButton_clicked()
{
    ui.chooseSessionButton->setVisible(false);
    QTableWidget *table = ui.tableOxiSessions;
    const int row = table->currentRow();
    QTableWidgetItem *start = table->item(row, 0);
    QTableWidgetItem *duration = table->item(row, 1);
    if (!start || !duration || !oximodule)
        return;
    // The start as the device or the file gave it: the text shows the wall clock, which can name
    // two instants in the hour a change of offset repeats.
    oximodule->startTime = start->data(kStartRole).toDateTime();
    oximodule->setSessionDuration(duration->text().toInt());
    if (m_deviceListed) {
        ui.stackedWidget->setCurrentIndex(DirectPage);
        m_chosenRecordings.append(row);
        doImport();
    } else {
        on_syncButton_clicked();
    }
}

void OximeterImport::on_syncButton_clicked()
{
    if (!oximodule) {
        qCritical() << "oximod - OximeterImport::on_syncButton_clicked called when oximodule is null";
        return;
    }
    qDebug().noquote() << "oximod - Sync start" << oximodule->startTime.toString(QStringLiteral("yyyy-MMM-dd HH.mm.ss"))
                       << "duration" << oximodule->sessionDuration(0);

    ui.stackedWidget->setCurrentIndex(SyncPage);
    ui.syncButton->setVisible(false);
    ui.saveButton->setVisible(true);

    const QDate first = m_profile->firstDay(MT_UNKNOWN);
    const QDate last = m_profile->lastDay(MT_UNKNOWN);
    const QDate date = oximodule->startTime.date();
    if (first <= date && date <= last) {
        ui.calendarWidget->setDateRange(first, last);
        ui.calendarWidget->setCurrentPage(date.year(), date.month());
        ui.calendarWidget->setSelectedDate(date);
        syncToDate(date);
    } else {
        syncToDate(last);
        ui.calendarWidget->setCurrentPage(date.year(), date.month());
        ui.calendarWidget->setSelectedDate(date);
    }

    ui.radioSyncOximeter->setChecked(true);
    on_radioSyncOximeter_clicked();

    if (importMode == LiveImport)
        ui.labelSyncOximeter->setText(tr("I want to use the time my computer recorded for this live oximetry session."));
    else if (!oximodule->hasDeviceStartTime())
        ui.labelSyncOximeter->setText(
            tr("I need to set the time manually, because my oximeter doesn't have an internal clock."));
}

void OximeterImport::on_radioSyncOximeter_clicked()
{
    ui.syncCPAPGroup->setVisible(false);
    if (!oximodule)
        return;
    const QString when = oximodule->startTime.toString(QStringLiteral("yyyy-MMM-dd HH:mm:ssap"));
    if (oximodule->hasDeviceStartTime())
        qDebug().noquote() << "oximod - Oximeter time is" << when;
    else
        qDebug().noquote() << "oximod - Oximeter time is faked" << when;
    ui.calendarWidget->setSelectedDate(oximodule->startTime.date());
    ui.dateTimeEdit->setDateTime(oximodule->startTime);
}

void OximeterImport::on_radioSyncCPAP_clicked()
{
    if (oximodule)
        syncToDate(oximodule->startTime.date());
    ui.syncCPAPGroup->setVisible(true);
}

void OximeterImport::on_calendarWidget_clicked(const QDate &date)
{
    syncToDate(date);
}

void OximeterImport::on_calendarWidget_selectionChanged()
{
    syncToDate(ui.calendarWidget->selectedDate());
}

void OximeterImport::syncToDate(const QDate &date)
{
    const QString longDate = QLocale::system().toString(date, QLocale::LongFormat);
    if (ui.radioSyncCPAP->isChecked()) {
        qDebug() << "oximod - Syncing to a CPAP session";
        sessbar->clear();
        Day *day = m_profile->GetEnabledDay(date, MT_CPAP);
        if (day) {
            const QDateTime first = QDateTime::fromMSecsSinceEpoch(day->first());
            static const char *const colours[] = {"#ffffe0", "#ffe0ff", "#e0ffff"};
            int k = 0;
            for (Session *s : day->sessions())
                sessbar->add(s, QColor(QLatin1String(colours[k++ % 3])));
            sessbar->setVisible(true);
            ui.sessbarLabel->setText(tr("%1 session(s) on %2, starting at %3")
                                         .arg(day->size())
                                         .arg(QLocale::system().toString(first.date(), QLocale::LongFormat))
                                         .arg(first.time().toString(QStringLiteral("hh:mm:ssap"))));
            sessbar->selected = 0;
            ui.dateTimeEdit->setDateTime(first);
        } else {
            ui.sessbarLabel->setText(tr("No CPAP data available on %1").arg(longDate));
            if (oximodule) {
                qDebug() << "oximod - Using oximeter time " << oximodule->startTime << date;
                ui.dateTimeEdit->setDateTime(QDateTime(date, oximodule->startTime.time()));
            }
        }
        sessbar->update();
    } else {
        qDebug() << "oximod - Using oximeter date and time";
        ui.sessbarLabel->setText(longDate);
        ui.dateTimeEdit->setDateTime(QDateTime(date, ui.dateTimeEdit->time()));
    }
}

void OximeterImport::onSessionSelected(Session *s)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(s->first());
    qDebug() << "oximod - Selected session starting" << start;
    ui.dateTimeEdit->setDateTime(start);
}

void OximeterImport::on_sessionBackButton_clicked()
{
    if (sessbar->selected <= 0)
        return;
    --sessbar->selected;
    if (Session *s = sessbar->session(sessbar->selected))
        ui.dateTimeEdit->setDateTime(QDateTime::fromMSecsSinceEpoch(s->first()));
    sessbar->update();
}

void OximeterImport::on_sessionForwardButton_clicked()
{
    if (sessbar->selected + 1 >= sessbar->count())
        return;
    ++sessbar->selected;
    if (Session *s = sessbar->session(sessbar->selected))
        ui.dateTimeEdit->setDateTime(QDateTime::fromMSecsSinceEpoch(s->first()));
    sessbar->update();
}

void OximeterImport::on_saveButton_clicked()
{
    if (!oximodule)
        return;
    auto found = oximodule->sessionRecords.constFind(oximodule->startTime);
    if (found == oximodule->sessionRecords.constEnd() || !found.value()) {
        messageBoxWarning(this, tr("Error"), tr("Something went wrong getting session data"), QMessageBox::Ok,
                          QMessageBox::Ok);
        reject();
        return;
    }
    const QList<OxiSample> records = *found.value();
    if (records.size() < 10) {
        qDebug() << "oximod - oxirec size less than 10 - quitting";
        return;
    }

    Machine *machine = m_profile->CreateMachine(oximodule->defaultInfo());
    const quint32 startSeconds = quint32(ui.dateTimeEdit->dateTime().toUTC().toSecsSinceEpoch());
    const qint64 startMs = qint64(startSeconds) * 1000;

    if (importMode == LiveImport && session) {
        completeLiveSession(startSeconds);
    } else {
        delete session;
        session = new Session(machine, startSeconds);
        session->set_first(startMs);
    }
    const int interval = importMode == LiveImport ? oximodule->plethIntervalMs() : oximodule->sampleIntervalMs();
    buildOximetrySession(session, records, oximodule->hasPerfusion, startMs, interval);

    qDebug() << "oximod - Setting up device and session";
    // A loader that names no model or maker keeps what its machine identity says.
    MachineInfo info = machine->getInfo();
    const QString model = oximodule->modelName();
    const QString vendor = oximodule->vendorName();
    if (!model.isEmpty())
        info.model = model;
    if (!vendor.isEmpty())
        info.brand = vendor;
    machine->setInfo(info);

    qDebug() << "oximod - Adding session to device";
    Session *saved = session;
    session = nullptr;
    plethy = nullptr;

    // A recording read from a file is found by what it was read from (its file, or its part of a
    // file of many), under whatever id a run in another zone gave it. Held and unchanged, it is not
    // stored again; changed, the held one goes, in the same transaction as the new one is stored.
    const bool fromFile = importMode == FileImport && !m_fileName.isEmpty();
    const QFileInfo file(m_fileName);
    const FileFingerprint part = oximodule->sessionParts.value(oximodule->startTime);
    const QString unit = ImportedSources::unitName(startSeconds);
    ImportedSources sources;
    if (fromFile)
        sources.load(machine->m_databaseId);
    DatabaseManager &db = DatabaseManager::instance();
    const qint64 machineRow = machine->m_databaseId;
    const bool ownTransaction = !db.isInTransaction() && db.transaction();
    ProfileImportContext purge(m_profile);
    const bool reads = !fromFile
        || (part.fileName.isEmpty() ? sources.readsFiles(machine, startSeconds, {file}, &purge)
                                    : sources.readsParts(machine, startSeconds, {part}, &purge));
    if (!reads)
        qDebug().noquote() << "oximod -" << terminalSafe(file.fileName())
                           << "gave a recording stored before; nothing is stored";
    // A recording stored without notes by a run in another zone gives way to it.
    StoredElsewhere elsewhere;
    bool placed = reads && elsewhere.replace(saved, &purge);
    QString refusal = tr("Something went wrong getting session data");
    // Read again from its changed file: it takes the held one's place only when it holds all that
    // one holds and more; a shorter copy or another recording leaves the held one as it is.
    if (const SessionID held = placed ? sources.readAgainFor(startSeconds) : 0) {
        HeldRecording from;
        from.inPlace = held == startSeconds;
        from.id = held;
        const StoredElsewhere::ReadAgain again = elsewhere.readAgain(saved, &purge, from);
        placed = again == StoredElsewhere::ReadAgain::Purged;
        if (again == StoredElsewhere::ReadAgain::Kept) {
            qDebug().noquote() << "oximod -" << terminalSafe(file.fileName())
                               << "gave a shorter copy of a recording stored before; nothing is stored";
        } else if (again == StoredElsewhere::ReadAgain::Other) {
            qWarning().noquote() << "oximod -" << terminalSafe(file.fileName())
                                 << "gave another recording than the one stored at its start; nothing is stored";
            refusal = tr("Another recording is stored at this start; this one was not saved.");
        }
    }
    if (!placed || !machine->AddSplitSession(saved)) {
        qWarning() << "OximeterImport::on_saveButton_clicked: the oximeter refused session" << startSeconds;
        delete saved;
        if (ownTransaction)
            db.rollback();
        purge.SettlePurgedSessions(false);
        messageBoxWarning(this, tr("Error"), refusal, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    qDebug() << "oximod - Saving device";
    bool stored = machine->Save();
    // What the recording was read from goes with it.
    if (stored && fromFile) {
        sources.setSources(unit, {part.fileName.isEmpty() ? ImportedFiles::of(file) : part});
        stored = sources.store(machine->m_databaseId);
    }
    if (ownTransaction) {
        if (stored)
            stored = db.commit();
        if (!stored) {
            db.rollback();
            machine->m_databaseId = machineRow;
            machine->unlinkSession(saved);
            delete saved;
        }
    }
    purge.SettlePurgedSessions(stored);
    m_profile->StoreMachines();
    m_profile->calculateDailySummaries();
    if (!stored) {
        qWarning() << "OximeterImport::on_saveButton_clicked: the oximetry session was not stored completely";
        messageBoxWarning(this, tr("Error"), tr("The oximetry session could not be saved to the database."),
                          QMessageBox::Ok, QMessageBox::Ok);
    }
    if (m_hooks.dataSaved)
        m_hooks.dataSaved();

    oximodule->resetImportData();
    accept();
}

void OximeterImport::on_retryButton_clicked()
{
    const int page = ui.stackedWidget->currentIndex();
    if (page == DirectPage)
        on_directImportButton_clicked();
    else if (page == LivePage)
        on_liveImportButton_clicked();
}

void OximeterImport::on_stopButton_clicked()
{
    if (oximodule)
        oximodule->abortImport();
}

void OximeterImport::on_cancelButton_clicked()
{
    if (oximodule && oximodule->importStarted) {
        oximodule->closePort();
        oximodule->resetImportData();
    }
    reject();
}

// Live recording

void OximeterImport::setLiveText(const QString &text)
{
    if (m_liveView)
        m_liveView->setEmptyText(text);
    if (m_liveText)
        m_liveText->setText(text);
}

void OximeterImport::createLiveView()
{
    if (m_liveView || m_liveText)
        return;
    // Qt fails on the first repaint of a window on screen that holds an OpenGL widget when no OpenGL
    // context can be made.
    if (!testAttribute(Qt::WA_DontShowOnScreen) && getOpenGLVersionString() == kOpenGLVersionNone) {
        qWarning() << "OximeterImport: OpenGL is unavailable; the live plethysmogram is not drawn";
        m_liveText = new QLabel(ui.liveViewFrame);
        m_liveText->setObjectName(QStringLiteral("liveText"));
        m_liveText->setAlignment(Qt::AlignCenter);
        QFont font = m_liveText->font();
        font.setPointSize(20);
        m_liveText->setFont(font);
        ui.liveViewFrame->layout()->addWidget(m_liveText);
        return;
    }
    m_liveView = new gGraphView(ui.liveViewFrame);
    m_liveView->setObjectName(QStringLiteral("liveView"));
    m_liveView->setShowEmptyMessage(false);
    m_plethyGraph = new gGraph(QStringLiteral("Plethy"), m_liveView, txtPlethy, txtUnitHertz, 180, 0);
    m_plethyGraph->AddLayer(new gYAxis(Qt::black), PlaceLeft, 60);
    m_plethyGraph->AddLayer(new gXAxis(Qt::black, true), PlaceBottom, 0, 20);
    m_plethyChart = new gLineChart(ch::Plethy, false, false);
    m_plethyGraph->AddLayer(m_plethyChart, PlaceCentre);
    m_plethyGraph->setVisible(true);
    m_plethyGraph->setRecMinY(0);
    m_plethyGraph->setRecMaxY(128);
    m_liveView->setVisible(false);
    ui.liveViewFrame->layout()->addWidget(m_liveView);
}

void OximeterImport::showLiveDay(Day *day)
{
    if (m_liveView)
        m_liveView->setDay(day);
}

void OximeterImport::scrollLiveGraph()
{
    if (!m_liveView || !plethy)
        return;
    const float low = plethy->min();
    const float high = plethy->max();
    m_plethyChart->setMinY(low);
    m_plethyChart->setMaxY(high);
    m_plethyGraph->SetMinY(low);
    m_plethyGraph->SetMaxY(high);
    // Locked, the graph shows its full range, which is the window itself; a drag cannot move it.
    const qint64 from = liveEndTime - kLiveSpanMs;
    m_plethyGraph->SetMinX(from);
    m_plethyGraph->SetMaxX(liveEndTime);
    m_plethyGraph->setZoomLocked(true);
    m_liveView->SetXBounds(from, liveEndTime, 0, false);
    m_liveView->updateScale();
    m_liveView->redraw();
}

void OximeterImport::on_liveImportButton_clicked()
{
    ui.informationButton->setVisible(false);
    qDebug() << "oximod - Live Import button clicked";
    ui.stackedWidget->setCurrentIndex(LivePage);
    ui.liveImportPage->layout()->addWidget(ui.progressBar);
    QCoreApplication::processEvents();

    createLiveView();
    setLiveText(tr("Oximeter not detected"));
    if (m_liveView)
        m_liveView->setVisible(true);
    else
        m_liveText->setVisible(true);
    QCoreApplication::processEvents();

    oximodule = detectOximeter();
    if (!oximodule) {
        updateStatus(tr("Couldn't access oximeter"));
        ui.retryButton->setVisible(true);
        ui.progressBar->setValue(0);
        return;
    }

    Machine *machine = m_profile->CreateMachine(oximodule->defaultInfo());
    connect(oximodule, &SerialOximeter::updatePlethy, this, &OximeterImport::on_updatePlethy);
    ui.liveConnectLabel->setText(tr("Live Oximetry Mode"));
    setLiveText(tr("Starting up..."));
    updateStatus(tr("If you can still read this after a few seconds, cancel and try again"));
    ui.progressBar->setVisible(false);

    oximodule->Open(QStringLiteral("live"));
    ui.stopButton->setVisible(true);

    showLiveDay(nullptr);
    if (dummyday && session)
        dummyday->removeSession(session);
    delete dummyday;
    delete session;
    dummyday = new Day();
    const quint32 startSeconds = quint32(oximodule->startTime.toSecsSinceEpoch());
    liveStartTime = liveEndTime = qint64(startSeconds) * 1000;

    session = new Session(machine, startSeconds);
    plethy = session->AddEventList(ch::Plethy, EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F,
                                   float(oximodule->plethIntervalMs()));
    plethy->setFirst(liveStartTime);
    session->set_first(liveStartTime);
    session->setEventsLoaded(true);
    dummyday->addSession(session);
    showLiveDay(dummyday);
    if (m_liveView) {
        m_plethyChart->setMinX(liveStartTime);
        m_plethyGraph->SetMinX(liveStartTime);
    }

    m_liveTimer.setInterval(50);
    connect(&m_liveTimer, &QTimer::timeout, this, &OximeterImport::updateLiveDisplay, Qt::UniqueConnection);
    m_liveTimer.start();
    connect(ui.stopButton, &QPushButton::clicked, this, &OximeterImport::finishedRecording, Qt::UniqueConnection);
    importMode = LiveImport;
}

void OximeterImport::on_updatePlethy(const QByteArray &samples)
{
    if (!session || !plethy)
        return;
    const int n = int(samples.size());
    const qint64 interval = oximodule ? oximodule->plethIntervalMs() : 20;
    plethy->AddWaveform(liveEndTime, reinterpret_cast<const qint8 *>(samples.constData()), n, n * interval);
    liveEndTime += n * interval;
}

void OximeterImport::updateLiveDisplay()
{
    if (!session || !oximodule)
        return;
    if (ui.showLiveGraphs->isChecked() && plethy) {
        plethy->setLast(liveEndTime);
        session->set_last(liveEndTime);
        session->setMin(ch::Plethy, plethy->min());
        session->setMax(ch::Plethy, plethy->max());
        session->setChannelLast(ch::Plethy, liveEndTime);
        session->setCount(ch::Plethy, float(plethy->count()));
        scrollLiveGraph();
    }
    if (!oximodule->oxirec || oximodule->oxirec->isEmpty())
        return;

    const qint64 seconds = oximodule->startTime.secsTo(QDateTime::currentDateTime());
    const OxiSample &last = oximodule->oxirec->constLast();
    const int p = last.pulse;
    const int o = last.spo2;

    QString text;
    if (p != 0 && pulse <= 0)
        text = tr("Recording...");
    else if (p == 0 && pulse != 0)
        text = tr("Finger not detected");
    if (!text.isEmpty()) {
        updateStatus(text);
        setLiveText(text);
        if (m_liveView && !ui.showLiveGraphs->isChecked())
            m_liveView->redraw();
    }
    pulse = p;
    spo2 = o;

    ui.pulseDisplay->display(p < 1 ? QStringLiteral("---") : QString::asprintf("%3i", p));
    ui.spo2Display->display(o < 1 ? QStringLiteral("--") : QString::asprintf("%2i", o));
    ui.lcdDuration->display(hoursMinutesSeconds(std::max<qint64>(seconds, 0)));
}

void OximeterImport::on_showLiveGraphs_clicked(bool checked)
{
    m_liveTimer.setInterval(checked ? 50 : 500);
    if (!m_liveView)
        return;
    m_plethyGraph->setVisible(checked);
    m_liveView->redraw();
}

void OximeterImport::finishedRecording()
{
    qDebug() << "oximod - Finished Recording";
    m_liveTimer.stop();
    if (oximodule)
        oximodule->closePort();
    disconnect(&m_liveTimer, &QTimer::timeout, this, &OximeterImport::updateLiveDisplay);
    disconnect(ui.stopButton, &QPushButton::clicked, this, &OximeterImport::finishedRecording);
    ui.stopButton->setVisible(false);
    ui.liveConnectLabel->setText(tr("Live Import Stopped"));
    setLiveText(tr("Live Oximetry Stopped"));
    updateStatus(tr("Live Oximetry import has been stopped"));
    if (oximodule)
        disconnect(oximodule, &SerialOximeter::updatePlethy, this, &OximeterImport::on_updatePlethy);
    ui.syncButton->setVisible(true);
    // The whole recording, free to zoom.
    if (m_liveView) {
        m_plethyGraph->SetMinX(liveStartTime);
        m_liveView->SetXBounds(liveStartTime, liveEndTime, 0, true);
        m_plethyGraph->setZoomLocked(false);
    }
}

void OximeterImport::completeLiveSession(quint32 startSeconds)
{
    const qint64 startMs = qint64(startSeconds) * 1000;
    showLiveDay(nullptr);
    if (dummyday) {
        dummyday->removeSession(session);
        delete dummyday;
        dummyday = nullptr;
    }
    // A fresh session carries the new id; the plethysmogram moves over, shifted to the new start.
    Session *live = session;
    session = new Session(live->machine(), startSeconds);
    session->set_first(startMs);
    if (plethy && plethy->count() > 0) {
        EventList *list = session->AddEventList(ch::Plethy, EventListType::Waveform, 1.0F, 0.0F, 0.0F, 0.0F,
                                                plethy->rate());
        const QVector<qint16> raw = plethy->rawData();
        list->AddWaveform(startMs, raw.constData(), int(raw.size()), qint64(raw.size()) * qint64(plethy->rate()));
        session->setChannelFirst(ch::Plethy, startMs);
        session->setChannelLast(ch::Plethy, startMs + qint64(list->count()) * qint64(list->rate()));
        session->count(ch::Plethy);
        session->Min(ch::Plethy);
        session->Max(ch::Plethy);
    }
    delete live;
    plethy = nullptr;
}
