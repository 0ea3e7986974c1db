#include "dialogs/newProfile.h"

#include "dialogs/newProfileForm.h"
#include "dialogs/profileDialogFields.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/doctorInfo.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/preferences.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimeZone>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char *const kStyle =
    "QDialog { background-color: white; color: black; }\n"
    "QWidget { background-color: white; color: black; }\n"
    "QLabel { color: black; background-color: transparent; }\n"
    "QLineEdit { background-color: white; color: black; border: 1px solid #adadad; border-radius: 2px; }\n"
    "QTextEdit, QPlainTextEdit, QTextBrowser { background-color: white; color: black; }\n"
    "QComboBox { background-color: white; color: black; }\n"
    "QComboBox QAbstractItemView { background-color: white; color: black; }\n"
    "QDateEdit { background-color: white; color: black; }\n"
    "QDoubleSpinBox { background-color: white; color: black; }\n"
    "QCheckBox { color: black; background-color: transparent; }\n"
    // Without its own rules the box itself vanishes on the white page.
    "QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #6d6d6d; border-radius: 2px; "
    "background-color: white; }\n"
    "QCheckBox::indicator:checked { background-color: #0078d7; border-color: #0078d7; "
    "image: url(:/icons/white_tick.png); }\n"
    "QGroupBox { color: black; border: 1px solid #c0c0c0; border-radius: 4px;    margin-top: 8px; padding-top: 4px; }\n"
    "QGroupBox::title { color: black; subcontrol-origin: margin; left: 8px; }\n"
    "QPushButton { color: black; background-color: #f0f0f0;    border: 1px solid #adadad; border-radius: 3px; "
    "padding: 3px 8px; }\n"
    "QPushButton:hover { background-color: #e5f1fb; border-color: #0078d7; }\n"
    "QPushButton:pressed { background-color: #cce4f7; border-color: #0078d7; }\n"
    "QPushButton:disabled { color: #a0a0a0; border-color: #d0d0d0; }";

QString unitSuffix(const QString &unit)
{
    return QStringLiteral(" %1").arg(unit);
}

// The listed profile of that name, else a new one. Creating also opens the new profile, but
// which profile is open stays the main window's business.
Profile *profileNamed(const QString &name)
{
    if (Profile *profile = Profiles::Get(name))
        return profile;
    Profile *previous = p_profile;
    Profile *created = Profiles::Create(name);
    if (created && p_profile == created && previous != created) {
        p_profile = previous;
        if (previous)
            previous->loadChannelsFromDatabase();
    }
    return created;
}

} // namespace

NewProfile::NewProfile(QWidget *parent, const QString &name)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ui(new NewProfileForm)
{
    ui->setupUi(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Window, Qt::white);
    setPalette(palette);
    setStyleSheet(QLatin1String(kStyle));

    ui->versionLabel->setText(QString());
    ui->textBrowser->setHtml(welcomeHtml());

    const QString format = dateFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    ui->dobEdit->setDisplayFormat(format);
    ui->dateDiagnosedEdit->setDisplayFormat(format);

    fillCountries();
    fillTimeZones();

    ui->heightEdit->setDecimals(0);
    ui->heightEdit->setSuffix(unitSuffix(txtUnitCentimetres));
    ui->heightEdit2->setDecimals(1);
    ui->heightEdit2->hide();
    ui->maxPressureEdit->setVisible(ui->cpapModeCombo->currentIndex() != 0);

    if (!name.isEmpty()) {
        oldName = name;
        ui->userNameEdit->setText(name);
    }
    ui->stackedWidget->setCurrentIndex(0);
    ui->backButton->setEnabled(false);
    ui->nextButton->setEnabled(false);
}

NewProfile::~NewProfile()
{
    delete ui;
}

