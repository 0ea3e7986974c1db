#include <QtTest>

#include "DormLib/common/dataFolder.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "dialogs/importProfile.h"
#include "support/isolatedSettings.h"
#include "support/messageLog.h"
#include "support/modalAnswers.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

bool makeFile(const QString &path, qint64 size = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// A 1.x profile folder: what the dialog checks for, and optionally a (sparse) file of that many bytes.
bool makeLegacyProfile(const QString &folder, qint64 dataBytes = 0)
{
    return makeFile(folder + QStringLiteral("/machines.xml"))
        && (dataBytes == 0 || makeFile(folder + QStringLiteral("/Events.000"), dataBytes));
}

// What one press of Browse met: where the chooser started, and the boxes answered after it.
struct Browse
{
    QString startedIn;
    QStringList titles;
    QStringList texts;
};

} // namespace

class TestImportProfile : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_settings;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_tmp;

    QString tmp(const QString &name) const { return m_tmp->path() + '/' + name; }
    QString dataFolder() const { return tmp(QStringLiteral("data")); }

    static QLineEdit *nameField(ImportProfile &dialog)
    {
        return dialog.findChild<QLineEdit *>(QStringLiteral("profileName"));
    }
    static QString status(ImportProfile &dialog)
    {
        return dialog.findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
    }
    static QPushButton *button(ImportProfile &dialog, const char *name)
    {
        return dialog.findChild<QPushButton *>(QLatin1String(name));
    }

    // Presses Browse and picks folder in the chooser (cancels it when folder is empty), then
    // answers the boxes that follow with buttons.
    static Browse browse(ImportProfile &dialog, const QString &folder, const QStringList &buttons = {})
    {
        Browse seen;
        ModalAnswers answers(buttons, [&](QWidget *modal) {
            auto *chooser = qobject_cast<QFileDialog *>(modal);
            if (!chooser)
                return false;
            seen.startedIn = chooser->directory().absolutePath();
            if (folder.isEmpty()) {
                QMetaObject::invokeMethod(chooser, &QDialog::reject, Qt::QueuedConnection);
            } else {
                chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(folder);
                QMetaObject::invokeMethod(chooser, &QDialog::accept, Qt::QueuedConnection);
            }
            return true;
        });
        QTest::mouseClick(button(dialog, "sourcePathButton"), Qt::LeftButton);
        seen.titles = answers.titles.mid(1);
        seen.texts = answers.texts.mid(1);
        return seen;
    }

