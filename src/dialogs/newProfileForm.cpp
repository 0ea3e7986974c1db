#include "dialogs/newProfileForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

template <typename T> T *named(QWidget *parent, const char *name)
{
    T *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *label(QWidget *parent, const char *name)
{
    return named<QLabel>(parent, name);
}

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel *instructions(QWidget *parent, const char *name)
{
    QLabel *note = label(parent, name);
    note->setWordWrap(true);
    note->setTextFormat(Qt::RichText);
    return note;
}

// A multi-line box where Tab moves on, as in the one-line boxes around it.
template <typename T> T *multiLine(QWidget *parent, const char *name)
{
    T *edit = named<T>(parent, name);
    edit->setMinimumHeight(55);
    edit->setTabChangesFocus(true);
    return edit;
}

QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto *edit = named<QDateEdit>(parent, name);
    edit->setCalendarPopup(true);
    return edit;
}

void setText(QDialog *dialog, const char *name, const QString &text)
{
    if (auto *widget = dialog->findChild<QLabel *>(QLatin1String(name)))
        widget->setText(text);
    else if (auto *box = dialog->findChild<QGroupBox *>(QLatin1String(name)))
        box->setTitle(text);
    else if (auto *button = dialog->findChild<QAbstractButton *>(QLatin1String(name)))
        button->setText(text);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("NewProfile", text);
}

} // namespace

