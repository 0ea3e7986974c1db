#include <QtTest>

#include "dialogs/newProfile.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/cpapSettings.h"
#include "DormLib/profiles/doctorInfo.h"
#include "DormLib/profiles/generalProfileSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"

#include "support/modalAnswers.h"
#include "support/profileFolder.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimeZone>

#include <functional>
#include <memory>

class tst_newProfile : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    ProfileFolder m_folder;
    std::unique_ptr<NewProfile> m_wizard;
    QStringList m_calls;

    template <typename T> T *child(const char *name) const { return m_wizard->findChild<T *>(QLatin1String(name)); }
    int page() const { return child<QStackedWidget>("stackedWidget")->currentIndex(); }
    QPushButton *next() const { return child<QPushButton>("nextButton"); }

    // A stored profile that is listed but not open.
    static Profile *makeProfile(const QString &name)
    {
        Profile *profile = Profiles::Create(name);
        p_profile = nullptr;
        return profile;
    }
    void makeWizard(const QString &name = QString())
    {
        m_wizard = std::make_unique<NewProfile>(nullptr, name);
        NewProfileHooks hooks;
        hooks.updateWeight = [this]() { m_calls << QStringLiteral("updateWeight"); };
        hooks.generateStatistics = [this]() { m_calls << QStringLiteral("generateStatistics"); };
        hooks.closeCurrentProfile = [this]() {
            m_calls << QStringLiteral("closeCurrentProfile");
            p_profile = nullptr;
        };
        hooks.restartApplication = [this]() { m_calls << QStringLiteral("restartApplication"); };
        hooks.refreshProfileSelector = [this]() { m_calls << QStringLiteral("refreshProfileSelector"); };
        m_wizard->setHooks(hooks);
    }
    // Next until the last page, then Finish, answering the boxes with buttons.
    QStringList finish(const QStringList &buttons = {QStringLiteral("Yes")})
    {
        const int last = child<QStackedWidget>("stackedWidget")->count() - 1;
        ModalAnswers answers(buttons);
        for (int i = 0; i < last && page() < last && page() > 0; ++i)
            next()->click();
        if (page() == last)
            next()->click();
        QCoreApplication::processEvents();
        return answers.texts;
    }
    static QString profilesFolder() { return GetAppData() + QStringLiteral("/Profiles/"); }

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_newProfile"))); }
    void init()
    {
        QVERIFY(m_folder.open());
        m_calls.clear();
    }
    void cleanup()
    {
        m_wizard.reset();
        p_profile = nullptr;
        m_folder.close();
    }

    void dateFormat_data()
    {
        QTest::addColumn<QString>("shortFormat");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two-digit year") << "dd/MM/yy" << "dd/MM/yyyy";
        QTest::newRow("four-digit year") << "M/d/yyyy" << "M/d/yyyy";
        // The test is made on the lower-case form, the replacement is case-sensitive.
        QTest::newRow("upper-case year") << "dd.MM.YY" << "dd.MM.YY";
    }
    void dateFormat()
    {
        QFETCH(QString, shortFormat);
        QFETCH(QString, shown);
        QCOMPARE(NewProfile::dateFormat(shortFormat), shown);
    }

    void timeZoneText_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("offset");
        QTest::newRow("half hours east") << QByteArray("Asia/Kolkata") << "UTC5.50)";
        QTest::newRow("west") << QByteArray("America/Sao_Paulo") << "UTC-3.00)";
        QTest::newRow("UTC") << QByteArray("UTC") << "UTC0.00)";
    }
    void timeZoneText()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, offset);
        if (!QTimeZone::isTimeZoneIdAvailable(id))
            QSKIP("The platform's time-zone database lacks the zone");
        const QString text = NewProfile::timeZoneText(id, QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC));
        QVERIFY2(text.startsWith(QString::fromLatin1(id) + QStringLiteral(" (")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral(", ") + offset), qPrintable(text));
    }

    void heightConversions()
    {
        double feet = 0.0;
        double inches = 0.0;
        NewProfile::cmToFeetInches(175.0, feet, inches);
        QCOMPARE(feet, 5.0);
        QCOMPARE(inches, 8.9);
        QCOMPARE(NewProfile::feetInchesToCm(5.0, 9.0), 175.3);
    }

    void pages()
    {
        makeWizard();
        QCOMPARE(page(), 0);
        QVERIFY(!next()->isEnabled());
        QVERIFY(!child<QPushButton>("backButton")->isEnabled());
        child<QCheckBox>("agreeCheckbox")->click();
        QVERIFY(next()->isEnabled());
        next()->click();
        QCOMPARE(page(), 1);
        {
            ModalAnswers answers;
            next()->click();
            QCOMPARE(answers.texts, QStringList{QStringLiteral("Please provide a username for this profile")});
        }
        QCOMPARE(page(), 1);
        child<QLineEdit>("userNameEdit")->setText(QStringLiteral("amy"));
        for (int i = 0; i < 3; ++i)
            next()->click();
        QCOMPARE(page(), 4);
        QCOMPARE(next()->text(), QStringLiteral("Finish"));
        for (int i = 0; i < 5; ++i)
            child<QPushButton>("backButton")->click();
        // The welcome page stays reachable only when the wizard started on it.
        QCOMPARE(page(), 0);
        QCOMPARE(next()->text(), QStringLiteral("Next"));
        QVERIFY(!child<QPushButton>("backButton")->isEnabled());

        makeWizard();
        m_wizard->skipWelcomePage();
        QCOMPARE(page(), 1);
        child<QLineEdit>("userNameEdit")->setText(QStringLiteral("amy"));
        next()->click();
        QCOMPARE(page(), 2);
        child<QPushButton>("backButton")->click();
        child<QPushButton>("backButton")->click();
        QCOMPARE(page(), 1);
        QVERIFY(!child<QPushButton>("backButton")->isEnabled());
    }

    // A name that cannot be a folder name, or that no folder can take, is refused on the name page:
    // nothing is made.
    void refusesNamesThatLeaveTheProfilesFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("dot dot") << "..";
        QTest::newRow("dot") << ".";
        QTest::newRow("slash") << "../../home";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("brace") << "{home}";
        QTest::newRow("control character") << QStringLiteral("a") + QChar(1) + QStringLiteral("b");
        QTest::newRow("too long for a folder") << QString(300, u'n');
    }
    void refusesNamesThatLeaveTheProfilesFolder()
    {
        QFETCH(QString, name);
        const QStringList before = QDir(GetAppData()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        makeWizard();
        m_wizard->skipWelcomePage();
        child<QLineEdit>("userNameEdit")->setText(name);
        ModalAnswers answers;
        next()->click();
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Error")});
        QVERIFY2(answers.texts.value(0).startsWith(QStringLiteral("The profile name")), qPrintable(answers.texts.value(0)));
        // The words every dialog that names a profile uses.
        QCOMPARE(answers.texts.value(0), Profiles::nameRefusal(name));
        QCOMPARE(page(), 1);
        QVERIFY(profileList.isEmpty());
        QCOMPARE(QDir(GetAppData()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // Finish writes every field into a new profile, records it as the last used one, and leaves
    // opening it to the window.
    void createsProfileWithEveryField()
    {
        makeWizard();
        m_wizard->skipWelcomePage();
        child<QLineEdit>("userNameEdit")->setText(QStringLiteral("  new   user "));
        child<QLineEdit>("firstNameEdit")->setText(QStringLiteral("Ann"));
        child<QLineEdit>("lastNameEdit")->setText(QStringLiteral("Lee"));
        child<QDateEdit>("dobEdit")->setDate(QDate(1970, 5, 6));
        child<QComboBox>("genderCombo")->setCurrentIndex(2);
        child<QComboBox>("heightCombo")->setCurrentIndex(1);
        child<QDoubleSpinBox>("heightEdit")->setValue(5);
        child<QDoubleSpinBox>("heightEdit2")->setValue(9);
        child<QTextEdit>("addressEdit")->setPlainText(QStringLiteral("1 Road\nTown"));
        child<QLineEdit>("emailEdit")->setText(QStringLiteral("ann@x.org"));
        child<QLineEdit>("phoneEdit")->setText(QStringLiteral("123"));
        child<QDateEdit>("dateDiagnosedEdit")->setDate(QDate(2020, 1, 2));
        child<QDoubleSpinBox>("untreatedAHIEdit")->setValue(31.5);
        child<QComboBox>("cpapModeCombo")->setCurrentIndex(0);
        child<QDoubleSpinBox>("minPressureEdit")->setValue(6);
        child<QDoubleSpinBox>("maxPressureEdit")->setValue(14);
        child<QPlainTextEdit>("cpapNotes")->setPlainText(QStringLiteral("notes"));
        child<QLineEdit>("doctorNameEdit")->setText(QStringLiteral("Dr Who"));
        child<QLineEdit>("doctorPracticeEdit")->setText(QStringLiteral("Tardis"));
        child<QLineEdit>("doctorPatientIDEdit")->setText(QStringLiteral("P1"));
        child<QTextEdit>("doctorAddressEdit")->setPlainText(QStringLiteral("Box"));
        child<QLineEdit>("doctorPhoneEdit")->setText(QStringLiteral("999"));
        child<QLineEdit>("doctorEmailEdit")->setText(QStringLiteral("dr@x.org"));

        const QStringList texts = finish();
        QCOMPARE(texts, QStringList{QStringLiteral("Accept and save this information?")});
        QCOMPARE(m_wizard->result(), int(QDialog::Accepted));
        const QString name = QStringLiteral("new user");
        Profile *profile = Profiles::Get(name);
        QVERIFY(profile);
        QVERIFY(!p_profile);
        QCOMPARE(appSettings->profile(), name);
        QVERIFY(ProfileRepository().findByUsername(name).id > 0);
        QVERIFY(QFileInfo(profilesFolder() + name).isDir());
        const UserInfo *user = profile->user;
        QCOMPARE(QStringList({user->firstName(), user->lastName(), user->address(), user->emailAddress(), user->phone()}),
                 QStringList({"Ann", "Lee", "1 Road\nTown", "ann@x.org", "123"}));
        QCOMPARE(user->dob(), QDate(1970, 5, 6));
        QCOMPARE(user->gender(), 2);
        QCOMPARE(user->height(), 175.3);
        QCOMPARE(profile->general->unitSystem(), 2);
        QCOMPARE(profile->cpap->dateDiagnosed(), QDate(2020, 1, 2));
        QCOMPARE(profile->cpap->untreatedAHI(), 31.5f);
        QCOMPARE(profile->cpap->cpapPrescribedMode(), 0);
        QCOMPARE(profile->cpap->cpapPrescribedMinPressure(), 6.0f);
        // Hidden while the mode is CPAP, stored all the same.
        QCOMPARE(profile->cpap->cpapPrescribedMaxPressure(), 14.0f);
        QCOMPARE(profile->cpap->cpapNotes(), QStringLiteral("notes"));
        const DoctorInfo *doctor = profile->doctor;
        QCOMPARE(QStringList({doctor->doctorName(), doctor->doctorPractice(), doctor->doctorPatientID(),
                              doctor->doctorAddress(), doctor->doctorPhone(), doctor->doctorEmail()}),
                 QStringList({"Dr Who", "Tardis", "P1", "Box", "999", "dr@x.org"}));
        QCOMPARE(user->timeZone(), child<QComboBox>("timezoneCombo")->currentText());
        QCOMPARE(user->country(), child<QComboBox>("countryCombo")->currentText());
        QCOMPARE(m_calls, QStringList({"updateWeight", "generateStatistics"}));
    }

    void declinedFinishWritesNothing()
    {
        makeWizard();
        m_wizard->skipWelcomePage();
        child<QLineEdit>("userNameEdit")->setText(QStringLiteral("amy"));
        QCOMPARE(finish({QStringLiteral("No")}), QStringList{QStringLiteral("Accept and save this information?")});
        QCOMPARE(page(), 4);
        QVERIFY(profileList.isEmpty());
        QVERIFY(!QFileInfo::exists(profilesFolder() + QStringLiteral("amy")));
        QVERIFY(m_calls.isEmpty());
    }

    // A new profile starts at the system's country and time zone, also where the system's locale
    // names no country and its zone is listed under another name.
    void newProfileStartsAtTheSystemsPlace_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("zoneIds");
        QTest::addColumn<QString>("country");

        // The built-in US English sets no locale: the chosen language tells.
        QTest::newRow("UTC, US English") << QByteArray("Etc/UTC") << "C" << QStringList{"Etc/UTC", "UTC"}
                                         << "United States";
        QTest::newRow("UTC, German translation") << QByteArray("UTC") << "de_DE" << QStringList{"UTC"} << "Germany";
        QTest::newRow("Paris") << QByteArray("Europe/Paris") << "C" << QStringList{"Europe/Paris"} << "France";
    }
    void newProfileStartsAtTheSystemsPlace()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, language);
        QFETCH(QStringList, zoneIds);
        QFETCH(QString, country);

        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QByteArray savedZone = qgetenv("TZ");
        const QLocale savedLocale;
        qputenv("TZ", zone);
        QLocale::setDefault(QLocale(language));
        if (appSettings)
            appSettings->setLanguage(QStringLiteral("en_US"));
        makeWizard();
        if (hadZone)
            qputenv("TZ", savedZone);
        else
            qunsetenv("TZ");
        QLocale::setDefault(savedLocale);

        // The locale the tests run in may name a country of its own.
        if (QLocale::system().territory() == QLocale::AnyTerritory)
            QCOMPARE(child<QComboBox>("countryCombo")->currentText(), country);
        const QString chosen = child<QComboBox>("timezoneCombo")->currentData().toString();
        const QStringList listed = [&] {
            QStringList ids;
            for (const QString &id : zoneIds) {
                if (QTimeZone::availableTimeZoneIds().contains(id.toLatin1()))
                    ids << id;
            }
            return ids;
        }();
        QVERIFY(!listed.isEmpty());
        QCOMPARE(chosen, listed.first());
    }

    void editShowsStoredProfile()
    {
        Profile *amy = makeProfile(QStringLiteral("amy"));
        amy->user->setFirstName(QStringLiteral("Amy"));
        amy->user->setHeight(175.0);
        amy->general->setUnitSystem(2);
        amy->cpap->setCPAPPrescribedMode(1);
        amy->cpap->setCPAPNotes(QStringLiteral("line"));
        amy->user->setTimeZone(QStringLiteral("Nowhere/Gone (XYZ, UTC9.00)"));
        makeWizard(QStringLiteral("amy"));
        m_wizard->edit(QStringLiteral("amy"));
        QCOMPARE(page(), 1);
        QCOMPARE(child<QLineEdit>("userNameEdit")->text(), QStringLiteral("amy"));
        QCOMPARE(child<QLineEdit>("firstNameEdit")->text(), QStringLiteral("Amy"));
        QCOMPARE(child<QPlainTextEdit>("cpapNotes")->toPlainText(), QStringLiteral("line"));
        QCOMPARE(child<QComboBox>("cpapModeCombo")->currentIndex(), 1);
        QVERIFY(!child<QDoubleSpinBox>("maxPressureEdit")->isHidden());
        // Stored in imperial units: 175 cm show as 5 ft 8.9 in.
        QCOMPARE(child<QComboBox>("heightCombo")->currentIndex(), 1);
        QCOMPARE(child<QDoubleSpinBox>("heightEdit")->value(), 5.0);
        QCOMPARE(child<QDoubleSpinBox>("heightEdit2")->value(), 8.9);
        QCOMPARE(child<QComboBox>("countryCombo")->currentText(), QStringLiteral("Select Country"));
        // A stored zone text that no longer matches gives the system zone.
        const int own = child<QComboBox>("timezoneCombo")->findData(QTimeZone::systemTimeZoneId());
        if (own >= 0)
            QCOMPARE(child<QComboBox>("timezoneCombo")->currentIndex(), own);

        // Switching units without touching a height box writes the unit system only.
        child<QComboBox>("heightCombo")->setCurrentIndex(0);
        QCOMPARE(child<QDoubleSpinBox>("heightEdit")->value(), 175.0);
        finish();
        QCOMPARE(amy->general->unitSystem(), 1);
        QCOMPARE(amy->user->height(), 175.0);
        QCOMPARE(amy->user->country(), QStringLiteral("Select Country"));
        QCOMPARE(m_calls, QStringList({"updateWeight", "generateStatistics"}));
    }

    // A listed profile that is not open: folder, list entry and row take the new name.
    void renamesProfile()
    {
        Profile *amy = makeProfile(QStringLiteral("amy"));
        QDir().mkpath(profilesFolder() + QStringLiteral("amy/Backup"));
        makeWizard(QStringLiteral("amy"));
        m_wizard->edit(QStringLiteral("amy"));
        child<QLineEdit>("userNameEdit")->setText(QStringLiteral(" zoe "));
        finish();
        QCOMPARE(m_wizard->result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo(profilesFolder() + QStringLiteral("zoe/Backup")).isDir());
        QVERIFY(!QFileInfo::exists(profilesFolder() + QStringLiteral("amy")));
        QCOMPARE(profileList.value(QStringLiteral("zoe")), amy);
        QVERIFY(!profileList.contains(QStringLiteral("amy")));
        const ProfileRecord row = ProfileRepository().findByUsername(QStringLiteral("zoe"));
        QVERIFY(row.id > 0);
        QCOMPARE(row.data_folder, QStringLiteral("%PROFDIR%/zoe"));
        QCOMPARE(ProfileRepository().findByUsername(QStringLiteral("amy")).id, qint64(0));
        QCOMPARE(amy->user->userName(), QStringLiteral("zoe"));
        QCOMPARE(m_calls, QStringList{QStringLiteral("refreshProfileSelector")});
        // Saved under the new name, the profile keeps its one row.
        QVERIFY(amy->Save(QString()));
        QCOMPARE(m_folder.db()->scalar(QStringLiteral("SELECT COUNT(*) FROM profiles")).toInt(), 1);
    }

    void renameToUsedNameIsRefused()
    {
        makeProfile(QStringLiteral("amy"));
        makeProfile(QStringLiteral("bob"));
        makeWizard(QStringLiteral("amy"));
        m_wizard->edit(QStringLiteral("amy"));
        child<QLineEdit>("userNameEdit")->setText(QStringLiteral("bob"));
        const QStringList texts = finish();
        QCOMPARE(texts.value(1),
                 QStringLiteral("The name \"bob\" is already used by another profile. Please choose a different name."));
        QCOMPARE(page(), 1);
        QCOMPARE(child<QLineEdit>("userNameEdit")->text(), QStringLiteral("bob"));
        QVERIFY(QFileInfo(profilesFolder() + QStringLiteral("amy")).isDir());
        QVERIFY(ProfileRepository().findByUsername(QStringLiteral("amy")).id > 0);
    }

    // Renaming the open profile closes it and restarts the program through the window.
    void renamesOpenProfile()
    {
        Profile *amy = makeProfile(QStringLiteral("amy"));
        p_profile = amy;
        makeWizard(QStringLiteral("amy"));
        m_wizard->edit(QStringLiteral("amy"));
        child<QLineEdit>("userNameEdit")->setText(QStringLiteral("zoe"));
        finish();
        QCOMPARE(m_calls, QStringList({"closeCurrentProfile", "restartApplication"}));
        QCOMPARE(appSettings->profile(), QStringLiteral("zoe"));
        QVERIFY(ProfileRepository().findByUsername(QStringLiteral("zoe")).id > 0);
        QVERIFY(QFileInfo(profilesFolder() + QStringLiteral("zoe")).isDir());
    }

    void pictures()
    {
        makeWizard();
        m_wizard->resize(667, 440);
        const int count = child<QStackedWidget>("stackedWidget")->count();
        for (int i = 0; i < count; ++i) {
            child<QStackedWidget>("stackedWidget")->setCurrentIndex(i);
            QVERIFY(m_wizard->grab().save(testfiles::picturePath(QStringLiteral("newProfilePage%1.png").arg(i))));
        }
    }
};

QUILM_TEST_MAIN(tst_newProfile)
#include "tst_newProfile.moc"