private slots:
    void initTestCase() { QVERIFY(m_settings.install(QStringLiteral("tst_importProfile"))); }
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        QVERIFY(QDir().mkpath(dataFolder() + QStringLiteral("/Profiles")));
        SetAppData(dataFolder(), false);
    }
    void cleanup()
    {
        m_db.reset();
        m_tmp.reset();
    }

    void opensEmpty()
    {
        ImportProfile dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("ImportProfile"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Import Profile from Quilm 1.0"));
        QCOMPARE(status(dialog), QStringLiteral("Select a source folder to begin."));
        QVERIFY(!button(dialog, "importButton")->isEnabled());
        QVERIFY(button(dialog, "importButton")->isDefault());
        QVERIFY(dialog.sourcePath().isEmpty());

        // Nobody to answer the chooser: nothing is chosen.
        MessageLog log;
        QTest::mouseClick(button(dialog, "sourcePathButton"), Qt::LeftButton);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Select Profile Folder from Quilm 1.x")));
        QVERIFY(dialog.sourcePath().isEmpty());
        QCOMPARE(status(dialog), QStringLiteral("Select a source folder to begin."));
    }

    void chooserStartFolder_data()
    {
        QTest::addColumn<QString>("remembered");      // the stored LastPath, under the temporary folder
        QTest::addColumn<QString>("previousVersion"); // 1.x's data folder, under the temporary folder
        QTest::addColumn<QStringList>("folders");     // folders that exist
        QTest::addColumn<QString>("expected");        // empty: the home folder

        const QStringList all = {"old", "old/Profiles", "last", "Quilm_Data/Profiles"};
        QTest::newRow("remembered") << "last"
                                    << "old" << all << "last";
        QTest::newRow("remembered gone") << "gone"
                                         << "old" << all << "old/Profiles";
        QTest::newRow("previous version") << ""
                                          << "old" << all << "old/Profiles";
        QTest::newRow("previous version without Profiles")
            << ""
            << "old" << QStringList({"old", "Quilm_Data/Profiles"}) << "Quilm_Data/Profiles";
        QTest::newRow("beside the data folder") << ""
                                                << "" << all << "Quilm_Data/Profiles";
        QTest::newRow("home") << ""
                              << "" << QStringList({"old/Profiles", "Quilm_Data"}) << "";
    }
    void chooserStartFolder()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, previousVersion);
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        for (const QString &folder : folders)
            QVERIFY(QDir().mkpath(tmp(folder)));
        if (!remembered.isEmpty())
            QVERIFY(AppPreferencesRepository().save(QStringLiteral("ImportProfile"), QStringLiteral("LastPath"),
                                                    tmp(remembered)));
        // Where Quilm 1.x kept its settings: under its own application name.
        const QString appName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("Quilm"));
        QSettings().setValue(QStringLiteral("Settings/AppData"),
                             previousVersion.isEmpty() ? QString() : tmp(previousVersion));
        QCoreApplication::setApplicationName(appName);

        ImportProfile dialog;
        const Browse seen = browse(dialog, QString());
        QCOMPARE(seen.startedIn, expected.isEmpty() ? QDir::homePath() : tmp(expected));
        QVERIFY(dialog.sourcePath().isEmpty());
    }

    void folderChoice_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("taken");

        const qint64 twoGB = qint64(1) << 31;
        QTest::newRow("no machines.xml") << false << qint64(0) << "" << QStringList({"Invalid Profile"}) << false;
        QTest::newRow("small") << true << qint64(100) << "" << QStringList() << true;
        QTest::newRow("exactly 2 GB") << true << twoGB << "" << QStringList() << true;
        QTest::newRow("a byte more, No") << true << twoGB + 1 << "No" << QStringList({"Large Profile"}) << false;
        QTest::newRow("a byte more, Yes") << true << twoGB + 1 << "Yes" << QStringList({"Large Profile"}) << true;
    }
    void folderChoice()
    {
        QFETCH(bool, legacy);
        QFETCH(qint64, bytes);
        QFETCH(QString, answer);
        QFETCH(QStringList, titles);
        QFETCH(bool, taken);
        const QString folder = tmp(QStringLiteral("old/Profiles/Pat"));
        QVERIFY(legacy ? makeLegacyProfile(folder, bytes) : QDir().mkpath(folder));

        ImportProfile dialog;
        const Browse seen = browse(dialog, folder, answer.isEmpty() ? QStringList() : QStringList({answer}));
        QCOMPARE(seen.titles, titles);
        if (titles == QStringList({"Large Profile"}))
            QCOMPARE(seen.texts.value(0),
                     QStringLiteral("This profile is 2.0 GB in size.\nImport may take a "
                                    "significant amount of time.\n\nDo you want to continue?"));
        QCOMPARE(dialog.sourcePath(), taken ? folder : QString());
        QCOMPARE(nameField(dialog)->text(), taken ? QStringLiteral("Pat") : QString());
        QCOMPARE(dialog.profileName(), taken ? QStringLiteral("Pat") : QString());
        QCOMPARE(button(dialog, "importButton")->isEnabled(), taken);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("sourcePathLabel"))->text(),
                 taken ? QStringLiteral("Source: ") + folder : QStringLiteral("Source: Not selected"));
        QCOMPARE(status(dialog),
                 taken ? QStringLiteral("Ready to import. Enter a name for the new profile.")
                       : QStringLiteral("Select a source folder to begin."));
    }

    void typedName_data()
    {
        QTest::addColumn<bool>("withFolder");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("status");

        const QString invalid = QStringLiteral(
            "A profile name cannot be \".\" or \"..\", nor contain / \\ { } or control characters.");
        QTest::newRow("no folder") << false << "New"
                                   << "New"
                                   << "New"
                                   << "Please select a source profile folder.";
        QTest::newRow("free") << true << "New"
                              << "New"
                              << "New"
                              << "Ready to import.";
        QTest::newRow("trimmed") << true << " New "
                                 << "New"
                                 << " New "
                                 << "Ready to import.";
        QTest::newRow("empty") << true << ""
                               << ""
                               << ""
                               << "Please enter a profile name.";
        QTest::newRow("spaces") << true << "   "
                                << ""
                                << "   "
                                << "Please enter a profile name.";
        // Renamed as soon as the typed text is a taken name, so the last letter lands after the suffix.
        QTest::newRow("folder taken") << true << "Jox"
                                      << "Jo (copy 2)x"
                                      << "Jo (copy 2)x"
                                      << "Ready to import.";
        QTest::newRow("folder taken, exact") << true << "Jo"
                                             << "Jo (copy 2)"
                                             << "Jo (copy 2)"
                                             << "Profile name exists. Using: Jo (copy 2)";
        QTest::newRow("rows taken") << true << "Sam"
                                    << "Sam (copy 3)"
                                    << "Sam (copy 3)"
                                    << "Profile name exists. Using: Sam (copy 3)";
        QTest::newRow("case differs") << true << "sam"
                                      << "sam"
                                      << "sam"
                                      << "Ready to import.";
        QTest::newRow("dot dot") << true << ".."
                                 << ".."
                                 << ".." << invalid;
        QTest::newRow("separator") << true << "a/b"
                                   << "a/b"
                                   << "a/b" << invalid;
        QTest::newRow("backslash") << true << "..\\x"
                                   << "..\\x"
                                   << "..\\x" << invalid;
        QTest::newRow("brace") << true << "{home}"
                               << "{home}"
                               << "{home}" << invalid;
    }
    void typedName()
    {
        QFETCH(bool, withFolder);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(QString, field);
        QFETCH(QString, status);
        QVERIFY(QDir().mkpath(dataFolder() + QStringLiteral("/Profiles/Jo")));
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("Sam")) > 0);
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("Sam (copy 2)")) > 0);
        const QString folder = tmp(QStringLiteral("old/Profiles/Chosen"));
        QVERIFY(makeLegacyProfile(folder));

        ImportProfile dialog;
        if (withFolder)
            QVERIFY(browse(dialog, folder).titles.isEmpty());
        nameField(dialog)->clear();
        QTest::keyClicks(nameField(dialog), typed);

        QCOMPARE(dialog.profileName(), name);
        QCOMPARE(nameField(dialog)->text(), field);
        QCOMPARE(this->status(dialog), status);
        QCOMPARE(button(dialog, "importButton")->isEnabled(),
                 status.startsWith(QStringLiteral("Ready")) || status.startsWith(QStringLiteral("Profile")));
    }

    // A control character cannot be typed; it can be pasted.
    void pastedControlCharacterRefused()
    {
        QVERIFY(makeLegacyProfile(tmp(QStringLiteral("Chosen"))));
        ImportProfile dialog;
        browse(dialog, tmp(QStringLiteral("Chosen")));
        nameField(dialog)->setText(QStringLiteral("new\x01name"));
        QVERIFY(!button(dialog, "importButton")->isEnabled());
    }

    void proposedNameMadeUnique()
    {
        QVERIFY(QDir().mkpath(dataFolder() + QStringLiteral("/Profiles/Pat")));
        QVERIFY(recordedrows::addProfile(*m_db, QStringLiteral("Pat (copy 2)")) > 0);
        const QString first = tmp(QStringLiteral("one/Pat"));
        const QString second = tmp(QStringLiteral("two/Pat (copy 3)"));
        QVERIFY(makeLegacyProfile(first));
        QVERIFY(makeLegacyProfile(second));

        ImportProfile dialog;
        browse(dialog, first);
        QCOMPARE(nameField(dialog)->text(), QStringLiteral("Pat (copy 3)"));
        QCOMPARE(status(dialog), QStringLiteral("Ready to import. Enter a name for the new profile."));
        QVERIFY(button(dialog, "importButton")->isEnabled());

        // The field already reads the second folder's name: no new check, the button stays as it was.
        QVERIFY(QDir().mkpath(dataFolder() + QStringLiteral("/Profiles/Pat (copy 3)")));
        browse(dialog, second);
        QCOMPARE(dialog.sourcePath(), second);
        QCOMPARE(dialog.profileName(), QStringLiteral("Pat (copy 3)"));
        QVERIFY(button(dialog, "importButton")->isEnabled());

        QTest::mouseClick(button(dialog, "importButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void lastFolderRemembered_data()
    {
        QTest::addColumn<bool>("import");
        QTest::newRow("import") << true;
        QTest::newRow("cancel") << false;
    }
    void lastFolderRemembered()
    {
        QFETCH(bool, import);
        const QString profiles = tmp(QStringLiteral("old/Profiles"));
        QVERIFY(makeLegacyProfile(profiles + QStringLiteral("/Pat")));
        {
            ImportProfile dialog;
            // Nothing chosen: nothing remembered.
        }
        const QString lastPath = QStringLiteral(
            "SELECT value FROM app_preferences WHERE category = 'ImportProfile' "
            "AND key = 'LastPath'");
        QVERIFY(!m_db->scalar(lastPath).isValid());
        {
            ImportProfile dialog;
            browse(dialog, profiles + QStringLiteral("/Pat"));
            QTest::mouseClick(button(dialog, import ? "importButton" : "cancelButton"), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(import ? QDialog::Accepted : QDialog::Rejected));
        }
        QCOMPARE(m_db->scalar(lastPath).toString(), profiles);

        ImportProfile next;
        QCOMPARE(browse(next, QString()).startedIn, profiles);
    }

    void folderSize()
    {
        const QString root = tmp(QStringLiteral("walk"));
        QVERIFY(makeFile(root + QStringLiteral("/a.000"), 10));
        QVERIFY(makeFile(root + QStringLiteral("/sub/deeper/b.000"), 20));
        QVERIFY(makeFile(root + QStringLiteral("/.hidden"), 1000));
        QVERIFY(makeFile(root + QStringLiteral("/.hiddenDir/c.000"), 1000));
        QVERIFY(makeFile(tmp(QStringLiteral("elsewhere/d.000")), 7));
        // A link to a folder outside counts; a link back up the tree does not loop.
        QVERIFY(QFile::link(tmp(QStringLiteral("elsewhere")), root + QStringLiteral("/sub/linked")));
        QVERIFY(QFile::link(root, root + QStringLiteral("/sub/deeper/up")));
        QCOMPARE(ImportProfile::folderSize(root), qint64(37));
        QCOMPARE(ImportProfile::folderSize(tmp(QStringLiteral("missing"))), qint64(0));
    }

    // Drawn to look at: a long source path, a taken name.
    void picture()
    {
        QVERIFY(QDir().mkpath(dataFolder() + QStringLiteral("/Profiles/Pat")));
        const QString folder = tmp(QStringLiteral("a rather long folder name/Quilm_Data/Profiles/Pat"));
        QVERIFY(makeLegacyProfile(folder));
        ImportProfile dialog;
        dialog.show();
        browse(dialog, folder);
        nameField(dialog)->setText(QStringLiteral("Pat"));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents(); // the layout's pending update
        const QImage image = dialog.grab().toImage();
        QCOMPARE(image.height(), 400);
        QVERIFY(image.save(testfiles::picturePath(QStringLiteral("importProfile.png"))));
    }
};

QUILM_TEST_MAIN(TestImportProfile)
#include "tst_importProfile.moc"