void NewProfileForm::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("NewProfile"));
    dialog->resize(667, 440);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/icons/logo-sm.png")));
    auto *outer = new QVBoxLayout(dialog);
    auto *columns = new QHBoxLayout;
    outer->addLayout(columns, 1);

    stackedWidget = named<QStackedWidget>(dialog, "stackedWidget");
    columns->addWidget(stackedWidget, 1);

    // Page 0: the welcome text and the agreement.
    auto *welcomePage = named<QWidget>(stackedWidget, "welcomePage");
    auto *welcomeLayout = new QVBoxLayout(welcomePage);
    textBrowser = named<QTextBrowser>(welcomePage, "textBrowser");
    textBrowser->setOpenLinks(false);
    textBrowser->setOpenExternalLinks(false);
    welcomeLayout->addWidget(textBrowser);
    agreeCheckbox = named<QCheckBox>(welcomePage, "agreeCheckbox");
    welcomeLayout->addWidget(agreeCheckbox);
    stackedWidget->addWidget(welcomePage);

    // Page 1: name and locale.
    auto *userPage = named<QWidget>(stackedWidget, "userPage");
    auto *userLayout = new QVBoxLayout(userPage);
    auto *profileGroup = named<QGroupBox>(userPage, "profileGroup");
    auto *profileLayout = new QFormLayout(profileGroup);
    userNameEdit = named<QLineEdit>(profileGroup, "userNameEdit");
    profileLayout->addRow(label(profileGroup, "userNameLabel"), userNameEdit);
    userLayout->addWidget(profileGroup);
    auto *localeGroup = named<QGroupBox>(userPage, "localeGroup");
    auto *localeLayout = new QGridLayout(localeGroup);
    countryCombo = named<QComboBox>(localeGroup, "countryCombo");
    timezoneCombo = named<QComboBox>(localeGroup, "timezoneCombo");
    localeLayout->addWidget(label(localeGroup, "countryLabel"), 1, 0);
    localeLayout->addWidget(countryCombo, 1, 1);
    localeLayout->addWidget(label(localeGroup, "timezoneLabel"), 2, 0);
    localeLayout->addWidget(timezoneCombo, 2, 1);
    localeLayout->setColumnStretch(1, 1);
    userLayout->addWidget(localeGroup);
    userPageInstructions = instructions(userPage, "userPageInstructions");
    userLayout->addWidget(userPageInstructions);
    userLayout->addStretch(1);
    stackedWidget->addWidget(userPage);

    // Page 2: personal and contact information.
    auto *personalPage = named<QWidget>(stackedWidget, "personalPage");
    auto *personalLayout = new QVBoxLayout(personalPage);
    auto *personalGroup = named<QGroupBox>(personalPage, "personalGroup");
    auto *personalForm = new QFormLayout(personalGroup);
    firstNameEdit = named<QLineEdit>(personalGroup, "firstNameEdit");
    personalForm->addRow(label(personalGroup, "firstNameLabel"), firstNameEdit);
    lastNameEdit = named<QLineEdit>(personalGroup, "lastNameEdit");
    personalForm->addRow(label(personalGroup, "lastNameLabel"), lastNameEdit);
    auto *dobRow = new QHBoxLayout;
    dobEdit = dateEdit(personalGroup, "dobEdit");
    dobRow->addWidget(dobEdit, 1);
    dobRow->addWidget(label(personalGroup, "genderLabel"));
    genderCombo = named<QComboBox>(personalGroup, "genderCombo");
    genderCombo->addItems({QString(), QString(), QString()});
    dobRow->addWidget(genderCombo, 1);
    personalForm->addRow(label(personalGroup, "dobLabel"), dobRow);
    auto *heightRow = new QHBoxLayout;
    heightEdit = named<QDoubleSpinBox>(personalGroup, "heightEdit");
    heightEdit->setRange(0.0, 350.0);
    heightEdit2 = named<QDoubleSpinBox>(personalGroup, "heightEdit2");
    heightEdit2->setRange(0.0, 12.0);
    heightEdit2->setSingleStep(1.0);
    heightEdit2->hide();
    heightCombo = named<QComboBox>(personalGroup, "heightCombo");
    heightCombo->addItems({QString(), QString()});
    heightRow->addWidget(heightEdit, 1);
    heightRow->addWidget(heightEdit2, 1);
    heightRow->addWidget(heightCombo);
    personalForm->addRow(label(personalGroup, "heightLabel"), heightRow);
    personalLayout->addWidget(personalGroup);
    auto *contactGroup = named<QGroupBox>(personalPage, "contactGroup");
    auto *contactForm = new QFormLayout(contactGroup);
    addressEdit = multiLine<QTextEdit>(contactGroup, "addressEdit");
    contactForm->addRow(label(contactGroup, "addressLabel"), addressEdit);
    emailEdit = named<QLineEdit>(contactGroup, "emailEdit");
    contactForm->addRow(label(contactGroup, "emailLabel"), emailEdit);
    phoneEdit = named<QLineEdit>(contactGroup, "phoneEdit");
    contactForm->addRow(label(contactGroup, "phoneLabel"), phoneEdit);
    personalLayout->addWidget(contactGroup);
    personalPageInstructions = instructions(personalPage, "personalPageInstructions");
    personalLayout->addWidget(personalPageInstructions);
    stackedWidget->addWidget(personalPage);

    // Page 3: the prescription.
    auto *cpapPage = named<QWidget>(stackedWidget, "cpapPage");
    auto *cpapLayout = new QVBoxLayout(cpapPage);
    auto *cpapGroup = named<QGroupBox>(cpapPage, "cpapGroup");
    auto *cpapForm = new QFormLayout(cpapGroup);
    dateDiagnosedEdit = dateEdit(cpapGroup, "dateDiagnosedEdit");
    cpapForm->addRow(label(cpapGroup, "dateDiagnosedLabel"), dateDiagnosedEdit);
    untreatedAHIEdit = named<QDoubleSpinBox>(cpapGroup, "untreatedAHIEdit");
    untreatedAHIEdit->setRange(0.0, 999.99);
    untreatedAHIEdit->setDecimals(2);
    cpapForm->addRow(label(cpapGroup, "untreatedAHILabel"), untreatedAHIEdit);
    cpapModeCombo = named<QComboBox>(cpapGroup, "cpapModeCombo");
    cpapModeCombo->addItems({QString(), QString(), QString(), QString()});
    cpapForm->addRow(label(cpapGroup, "cpapModeLabel"), cpapModeCombo);
    auto *pressureRow = new QHBoxLayout;
    minPressureEdit = named<QDoubleSpinBox>(cpapGroup, "minPressureEdit");
    maxPressureEdit = named<QDoubleSpinBox>(cpapGroup, "maxPressureEdit");
    pressureRow->addWidget(minPressureEdit);
    pressureRow->addWidget(maxPressureEdit);
    cpapForm->addRow(label(cpapGroup, "pressureLabel"), pressureRow);
    cpapNotes = multiLine<QPlainTextEdit>(cpapGroup, "cpapNotes");
    cpapForm->addRow(label(cpapGroup, "cpapNotesLabel"), cpapNotes);
    cpapLayout->addWidget(cpapGroup);
    cpapPageInstructions = instructions(cpapPage, "cpapPageInstructions");
    cpapLayout->addWidget(cpapPageInstructions);
    stackedWidget->addWidget(cpapPage);

    // Page 4: the doctor.
    auto *doctorPage = named<QWidget>(stackedWidget, "doctorPage");
    auto *doctorLayout = new QVBoxLayout(doctorPage);
    auto *doctorGroup = named<QGroupBox>(doctorPage, "doctorGroup");
    auto *doctorForm = new QFormLayout(doctorGroup);
    doctorNameEdit = named<QLineEdit>(doctorGroup, "doctorNameEdit");
    doctorForm->addRow(label(doctorGroup, "doctorNameLabel"), doctorNameEdit);
    doctorForm->addRow(separator(doctorGroup));
    doctorPracticeEdit = named<QLineEdit>(doctorGroup, "doctorPracticeEdit");
    doctorForm->addRow(label(doctorGroup, "doctorPracticeLabel"), doctorPracticeEdit);
    doctorPatientIDEdit = named<QLineEdit>(doctorGroup, "doctorPatientIDEdit");
    doctorForm->addRow(label(doctorGroup, "doctorPatientIDLabel"), doctorPatientIDEdit);
    doctorForm->addRow(separator(doctorGroup));
    doctorAddressEdit = multiLine<QTextEdit>(doctorGroup, "doctorAddressEdit");
    doctorForm->addRow(label(doctorGroup, "doctorAddressLabel"), doctorAddressEdit);
    doctorForm->addRow(separator(doctorGroup));
    doctorPhoneEdit = named<QLineEdit>(doctorGroup, "doctorPhoneEdit");
    doctorForm->addRow(label(doctorGroup, "doctorPhoneLabel"), doctorPhoneEdit);
    doctorEmailEdit = named<QLineEdit>(doctorGroup, "doctorEmailEdit");
    doctorForm->addRow(label(doctorGroup, "doctorEmailLabel"), doctorEmailEdit);
    doctorLayout->addWidget(doctorGroup);
    doctorPageInstructions = instructions(doctorPage, "doctorPageInstructions");
    doctorLayout->addWidget(doctorPageInstructions);
    doctorLayout->addStretch(1);
    stackedWidget->addWidget(doctorPage);

    // Right of the pages: the logo, the name and the version.
    auto *side = new QVBoxLayout;
    auto *logo = label(dialog, "logoLabel");
    logo->setMaximumSize(128, 128);
    logo->setPixmap(QPixmap(QStringLiteral(":/icons/logo-lg.png")));
    logo->setScaledContents(true);
    side->addWidget(logo, 0, Qt::AlignHCenter);
    AppTitle = label(dialog, "AppTitle");
    QFont titleFont = AppTitle->font();
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    AppTitle->setFont(titleFont);
    AppTitle->setAlignment(Qt::AlignCenter);
    side->addWidget(AppTitle);
    versionLabel = label(dialog, "versionLabel");
    QFont italic = versionLabel->font();
    italic.setItalic(true);
    versionLabel->setFont(italic);
    versionLabel->setAlignment(Qt::AlignCenter);
    side->addWidget(versionLabel);
    side->addStretch(1);
    columns->addLayout(side);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton = named<QPushButton>(dialog, "cancelButton");
    backButton = named<QPushButton>(dialog, "backButton");
    nextButton = named<QPushButton>(dialog, "nextButton");
    for (QPushButton *button : {cancelButton, backButton, nextButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    outer->addLayout(buttons);
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void NewProfileForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(tr("Edit User Profile"));
    agreeCheckbox->setText(tr("I agree to all the conditions above."));
    setText(dialog, "profileGroup", tr("Profile Information"));
    setText(dialog, "userNameLabel", tr("Profile Name"));
    setText(dialog, "localeGroup", tr("Locale Settings"));
    setText(dialog, "countryLabel", tr("Country"));
    setText(dialog, "timezoneLabel", tr("TimeZone"));
    userPageInstructions->setText(
        QStringLiteral("<p>") + tr("Profile Name is required and may be any valid file name.")
        + QStringLiteral("</p><p><span style=\"color:#c00000;\">")
        + tr("For privacy, we recommend you not use your real name as the profile name.")
        + QStringLiteral("</span></p><p>") + tr("You can change the profile name at any time.") + QStringLiteral("</p>"));

    setText(dialog, "personalGroup", tr("Personal Information (for reports)"));
    setText(dialog, "firstNameLabel", tr("First Name"));
    setText(dialog, "lastNameLabel", tr("Last Name"));
    setText(dialog, "dobLabel", tr("D.O.B."));
    dialog->findChild<QLabel *>(QStringLiteral("dobLabel"))
        ->setToolTip(tr("It's totally ok to fib or skip this, but your rough age is needed to enhance accuracy of "
                        "certain calculations."));
    setText(dialog, "genderLabel", tr("Gender"));
    dialog->findChild<QLabel *>(QStringLiteral("genderLabel"))
        ->setToolTip(tr("Biological (birth) gender is sometimes needed to enhance the accuracy of a few "
                        "calculations, feel free to leave this blank and skip any of them."));
    genderCombo->setItemText(0, QString());
    genderCombo->setItemText(1, tr("Male"));
    genderCombo->setItemText(2, tr("Female"));
    setText(dialog, "heightLabel", tr("Height"));
    heightCombo->setItemText(0, tr("Metric"));
    heightCombo->setItemText(1, tr("English"));
    setText(dialog, "contactGroup", tr("Contact Information"));
    setText(dialog, "addressLabel", tr("Address"));
    setText(dialog, "emailLabel", tr("Email"));
    setText(dialog, "phoneLabel", tr("Phone"));
    personalPageInstructions->setText(
        tr("<p>Personal information is displayed on printed reports, and on the Statistics page if the "
           "<i>View/Show Personal Data</i> menu item is selected. It is not otherwise displayed.</p>"));

    setText(dialog, "cpapGroup", tr("CPAP Treatment Information"));
    setText(dialog, "dateDiagnosedLabel", tr("Date Diagnosed"));
    setText(dialog, "untreatedAHILabel", tr("Untreated AHI"));
    setText(dialog, "cpapModeLabel", tr("CPAP Mode"));
    cpapModeCombo->setItemText(0, tr("CPAP"));
    cpapModeCombo->setItemText(1, tr("APAP"));
    cpapModeCombo->setItemText(2, tr("Bi-Level"));
    cpapModeCombo->setItemText(3, tr("ASV"));
    setText(dialog, "pressureLabel", tr("RX Pressure"));
    setText(dialog, "cpapNotesLabel", tr("Notes"));
    const QString privateNote = tr("These fields are for your information and are not displayed other than in this "
                                   "dialog.");
    cpapPageInstructions->setText(privateNote);

    setText(dialog, "doctorGroup", tr("Doctors / Clinic Information"));
    setText(dialog, "doctorNameLabel", tr("Doctors Name"));
    setText(dialog, "doctorPracticeLabel", tr("Practice Name"));
    setText(dialog, "doctorPatientIDLabel", tr("Patient ID"));
    setText(dialog, "doctorAddressLabel", tr("Address"));
    setText(dialog, "doctorPhoneLabel", tr("Phone"));
    setText(dialog, "doctorEmailLabel", tr("Email"));
    doctorPageInstructions->setText(privateNote);

    AppTitle->setText(QStringLiteral("Quilm"));
    versionLabel->setText(tr("Version"));
    cancelButton->setText(tr("Cancel"));
    backButton->setText(tr("Back"));
    nextButton->setText(tr("Next"));
}
