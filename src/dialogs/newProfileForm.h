#pragma once

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QTextEdit;

// The profile wizard's widgets, one member per object named as the object. It owns nothing: the
// dialog's children go with the dialog.
struct NewProfileForm
{
    // Builds the five pages and the buttons on dialog, applies the texts and then connects the
    // dialog's on_<object>_<signal> slots by name.
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

    QStackedWidget *stackedWidget = nullptr;
    QTextBrowser *textBrowser = nullptr;
    QCheckBox *agreeCheckbox = nullptr;
    QLineEdit *userNameEdit = nullptr;
    QComboBox *countryCombo = nullptr;
    QComboBox *timezoneCombo = nullptr;
    QLabel *userPageInstructions = nullptr;
    QLineEdit *firstNameEdit = nullptr;
    QLineEdit *lastNameEdit = nullptr;
    QDateEdit *dobEdit = nullptr;
    QComboBox *genderCombo = nullptr;
    QDoubleSpinBox *heightEdit = nullptr;
    QDoubleSpinBox *heightEdit2 = nullptr;
    QComboBox *heightCombo = nullptr;
    QTextEdit *addressEdit = nullptr;
    QLineEdit *emailEdit = nullptr;
    QLineEdit *phoneEdit = nullptr;
    QLabel *personalPageInstructions = nullptr;
    QDateEdit *dateDiagnosedEdit = nullptr;
    QDoubleSpinBox *untreatedAHIEdit = nullptr;
    QComboBox *cpapModeCombo = nullptr;
    QDoubleSpinBox *minPressureEdit = nullptr;
    QDoubleSpinBox *maxPressureEdit = nullptr;
    QPlainTextEdit *cpapNotes = nullptr;
    QLabel *cpapPageInstructions = nullptr;
    QLineEdit *doctorNameEdit = nullptr;
    QLineEdit *doctorPracticeEdit = nullptr;
    QLineEdit *doctorPatientIDEdit = nullptr;
    QTextEdit *doctorAddressEdit = nullptr;
    QLineEdit *doctorPhoneEdit = nullptr;
    QLineEdit *doctorEmailEdit = nullptr;
    QLabel *doctorPageInstructions = nullptr;
    QLabel *AppTitle = nullptr;
    QLabel *versionLabel = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *backButton = nullptr;
    QPushButton *nextButton = nullptr;
};
