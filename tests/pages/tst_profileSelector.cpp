#include <QtTest>

#include "pages/profileSelector.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/machineRepository.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/profiles.h"
#include "DormLib/profiles/userInfo.h"

#include "support/modalAnswers.h"
#include "support/profileFolder.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

const QString kRefusal =
    QStringLiteral("The selected profile does not appear to contain any data and cannot be removed by Quilm");

// Answers the destroy confirmation: types word and presses Return, or clicks Cancel when word is null.
ModalAnswers::DialogAnswer confirmWith(const QString &word)
{
    return [word](QWidget *modal) {
        auto *edit = modal->findChild<QLineEdit *>();
        if (!edit || qobject_cast<QMessageBox *>(modal))
            return false;
        if (word.isNull()) {
            for (QPushButton *button : modal->findChildren<QPushButton *>()) {
                if (button->text() == QLatin1String("Cancel"))
                    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
            }
            return true;
        }
        edit->setText(word);
        QMetaObject::invokeMethod(
            edit, [edit]() { QTest::keyClick(edit, Qt::Key_Return); }, Qt::QueuedConnection);
        return true;
    };
}

void writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
}

} // namespace

class tst_profileSelector : public QObject
{
    Q_OBJECT

private:
    profilefolder::App m_app;
    ProfileFolder m_folder;
    std::unique_ptr<ProfileSelector> m_page;

    QTableView *view() const { return m_page->findChild<QTableView *>(QStringLiteral("profileView")); }
    template <typename T> T *child(const char *name) const { return m_page->findChild<T *>(QLatin1String(name)); }

    // A stored profile that is listed but not open.
    Profile *makeProfile(const QString &name, const QString &first = QString(), const QString &last = QString())
    {
        Profile *profile = Profiles::Create(name);
        if (!profile)
            return nullptr;
        profile->user->setFirstName(first);
        profile->user->setLastName(last);
        profile->Save(QString());
        p_profile = nullptr;
        return profile;
    }
    static qint64 rowId(const QString &name) { return ProfileRepository().findByUsername(name).id; }
    static void addMachine(const QString &profile, int number, int type, const QString &brand, const QString &model,
                           const QString &lastImported)
    {
        MachineRecord record;
        record.profile_id = rowId(profile);
        record.machine_id = number;
        record.loader_name = QStringLiteral("Test");
        record.machine_type = type;
        record.brand = brand;
        record.model = model;
        record.last_imported = lastImported;
        QVERIFY(MachineRepository().create(record) > 0);
    }
    // The cells of a shown row, joined by "|".
    QString shownRow(int row) const
    {
        QStringList cells;
        for (int column = 0; column < view()->model()->columnCount(); ++column)
            cells << view()->model()->index(row, column).data().toString();
        return cells.join(QLatin1Char('|'));
    }
    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < view()->model()->rowCount(); ++row)
            names << view()->model()->index(row, 0).data().toString();
        return names;
    }
    void makePage()
    {
        m_page = std::make_unique<ProfileSelector>();
        m_page->updateProfileList();
    }
    void selectRow(int row) { view()->setCurrentIndex(view()->model()->index(row, 0)); }
    static QString storedSetting(const QString &key)
    {
        for (const AppPreferenceRecord &record : AppPreferencesRepository().loadByCategory(QStringLiteral("ProfileSelector")))
            if (record.key == key)
                return record.value;
        return QString();
    }