QString NewProfile::dateFormat(const QString &shortFormat)
{
    QString format = shortFormat;
    if (!format.toLower().contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString NewProfile::timeZoneText(const QByteArray &id, const QDateTime &at)
{
    const QTimeZone zone(id);
    const double hours = zone.offsetFromUtc(at) / 3600.0;
    return QStringLiteral("%1 (%2, UTC%3)")
        .arg(QString::fromLatin1(id), zone.abbreviation(at), QString::number(hours, 'f', 2));
}

void NewProfile::fillCountries()
{
    // By name in code-unit order; a name given to two codes keeps the higher one.
    QMap<QString, int> names;
    for (int code = 1; code <= 261; ++code) {
        const QString name = QLocale::territoryToString(QLocale::Territory(code));
        if (!name.isEmpty())
            names.insert(name, code);
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        ui->countryCombo->addItem(it.key(), it.value());
    // A system locale without a country (the "C" locale of many desktops) says nothing: then the
    // translation's locale, the system's time zone and last the language chosen for the program
    // (the built-in one sets no locale) name the country.
    const QLocale chosen(appSettings ? appSettings->language() : QString());
    for (const QLocale::Territory territory : {QLocale::system().territory(), QLocale().territory(),
                                               QTimeZone::systemTimeZone().territory(), chosen.territory()}) {
        if (territory == QLocale::AnyTerritory)
            continue;
        const int own = ui->countryCombo->findText(QLocale::territoryToString(territory),
                                                   Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (own >= 0) {
            ui->countryCombo->setCurrentIndex(own);
            break;
        }
    }
}

void NewProfile::fillTimeZones()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (const QByteArray &id : QTimeZone::availableTimeZoneIds())
        ui->timezoneCombo->addItem(timeZoneText(id, now), id);
    selectOwnTimeZone();
}

void NewProfile::selectOwnTimeZone()
{
    QComboBox *combo = ui->timezoneCombo;
    const QByteArray id = QTimeZone::systemTimeZoneId();
    int own = combo->findData(id);
    if (own < 0)
        own = combo->findData(id.mid(id.lastIndexOf('/') + 1));
    if (own < 0) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDateTime now = QDateTime::currentDateTime();
        for (int row = 0; row < combo->count() && own < 0; ++row) {
            const QTimeZone other(combo->itemData(row).toByteArray());
            if (other.offsetFromUtc(now) == zone.offsetFromUtc(now)
                && other.standardTimeOffset(now) == zone.standardTimeOffset(now)
                && other.hasDaylightTime() == zone.hasDaylightTime()
                && other.abbreviation(now) == zone.abbreviation(now)
                && (zone.territory() == QLocale::AnyTerritory || other.territory() == zone.territory()))
                own = row;
        }
    }
    if (own >= 0)
        combo->setCurrentIndex(own);
}

QString NewProfile::welcomeHtml()
{
    QString html = QStringLiteral("<html><body>");
    html += QStringLiteral("<h1 align=center>") + tr("Welcome to the Quilm sleep data viewer") + QStringLiteral("</h1>");
    html += QStringLiteral("<p>")
            + tr("This software is being designed to assist you in reviewing the data produced by your CPAP Devices "
                 "and related equipment.")
            + QStringLiteral("</p>");
    html += QStringLiteral("<h2 align=center><font color=red>") + tr("PLEASE READ CAREFULLY")
            + QStringLiteral("</font></h2>");
    for (const QString &text :
         {tr("Quilm is intended merely as a data viewer, and definitely not a substitute for competent medical "
             "guidance from your Doctor."),
          tr("Accuracy of any data displayed is not and can not be guaranteed."),
          tr("Any reports generated are for PERSONAL USE ONLY, and NOT IN ANY WAY fit for compliance or medical "
             "diagnostic purposes."),
          tr("The authors will not be held liable for <u>anything</u> related to the use or misuse of this "
             "software.")})
        html += QStringLiteral("<p>") + text + QStringLiteral("</p>");
    html += QStringLiteral("<p align=center><font size=+1><b>") + tr("Use of this software is entirely at your own risk.")
            + QStringLiteral("</b></font></p>");
    html += QStringLiteral("<p align=center><i>") + tr("Sleep well, and look after your data.")
            + QStringLiteral("</i></p>");
    html += QStringLiteral("</body></html>");
    return html;
}

void NewProfile::skipWelcomePage()
{
    ui->agreeCheckbox->setChecked(true);
    firstPage = 1;
    ui->stackedWidget->setCurrentIndex(1);
    ui->backButton->setEnabled(false);
    ui->nextButton->setEnabled(true);
}

void NewProfile::edit(const QString &name)
{
    skipWelcomePage();
    Profile *profile = profileNamed(name);
    if (!profile)
        return;
    ui->userNameEdit->setText(name);

    const UserInfo *user = profile->user;
    const CPAPSettings *cpap = profile->cpap;
    const DoctorInfo *doctor = profile->doctor;
    ui->firstNameEdit->setText(user->firstName());
    ui->lastNameEdit->setText(user->lastName());
    ui->dobEdit->setDate(user->dob());
    ui->addressEdit->setText(user->address());
    ui->emailEdit->setText(user->emailAddress());
    ui->phoneEdit->setText(user->phone());
    ui->dateDiagnosedEdit->setDate(cpap->dateDiagnosed());
    ui->cpapNotes->clear();
    ui->cpapNotes->appendPlainText(cpap->cpapNotes());
    ui->minPressureEdit->setValue(cpap->cpapPrescribedMinPressure());
    ui->maxPressureEdit->setValue(cpap->cpapPrescribedMaxPressure());
    ui->untreatedAHIEdit->setValue(cpap->untreatedAHI());
    ui->doctorNameEdit->setText(doctor->doctorName());
    ui->doctorPracticeEdit->setText(doctor->doctorPractice());
    ui->doctorPhoneEdit->setText(doctor->doctorPhone());
    ui->doctorEmailEdit->setText(doctor->doctorEmail());
    ui->doctorAddressEdit->setText(doctor->doctorAddress());
    ui->doctorPatientIDEdit->setText(doctor->doctorPatientID());
    const int gender = user->gender();
    ui->genderCombo->setCurrentIndex(gender == 1 || gender == 2 ? gender : 0);
    ui->heightEdit->setValue(user->height());
    ui->cpapModeCombo->setCurrentIndex(cpap->cpapPrescribedMode());
    ui->maxPressureEdit->setVisible(cpap->cpapPrescribedMode() != 0);

    const int zone = ui->timezoneCombo->findText(user->timeZone(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (zone >= 0)
        ui->timezoneCombo->setCurrentIndex(zone);
    else
        selectOwnTimeZone();
    const int country = ui->countryCombo->findText(user->country(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (country >= 0) {
        ui->countryCombo->setCurrentIndex(country);
    } else {
        ui->countryCombo->addItem(tr("Select Country"));
        ui->countryCombo->setCurrentIndex(ui->countryCombo->count() - 1);
    }

    const int units = profile->general->unitSystem();
    const int unitIndex = units < 2 ? 0 : units - 1;
    heightCm = user->height();
    {
        const QSignalBlocker blocker(ui->heightCombo);
        ui->heightCombo->setCurrentIndex(unitIndex);
    }
    heightChanged = false;
    on_heightCombo_currentIndexChanged(unitIndex);
}

void NewProfile::cmToFeetInches(double cm, double &feet, double &inches)
{
    const double tenths = std::trunc(std::round(cm * 0.3937007784843445 * 10.0));
    feet = std::floor(tenths / 120.0);
    inches = (tenths - feet * 120.0) / 10.0;
}

double NewProfile::feetInchesToCm(double feet, double inches)
{
    return std::round((inches + std::trunc(feet) * 12.0) * 25.399999618530273) / 10.0;
}

void NewProfile::on_heightCombo_currentIndexChanged(int index)
{
    const QSignalBlocker first(ui->heightEdit);
    const QSignalBlocker second(ui->heightEdit2);
    if (index != 0) {
        ui->heightEdit->setDecimals(0);
        ui->heightEdit->setSuffix(unitSuffix(txtUnitFeet));
        ui->heightEdit2->setDecimals(1);
        ui->heightEdit2->setVisible(true);
        ui->heightEdit2->setSuffix(unitSuffix(txtUnitInches));
        double feet = 0.0;
        double inches = 0.0;
        cmToFeetInches(heightCm, feet, inches);
        ui->heightEdit->setValue(feet);
        ui->heightEdit2->setValue(inches);
    } else {
        ui->heightEdit->setDecimals(1);
        ui->heightEdit->setSuffix(unitSuffix(txtUnitCentimetres));
        ui->heightEdit->setValue(heightCm);
        ui->heightEdit2->setVisible(false);
    }
}

void NewProfile::heightBoxChanged()
{
    heightChanged = true;
    if (ui->heightCombo->currentIndex() == 1)
        heightCm = feetInchesToCm(ui->heightEdit->value(), ui->heightEdit2->value());
    else
        heightCm = ui->heightEdit->value();
}

void NewProfile::on_heightEdit_valueChanged(double)
{
    heightBoxChanged();
}

void NewProfile::on_heightEdit2_valueChanged(double)
{
    heightBoxChanged();
}

void NewProfile::on_agreeCheckbox_clicked(bool checked)
{
    ui->nextButton->setEnabled(checked);
}

void NewProfile::on_cpapModeCombo_activated(int index)
{
    ui->maxPressureEdit->setVisible(index != 0);
}

void NewProfile::on_nextButton_clicked()
{
    const int page = ui->stackedWidget->currentIndex();
    const int last = ui->stackedWidget->count() - 1;
    if (page == 0 && !ui->agreeCheckbox->isChecked())
        return;
    if (page == 1) {
        if (ui->userNameEdit->text().trimmed().isEmpty()) {
            messageBoxInformation(this, txtTitleError, tr("Please provide a username for this profile"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
            return;
        }
        // The name becomes "{home}/Profiles/" + name: refused here, before anything is written.
        if (!profileNameUsable(this, ui->userNameEdit->text().simplified()))
            return;
    }
    if (page < last)
        ui->stackedWidget->setCurrentIndex(page + 1);
    else
        finish();
    ui->nextButton->setText(ui->stackedWidget->currentIndex() < last ? tr("Next") : tr("Finish"));
    ui->backButton->setEnabled(true);
}

void NewProfile::on_backButton_clicked()
{
    ui->nextButton->setText(tr("Next"));
    const int page = ui->stackedWidget->currentIndex();
    if (page > firstPage)
        ui->stackedWidget->setCurrentIndex(page - 1);
    ui->backButton->setEnabled(ui->stackedWidget->currentIndex() != firstPage);
}

void NewProfile::backToNamePage(const QString &name)
{
    ui->stackedWidget->setCurrentIndex(1);
    ui->userNameEdit->setText(name);
}

void NewProfile::finish()
{
    newName = ui->userNameEdit->text().simplified();
    QString name = newName;
    if (!oldName.isEmpty()) {
        name = oldName;
        ui->userNameEdit->setText(oldName);
    }
    if (!profileNameUsable(this, name))
        return;
    if (messageBoxQuestion(this, tr("Profile Changes"), tr("Accept and save this information?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    Profile *profile = profileNamed(name);
    if (!profile)
        return;
    UserInfo *user = profile->user;
    CPAPSettings *cpap = profile->cpap;
    DoctorInfo *doctor = profile->doctor;
    user->setFirstName(ui->firstNameEdit->text());
    user->setLastName(ui->lastNameEdit->text());
    user->setDOB(ui->dobEdit->date());
    user->setEmailAddress(ui->emailEdit->text());
    user->setPhone(ui->phoneEdit->text());
    user->setAddress(ui->addressEdit->toPlainText());
    user->setGender(ui->genderCombo->currentIndex());
    cpap->setDateDiagnosed(ui->dateDiagnosedEdit->date());
    cpap->setUntreatedAHI(float(ui->untreatedAHIEdit->value()));
    cpap->setCPAPPrescribedMode(ui->cpapModeCombo->currentIndex());
    cpap->setCPAPPrescribedMinPressure(float(ui->minPressureEdit->value()));
    cpap->setCPAPPrescribedMaxPressure(float(ui->maxPressureEdit->value()));
    cpap->setCPAPNotes(ui->cpapNotes->toPlainText());
    doctor->setDoctorName(ui->doctorNameEdit->text());
    doctor->setDoctorPractice(ui->doctorPracticeEdit->text());
    doctor->setDoctorAddress(ui->doctorAddressEdit->toPlainText());
    doctor->setDoctorPhone(ui->doctorPhoneEdit->text());
    doctor->setDoctorEmail(ui->doctorEmailEdit->text());
    doctor->setDoctorPatientID(ui->doctorPatientIDEdit->text());
    user->setTimeZone(ui->timezoneCombo->currentText());
    user->setCountry(ui->countryCombo->currentText());
    const int units = ui->heightCombo->currentIndex() == 1 ? 2 : 1;
    bool weightStale = false;
    if (units != profile->general->unitSystem()) {
        profile->general->setUnitSystem(units);
        weightStale = true;
    }
    if (heightChanged) {
        user->setHeight(heightCm);
        weightStale = true;
    }
    if (weightStale && m_hooks.updateWeight)
        m_hooks.updateWeight();

    if (appSettings)
        appSettings->setProfile(name);
    profile->Save(QString());

    if (oldName.isEmpty() || newName.isEmpty() || oldName == newName) {
        if (m_hooks.generateStatistics)
            m_hooks.generateStatistics();
        accept();
        return;
    }

    // Renaming: the folder first, then the list and the row.
    if (!profileNameUsable(this, newName)) {
        backToNamePage(newName);
        return;
    }
    const QString profiles = p_pref ? p_pref->Expand(QStringLiteral("{home}/Profiles/")) : QString();
    const QDir folder(profiles);
    if (profiles.isEmpty() || folder.exists(newName) || ProfileRepository().findByUsername(newName).id != 0) {
        messageBoxInformation(this, tr("Profile Name Already In Use"),
                              tr("The name \"%1\" is already used by another profile. Please choose a different name.")
                                  .arg(newName),
                              QMessageBox::Ok, QMessageBox::NoButton);
        backToNamePage(newName);
        return;
    }
    if (!folder.exists(oldName)) {
        qWarning() << "NewProfile::finish: Rename Profile failed: no folder" << folder.filePath(oldName);
        return;
    }
    if (!QDir().rename(folder.filePath(oldName), folder.filePath(newName))) {
        messageBoxInformation(this, tr("Rename Failed"),
                              tr("Could not rename the profile directory. Check that no files in the profile are open "
                                 "and that you have write permission."),
                              QMessageBox::Ok, QMessageBox::NoButton);
        backToNamePage(newName);
        return;
    }

    const bool open = profile == p_profile;
    profileList.remove(oldName);
    profileList.insert(newName, profile);
    if (open) {
        if (appSettings)
            appSettings->setProfile(newName);
        if (m_hooks.closeCurrentProfile)
            m_hooks.closeCurrentProfile();
        QCoreApplication::processEvents();
    }
    ProfileRepository repository;
    ProfileRecord record = repository.findByUsername(oldName);
    if (record.id == 0) {
        qWarning() << "NewProfile: could not find profile in DB for rename:" << oldName;
    } else {
        record.username = newName;
        record.data_folder = QStringLiteral("%PROFDIR%/") + newName;
        if (!repository.update(record))
            qWarning() << "NewProfile::finish: could not rename the profile row of" << oldName;
    }
    // Only now: the profile finds its row by this name, and a save under the new name before the
    // row was renamed would have made a second row.
    profile->user->setUserName(newName);
    if (open) {
        if (m_hooks.restartApplication)
            m_hooks.restartApplication();
        QCoreApplication::processEvents();
        return;
    }
    if (m_hooks.refreshProfileSelector)
        m_hooks.refreshProfileSelector();
    accept();
}

void NewProfile::on_textBrowser_anchorClicked(const QUrl &url)
{
    QDialog window(this);
    window.setMinimumSize(600, 500);
    auto *layout = new QVBoxLayout(&window);
    auto *browser = new QTextBrowser(&window);
    layout->addWidget(browser);
    auto *close = new QPushButton(tr("Close this window"), &window);
    layout->addWidget(close);
    connect(close, &QPushButton::clicked, &window, &QDialog::close);
    QFile file(url.toString().replace(QLatin1String("qrc:"), QLatin1String(":")));
    if (file.open(QIODevice::ReadOnly))
        browser->setPlainText(QString::fromUtf8(file.readAll()));
    window.exec();
}
