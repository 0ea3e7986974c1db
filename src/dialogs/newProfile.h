#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QUrl;
struct NewProfileForm;

// What the wizard asks of the main window. Each may be left empty; the wizard checks first.
struct NewProfileHooks
{
    // The daily page re-applies its weight entry (new units or height give a new BMI).
    std::function<void()> updateWeight;
    std::function<void()> generateStatistics;
    std::function<void()> closeCurrentProfile;
    // Starts the program again; this one then ends its event loops.
    std::function<void()> restartApplication;
    std::function<void()> refreshProfileSelector;
};

// The wizard that creates a profile or edits one: welcome and agreement, name and locale,
// personal data, prescription and doctor. Finish writes every field into the profile's settings,
// saves it and, when an existing profile got a new name, moves its folder and row.
class NewProfile : public QDialog
{
    Q_OBJECT

public:
    // name: the profile being edited, empty for none; a later rename starts from it.
    explicit NewProfile(QWidget *parent = nullptr, const QString &name = QString());
    ~NewProfile() override;

    void setHooks(const NewProfileHooks &hooks) { m_hooks = hooks; }

    // Starts on the name page; the welcome page cannot be reached.
    void skipWelcomePage();
    // skipWelcomePage, then shows the profile of that name (made when it does not exist).
    void edit(const QString &name);

    // Height conversions of the unit boxes: tenths of an inch rounded, and millimetres rounded.
    static void cmToFeetInches(double cm, double &feet, double &inches);
    static double feetInchesToCm(double feet, double inches);
    // The locale's short date format with four-digit years.
    static QString dateFormat(const QString &shortFormat);
    // "Europe/Paris (CET, UTC1.00)" for the zone at the moment given.
    static QString timeZoneText(const QByteArray &id, const QDateTime &at);

private slots:
    void on_nextButton_clicked();
    void on_backButton_clicked();
    void on_agreeCheckbox_clicked(bool checked);
    void on_cpapModeCombo_activated(int index);
    void on_heightCombo_currentIndexChanged(int index);
    void on_heightEdit_valueChanged(double value);
    void on_heightEdit2_valueChanged(double value);
    void on_textBrowser_anchorClicked(const QUrl &url);

private:
    void fillCountries();
    void fillTimeZones();
    // Puts the system's time zone first in view: by its id, or by a listed zone that is the same
    // under another name ("UTC" for "Etc/UTC"). Leaves the choice alone when none is listed.
    void selectOwnTimeZone();
    void heightBoxChanged();
    void finish();
    // Shows the name page with name in its box.
    void backToNamePage(const QString &name);
    static QString welcomeHtml();

    NewProfileForm *ui = nullptr;
    NewProfileHooks m_hooks;
    int firstPage = 0;
    bool heightChanged = false;
    double heightCm = 0.0;
    QString oldName;
    QString newName;
};