private slots:
    void initTestCase() { QVERIFY(m_app.install(QStringLiteral("tst_profileSelector"))); }
    void init() { QVERIFY(m_folder.open()); }
    void cleanup()
    {
        m_page.reset();
        m_folder.close();
    }

    void listsProfilesWithNewestCpapDevice()
    {
        QVERIFY(makeProfile(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("Ray")));
        QVERIFY(makeProfile(QStringLiteral("amy")));
        // The newest CPAP device decides; a newer oximeter does not count.
        addMachine(QStringLiteral("bob"), 1, 1, QStringLiteral("Old"), QStringLiteral("S8"),
                   QStringLiteral("2024-01-01T10:00:00"));
        addMachine(QStringLiteral("bob"), 2, 1, QStringLiteral("New"), QStringLiteral("S10"),
                   QStringLiteral("2024-06-01T10:00:00"));
        addMachine(QStringLiteral("bob"), 3, 2, QStringLiteral("Oxi"), QStringLiteral("O1"),
                   QStringLiteral("2025-01-01T10:00:00"));
        const qint64 bobInfo = m_folder.db()->scalar(QStringLiteral("SELECT id FROM user_info WHERE profile_id = ?"),
                                                     {rowId(QStringLiteral("bob"))})
                                   .toLongLong();
        QVERIFY(bobInfo > 0);
        m_folder.db()->exec(QStringLiteral("DELETE FROM user_info WHERE profile_id = ?"), {rowId(QStringLiteral("amy"))});

        makePage();
        const QString date = QLocale::system().toString(QDateTime::fromString(QStringLiteral("2024-06-01T10:00:00"), Qt::ISODate),
                                                         QLocale::system().dateFormat(QLocale::ShortFormat));
        QCOMPARE(shownRow(0), QStringLiteral("amy|||Id: 0||"));
        QCOMPARE(shownRow(1), QStringLiteral("bob|New|S10|Id: %1|%2|Ray, Bob").arg(bobInfo).arg(date));
        QCOMPARE(child<QLabel>("profileInfoLabel")->text(), QStringLiteral("Please select or create a profile..."));
        QVERIFY(!child<QPushButton>("buttonOpenProfile")->isEnabled());
    }

    void emptyDatabase()
    {
        makePage();
        QCOMPARE(view()->model()->rowCount(), 0);
        QCOMPARE(child<QLabel>("profileInfoLabel")->text(), QStringLiteral("You must create a profile"));
        QCOMPARE(m_page->selectedProfile(), QString());
    }

    void nameColumn_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sortKey");
        QTest::newRow("first only") << "Ann" << "" << "" << ", Ann";
        QTest::newRow("both") << "Ann" << "Lee" << "Lee, Ann" << "Lee, Ann";
        QTest::newRow("last only") << "" << "Lee" << "Lee, " << "Lee";
    }
    void nameColumn()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QVERIFY(makeProfile(QStringLiteral("p"), first, last));
        makePage();
        QFETCH(QString, shown);
        QFETCH(QString, sortKey);
        const QModelIndex cell = view()->model()->index(0, 5);
        QCOMPARE(cell.data().toString(), shown);
        QCOMPARE(cell.data(Qt::UserRole + 3).toString(), sortKey);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("brand, any case") << "med" << QStringList{"amy"};
        QTest::newRow("person") << "ray" << QStringList{"bob"};
        QTest::newRow("wildcard") << "?lph?" << QStringList{"bob"};
        QTest::newRow("Other Data is not searched") << "Id:" << QStringList{};
        QTest::newRow("empty shows all") << "" << QStringList{"amy", "bob"};
    }
    void filter()
    {
        QFETCH(QString, text);
        QVERIFY(makeProfile(QStringLiteral("amy")));
        QVERIFY(makeProfile(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("Ray")));
        addMachine(QStringLiteral("amy"), 1, 1, QStringLiteral("MEDCO"), QStringLiteral("X"), QStringLiteral("2024-01-01T00:00:00"));
        addMachine(QStringLiteral("bob"), 1, 1, QStringLiteral("Alpha"), QStringLiteral("Y"), QStringLiteral("2024-01-01T00:00:00"));
        makePage();
        QFETCH(QStringList, shown);
        child<QLineEdit>("profileFilter")->setText(text);
        QCOMPARE(shownNames(), shown);
        child<QToolButton>("resetFilterButton")->click();
        QCOMPARE(shownNames(), QStringList({"amy", "bob"}));
    }

    // Clicks (1 ascending), (4 descending), (1 ascending): stored as "4:1;1:0", and the next page
    // sorts by brand with ties by newest import.
    void sortHistoryIsStoredAndApplied()
    {
        for (const auto &[name, brand, date] :
             {std::tuple{"a", "Beta", "2024-01-02T00:00:00"}, std::tuple{"b", "Alpha", "2024-01-01T00:00:00"},
              std::tuple{"c", "Beta", "2024-03-01T00:00:00"}}) {
            QVERIFY(makeProfile(QLatin1String(name)));
            addMachine(QLatin1String(name), 1, 1, QLatin1String(brand), QStringLiteral("M"), QLatin1String(date));
        }
        makePage();
        QHeaderView *header = view()->horizontalHeader();
        header->setSortIndicator(1, Qt::AscendingOrder);
        header->setSortIndicator(4, Qt::DescendingOrder);
        header->setSortIndicator(1, Qt::AscendingOrder);
        QCOMPARE(storedSetting(QStringLiteral("sortHistory")), QStringLiteral("4:1;1:0"));

        makePage();
        QCOMPARE(shownNames(), QStringList({"b", "c", "a"}));
        // Refreshing re-applies the sort without recording it.
        m_page->updateProfileList();
        QCOMPARE(storedSetting(QStringLiteral("sortHistory")), QStringLiteral("4:1;1:0"));
    }

    void storedSortState_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("afterClick");
        // Bad parts are skipped: an empty one, a non-number, an order of 2.
        QTest::newRow("history") << "sortHistory" << "0:0;;x:1;3:2;5:1" << QStringList{"c", "b", "a"}
                                 << "0:0;5:1;2:0";
        QTest::newRow("older column and order") << "sortColumn" << "2" << QStringList{"b", "c", "a"} << "2:0";
        QTest::newRow("nothing stored") << "" << "" << QStringList{"a", "b", "c"} << "2:0";
    }
    void storedSortState()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        for (const auto &[name, model, last] : {std::tuple{"a", "M1", "Ash"}, std::tuple{"b", "M3", "Birch"},
                                                std::tuple{"c", "M2", "Cedar"}}) {
            QVERIFY(makeProfile(QLatin1String(name), QStringLiteral("X"), QLatin1String(last)));
            addMachine(QLatin1String(name), 1, 1, QStringLiteral("B"), QLatin1String(model),
                       QStringLiteral("2024-01-01T00:00:00"));
        }
        if (!key.isEmpty())
            QVERIFY(AppPreferencesRepository().save(QStringLiteral("ProfileSelector"), key, value));
        if (key == QLatin1String("sortColumn"))
            QVERIFY(AppPreferencesRepository().save(QStringLiteral("ProfileSelector"), QStringLiteral("sortOrder"), 1));
        QFETCH(QStringList, shown);
        QFETCH(QString, afterClick);
        makePage();
        QCOMPARE(shownNames(), shown);
        view()->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
        QCOMPARE(storedSetting(QStringLiteral("sortHistory")), afterClick);
        // The older keys stay as they were; only the history is written.
        if (key == QLatin1String("sortColumn"))
            QCOMPARE(storedSetting(QStringLiteral("sortColumn")), QStringLiteral("2"));
    }

    void formatSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("100") << qint64(100) << "100.00 Bytes";
        QTest::newRow("1023") << qint64(1023) << "1023.00 Bytes";
        QTest::newRow("1024") << qint64(1024) << "1.00 KB";
        QTest::newRow("1536") << qint64(1536) << "1.50 KB";
        QTest::newRow("1048575") << qint64(1048575) << "1024.00 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.00 MB";
        QTest::newRow("beyond PB") << qint64(1) * 1024 * 1024 * 1024 * 1024 * 1024 * 2048 << "2048.00 PB";
    }
    void formatSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ProfileSelector::formatSize(bytes), text);
    }

    // The profile's own texts stay text in the rich-text details, the mail link included.
    void detailsEscapeProfileTexts()
    {
        Profile *profile = makeProfile(QStringLiteral("p"), QStringLiteral("<i>Ann</i>"), QStringLiteral("Lee & Co"));
        QVERIFY(profile);
        profile->user->setEmailAddress(QStringLiteral("a'><script>@x.org"));
        profile->user->setAddress(QStringLiteral(" 1 Road\n<b>Town</b> "));
        profile->user->setPhone(QStringLiteral("1\x1b[2J2"));
        makePage();
        QVERIFY(m_page->SelectProfile(QStringLiteral("p")) == profile);
        QCOMPARE(child<QLabel>("profileInfoLabel")->textFormat(), Qt::RichText);
        const QString html = child<QLabel>("profileInfoLabel")->text();
        QCOMPARE(html, QStringLiteral("Name: Lee &amp; Co, &lt;i&gt;Ann&lt;/i&gt;<br/>"
                                      "Phone: 1\\x1b[2J2<br/>"
                                      "Email: <a href='mailto:a&#39;&gt;&lt;script&gt;@x.org'>a&#39;&gt;&lt;script&gt;@x.org</a><br/>"
                                      "<br/>Address:<br/>1 Road<br/>&lt;b&gt;Town&lt;/b&gt;<br/>"));
        QCOMPARE(child<QGroupBox>("profileInfoGroupBox")->title(), QStringLiteral("Profile: p"));
        QVERIFY(!m_page->SelectProfile(QStringLiteral("nobody")));
    }

    // The open profile's row is dark green and bold and its details show, but no row is selected.
    void openProfileIsHighlighted()
    {
        QVERIFY(makeProfile(QStringLiteral("amy")));
        Profile *bob = makeProfile(QStringLiteral("bob"));
        p_profile = bob;
        makePage();
        const QModelIndex bobName = view()->model()->index(1, 0);
        QCOMPARE(bobName.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::darkGreen));
        QVERIFY(bobName.data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(view()->model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
        QVERIFY(!view()->currentIndex().isValid());
        QVERIFY(child<QPushButton>("buttonOpenProfile")->isEnabled());
        QVERIFY(child<QPushButton>("buttonEditProfile")->isEnabled());
        QCOMPARE(child<QGroupBox>("profileInfoGroupBox")->title(), QStringLiteral("Profile: bob"));
        QCOMPARE(child<QLabel>("profileInfoLabel")->text(), QStringLiteral("No profile information given<br/>"));
        p_profile = nullptr;
    }

    void diskUsageFollowsSelection()
    {
        QVERIFY(makeProfile(QStringLiteral("amy")));
        makePage();
        QLabel *usage = child<QLabel>("diskSpaceInfo");
        // Nothing selected: the link turns, no table below it.
        m_page->on_diskSpaceInfo_linkActivated(QStringLiteral("show"));
        QCOMPARE(usage->text(), QStringLiteral("<a href='hide'>Hide disk usage information</a>"));
        selectRow(0);
        QVERIFY(usage->text().contains(QStringLiteral("Backups:</td><td>0.00 Bytes")));
        const qint64 database = QFileInfo(m_folder.db()->path()).size();
        QVERIFY(database > 0);
        QVERIFY(usage->text().contains(QStringLiteral("Database (all profiles):")));
        m_page->on_diskSpaceInfo_linkActivated(QStringLiteral("hide"));
        QCOMPARE(usage->text(), QStringLiteral("<a href='show'>Show disk usage information</a>"));
    }

    void openAndEdit()
    {
        QVERIFY(makeProfile(QStringLiteral("amy")));
        makePage();
        QStringList opened;
        int wizardRuns = 0;
        ProfileSelectorHooks hooks;
        hooks.openProfile = [&opened](const QString &name) {
            opened << name;
            return true;
        };
        hooks.runProfileWizard = [&](QWidget *, const QString &name) {
            ++wizardRuns;
            Profiles::Get(name)->user->setFirstName(QStringLiteral("Ann"));
            Profiles::Get(name)->user->setLastName(QStringLiteral("Lee"));
            return 1;
        };
        m_page->setHooks(hooks);

        {
            ModalAnswers answers;
            child<QPushButton>("buttonEditProfile")->setEnabled(true);
            child<QPushButton>("buttonEditProfile")->click();
            QCOMPARE(answers.texts, QStringList{QStringLiteral("Select a profile first")});
        }
        QCOMPARE(wizardRuns, 0);

        // A double click on any cell of the row.
        emit view()->doubleClicked(view()->model()->index(0, 2));
        QCOMPARE(opened, QStringList{QStringLiteral("amy")});
        selectRow(0);
        child<QPushButton>("buttonOpenProfile")->click();
        QCOMPARE(opened, QStringList({QStringLiteral("amy"), QStringLiteral("amy")}));

        child<QPushButton>("buttonEditProfile")->click();
        QCOMPARE(wizardRuns, 1);
        QCOMPARE(view()->model()->index(0, 5).data().toString(), QStringLiteral("Lee, Ann"));
        QCOMPARE(view()->model()->index(0, 5).data(Qt::UserRole + 3).toString(), QStringLiteral("Lee, Ann"));
    }

    // New closes the open profile first, even when the wizard is then cancelled; an accepted
    // wizard's recorded profile is opened and marked as made here.
    void newProfile_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("cancelled") << 0;
        QTest::newRow("accepted") << 1;
    }
    void newProfile()
    {
        QFETCH(int, result);
        Profile *amy = makeProfile(QStringLiteral("amy"));
        p_profile = amy;
        makePage();
        int closed = 0;
        QStringList opened;
        ProfileSelectorHooks hooks;
        hooks.closeCurrentProfile = [&closed]() {
            ++closed;
            p_profile = nullptr;
        };
        hooks.openProfile = [&opened](const QString &name) {
            opened << name;
            p_profile = Profiles::Get(name);
            return true;
        };
        hooks.runProfileWizard = [&](QWidget *, const QString &name) {
            if (!name.isEmpty() || p_profile)
                return -1;
            if (result == 1) {
                Profiles::Create(QStringLiteral("fresh"));
                p_profile = nullptr;
                appSettings->setProfile(QStringLiteral("fresh"));
            }
            return result;
        };
        m_page->setHooks(hooks);
        child<QPushButton>("buttonNewProfile")->click();
        QCOMPARE(closed, 1);
        if (result == 0) {
            QVERIFY(opened.isEmpty());
            QVERIFY(!p_profile);
            return;
        }
        QCOMPARE(opened, QStringList{QStringLiteral("fresh")});
        QCOMPARE(p_profile->value(QStringLiteral("Source")).toString(), QStringLiteral("Local"));
        QCOMPARE(shownNames(), QStringList({QStringLiteral("amy"), QStringLiteral("fresh")}));
        p_profile = nullptr;
    }

    void destroy_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("DELETE and Return") << "DELETE" << true << QStringList{"Profile 'gone' was successfully deleted"};
        QTest::newRow("lower case") << "delete" << false << QStringList{"You need to enter DELETE in capital letters."};
        QTest::newRow("leading blank") << " DELETE" << false
                                       << QStringList{"You need to enter DELETE in capital letters."};
        QTest::newRow("cancelled") << QString() << false << QStringList{};
    }
    void destroy()
    {
        QFETCH(QString, typed);
        QFETCH(bool, deleted);
        QFETCH(QStringList, boxes);
        Profile *gone = makeProfile(QStringLiteral("gone"));
        QVERIFY(makeProfile(QStringLiteral("kept")));
        const QString folder = GetAppData() + QStringLiteral("/Profiles/gone");
        writeFile(folder + QStringLiteral("/Backup/card/STR.edf"));
        writeFile(GetAppData() + QStringLiteral("/Profiles/kept/file"));
        // The open profile is closed before anything is deleted.
        p_profile = gone;
        makePage();
        int closed = 0;
        ProfileSelectorHooks hooks;
        hooks.closeCurrentProfile = [&closed]() {
            ++closed;
            p_profile = nullptr;
        };
        m_page->setHooks(hooks);
        selectRow(0);
        QCOMPARE(m_page->selectedProfile(), QStringLiteral("gone"));
        {
            ModalAnswers answers({}, confirmWith(typed));
            child<QPushButton>("buttonDestroyProfile")->click();
            QCOMPARE(answers.texts.mid(1), boxes);
        }
        QCOMPARE(QFileInfo::exists(folder), !deleted);
        QCOMPARE(rowId(QStringLiteral("gone")) == 0, deleted);
        QCOMPARE(profileList.contains(QStringLiteral("gone")), !deleted);
        QCOMPARE(closed, deleted ? 1 : 0);
        QVERIFY(QFileInfo::exists(GetAppData() + QStringLiteral("/Profiles/kept/file")));
        QVERIFY(QFileInfo::exists(m_folder.db()->path()));
        QCOMPARE(shownNames(), deleted ? QStringList{"kept"} : QStringList({"gone", "kept"}));
        if (!deleted)
            p_profile = nullptr;
    }

    // A stored folder outside the profiles folder is refused before anything is asked or deleted.
    void destroyRefusesFoldersOutside_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("listed");
        QTest::newRow("profiles folder") << "%PROFDIR%" << false;
        QTest::newRow("data folder through ..") << "%PROFDIR%/.." << false;
        QTest::newRow("data folder, absolute") << "{data}" << false;
        QTest::newRow("elsewhere, absolute") << "{outside}" << false;
        QTest::newRow("link out of the profiles folder") << "%PROFDIR%/link" << false;
        QTest::newRow("listed profile set to the data folder") << "{home}" << true;
    }
    void destroyRefusesFoldersOutside()
    {
        QFETCH(QString, stored);
        QFETCH(bool, listed);
        QTemporaryDir outside;
        writeFile(outside.path() + QStringLiteral("/precious"));
        Profile *victim = makeProfile(QStringLiteral("victim"));
        writeFile(GetAppData() + QStringLiteral("/Profiles/victim/file"));
        QVERIFY(QFile::link(outside.path(), GetAppData() + QStringLiteral("/Profiles/link")));
        if (listed) {
            (*victim)[QStringLiteral("DataFolder")] = stored;
        } else {
            QString folder = stored;
            folder.replace(QStringLiteral("{data}"), GetAppData()).replace(QStringLiteral("{outside}"), outside.path());
            QVERIFY(m_folder.db()->exec(QStringLiteral("UPDATE profiles SET data_folder = ? WHERE username = ?"),
                                        {folder, QStringLiteral("victim")}));
            profileList.remove(QStringLiteral("victim"));
            delete victim;
        }
        makePage();
        selectRow(0);
        {
            ModalAnswers answers({}, confirmWith(QStringLiteral("DELETE")));
            child<QPushButton>("buttonDestroyProfile")->click();
            QCOMPARE(answers.texts, QStringList{kRefusal});
        }
        QVERIFY(QFileInfo::exists(outside.path() + QStringLiteral("/precious")));
        QVERIFY(QFileInfo::exists(GetAppData() + QStringLiteral("/Profiles/victim/file")));
        QVERIFY(QFileInfo::exists(m_folder.db()->path()));
        QVERIFY(rowId(QStringLiteral("victim")) > 0);
        QCOMPARE(profileList.contains(QStringLiteral("victim")), listed);
    }

    // A row deleted in the meantime: nothing left to delete, and the user is told it is gone.
    void destroyWithoutRowOrProfile()
    {
        Profile *ghost = makeProfile(QStringLiteral("ghost"));
        makePage();
        profileList.remove(QStringLiteral("ghost"));
        delete ghost;
        QVERIFY(m_folder.db()->exec(QStringLiteral("DELETE FROM profiles WHERE username = 'ghost'")));
        selectRow(0);
        QCOMPARE(child<QLabel>("diskSpaceInfo")->text(), QStringLiteral("Something went wrong"));
        QVERIFY(!child<QPushButton>("buttonOpenProfile")->isEnabled());
        ModalAnswers answers({}, confirmWith(QStringLiteral("DELETE")));
        child<QPushButton>("buttonDestroyProfile")->click();
        QCOMPARE(answers.texts.mid(1), QStringList{QStringLiteral("Profile 'ghost' was successfully deleted")});
        QVERIFY(QFileInfo::exists(GetAppData() + QStringLiteral("/Profiles/ghost")));
    }

    void picture()
    {
        QVERIFY(makeProfile(QStringLiteral("amy"), QStringLiteral("Amy"), QStringLiteral("Stone")));
        QVERIFY(makeProfile(QStringLiteral("bob")));
        addMachine(QStringLiteral("amy"), 1, 1, QStringLiteral("ResMed"), QStringLiteral("AirSense 10"),
                   QStringLiteral("2024-06-01T10:00:00"));
        makePage();
        m_page->resize(1000, 600);
        selectRow(0);
        m_page->on_diskSpaceInfo_linkActivated(QStringLiteral("show"));
        QVERIFY(m_page->grab().save(testfiles::picturePath(QStringLiteral("profileSelector.png"))));
    }
};

QUILM_TEST_MAIN(tst_profileSelector)
#include "tst_profileSelector.moc"
